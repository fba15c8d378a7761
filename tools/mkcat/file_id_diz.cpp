#include "mkcat/file_id_diz.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "mkcat/child_process.hpp"
#include "mkcat/descriptions.hpp"
#include "mkcat/text.hpp"
#include "mkcat/unique_fd.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

// Enough for any real FILE_ID.DIZ; a huge member is cut off here instead of
// being read to its end.
constexpr std::size_t kDizLimitBytes = 64 * 1024;

// A zip archive with members begins with a local file header. Checking saves
// running unzip for every empty or mislabelled file.
bool StartsLikeZip(int fd) {
  char magic[4];
  return ::pread(fd, magic, sizeof magic, 0) == sizeof magic &&
         std::string_view(magic, sizeof magic) == std::string_view("PK\x03\x04", 4);
}

}  // namespace

bool LooksLikeZip(const std::string& name) {
  return name.size() > 4 && text::UpperCase(name.substr(name.size() - 4)) == ".ZIP";
}

std::string ReadFileIdDiz(int archive_fd) {
  if (!StartsLikeZip(archive_fd)) return {};
  // unzip takes its archive argument as a wildcard pattern: "a[1].zip" would
  // read "a1.zip". Handing it the open file as /dev/fd/3 names exactly this
  // file, whatever its name holds.
  ChildOptions options;
  options.fd3 = archive_fd;
  options.capture_limit = kDizLimitBytes;
  const auto result =
      RunChild({"unzip", "-p", "-qq", "-C", "-P", "", "/dev/fd/3", "FILE_ID.DIZ"}, options);
  if (result.exit_status != 0 && !result.cut_short) return {};
  return FirstDizLine(result.output);
}

}  // namespace vellum::mkcat

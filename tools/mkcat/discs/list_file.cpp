#include "discs/list_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "discs/disc_source.hpp"

namespace vellum::mkcat {

ListText ReadListFile(int fd, const std::filesystem::path& name) {
  ListText list;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    const auto n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UnreadableFile(name.string(), "cannot read", errno);
    if (n == 0) return list;
    if (list.bytes.size() + static_cast<std::size_t>(n) > kMaxListBytes) {
      // Found by reading, not by the size the file claims: a file that
      // grows or lies is cut here all the same.
      return {{}, true};
    }
    list.bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

UniqueFd OpenDiscFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) throw UnreadableFile(path.string(), "cannot open", errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw UnreadableFile(path.string(), "cannot read", errno);
  if (!S_ISREG(info.st_mode)) throw UnreadableFile(path.string(), "cannot read", EINVAL);
  return fd;
}

}  // namespace vellum::mkcat

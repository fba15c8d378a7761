// What reading one archive's description gives, and the programs that read
// the formats libarchive cannot. Tools run as zip and unzip do (RunChild: no
// shell, no option variables), in a private scratch folder, and are handed
// the archive as an open descriptor (/dev/fd/3), never by a name from the
// disc; what they print is read up to kMaxMemberBytes, and one that runs
// longer than its time is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/build_options.hpp"
#include "base/child_process.hpp"

namespace vellum::mkcat {

inline constexpr std::size_t kMaxMemberBytes = 64 * 1024;
inline constexpr std::size_t kMaxMembersLooked = 65536;
inline constexpr std::uint64_t kMaxBytesPassed = 256ull * 1024 * 1024;

struct ArchiveDescription {
  enum class Outcome {
    kNone,         // no FILE_ID.DIZ or DESC.SDI, or no archive of its kind
    kFound,        // `text` holds the member's bytes
    kUnreadable,   // damaged, cut short, encrypted: `reason` says which
    kToolMissing,  // the format's program is not installed: `reason` names its package
  };
  Outcome outcome = Outcome::kNone;
  bool one_line = false;  // the text is a DESC.SDI's
  std::string text;
  std::string reason;
};

// The tools found on a search path and the scratch folder they run in (made
// when a tool first runs, removed with the object). Tools may be run from
// several threads at once; each has its own /dev/fd/3, so they share the
// scratch folder and its link.
class ArchiveTools {
 public:
  // `search_path`: where the tools are looked for, as PATH gives it (whole
  // paths only); `tool_seconds`: how long one may run; `stop_requested`,
  // when set, is asked while one runs (true stops it: Run throws
  // Interrupted).
  ArchiveTools(std::string search_path, int tool_seconds,
               std::function<bool()> stop_requested = {});
  ~ArchiveTools();
  ArchiveTools(const ArchiveTools&) = delete;
  ArchiveTools& operator=(const ArchiveTools&) = delete;

  // The path of `program`, looked up once.
  std::optional<std::string> Find(const std::string& program);
  // `argv` run in the scratch folder with the archive `fd` as its
  // /dev/fd/3, its output kept up to kMaxMemberBytes. Throws BuildError when
  // the scratch folder cannot be made, Interrupted at a stop.
  ChildResult Run(const std::vector<std::string>& argv, int fd);
  // The scratch folder, which holds a link ARCHIVE.ARJ to /dev/fd/3.
  const std::filesystem::path& Scratch();

 private:
  std::string search_path_;
  int tool_seconds_;
  std::function<bool()> stop_requested_;
  std::mutex start_lock_;  // over each child's start (platform::StartChild)
  std::mutex lock_;        // over what follows
  std::map<std::string, std::optional<std::string>> found_;  // program: its path, if found
  std::optional<std::filesystem::path> scratch_;
};

// "arj took too long", "arj failed (exit status 3)".
std::string ToolFailure(const std::string& program, const ChildResult& result);

}  // namespace vellum::mkcat

#include "platform/scratch_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fatal_error.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"

namespace vellum::platform {
namespace {

// The names in a directory, read through a duplicate of its descriptor.
std::vector<std::string> EntryNames(int dir_fd) {
  std::vector<std::string> names;
  const int scan_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (scan_fd < 0) return names;
  DIR* dir = fdopendir(scan_fd);
  if (dir == nullptr) {
    close(scan_fd);
    return names;
  }
  // The duplicate shares the offset an earlier scan left at the end.
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Removes everything inside `dir_fd`. Links are removed, never followed.
// Best effort: this runs from a destructor, where nothing may throw.
void EmptyDirectory(int dir_fd) {
  for (const auto& name : EntryNames(dir_fd)) {
    if (unlinkat(dir_fd, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    const int sub_fd =
        openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub_fd < 0) continue;
    EmptyDirectory(sub_fd);
    close(sub_fd);
    unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
  }
}

// `path` made absolute against the current directory: unzip is handed it
// while it runs inside the scratch directory, where a relative one would
// name something else.
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) FailWithErrno(errno);
  return std::string(cwd.get()) + "/" + path;
}

}  // namespace

std::string TempDirectory() {
  const auto tmpdir = Setting(kTmpdirVariable);
  return tmpdir && !tmpdir->empty() ? *tmpdir : "/tmp";
}

ScratchDir::ScratchDir(const std::string& parent_dir) {
  std::string pattern = AbsolutePath(parent_dir) + "/vellumtracker-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {  // mode 0700
    // Only the folder it goes in can be missing.
    if (errno == ENOENT) throw FatalError(msg::kPathNotFound);
    FailWithErrno(errno);
  }
  path_ = pattern;
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    const int error_no = errno;
    rmdir(path_.c_str());
    FailWithErrno(error_no);
  }
  SetCrashScratchDir(path_.c_str());
}

ScratchDir::~ScratchDir() {
  ClearCrashScratchDir();
  EmptyDirectory(fd_);
  close(fd_);
  rmdir(path_.c_str());
}

}  // namespace vellum::platform

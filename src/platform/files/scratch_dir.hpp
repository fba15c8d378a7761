// The private directory where every unpacked member and "User.lst" lives, so
// that the user's own folder is only ever read. Made at start under $TMPDIR
// (mode 0700), held open by descriptor, and removed with everything in it when
// the object is destroyed: at a normal end, and on the way out after a fatal
// error or a stop signal, as long as main lets destructors run. A crash signal
// cannot unwind, so the directory is also handed to the crash handler.
//
// One per program: the crash handler knows only the last one made.
#pragma once

#include <string>

namespace vellum::platform {

// $TMPDIR, or "/tmp" when it is unset or empty.
std::string TempDirectory();

class ScratchDir {
 public:
  // Makes the directory under `parent_dir` (a relative one is taken from the
  // current directory; path() is always absolute). Throws FatalError when it
  // cannot be made or opened.
  explicit ScratchDir(const std::string& parent_dir = TempDirectory());
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  int fd() const { return fd_; }  // O_DIRECTORY, opened without following a link
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace vellum::platform

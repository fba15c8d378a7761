#include "base/file_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/build_error.hpp"

namespace vellum::mkcat {

ssize_t FdFileReader::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const auto n = ::pread(fd_.get(), static_cast<char*>(buffer) + done, count - done,
                           static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

UniqueFd FdFileReader::Descriptor() {
  // Its own open file description would need the path again; a duplicate
  // shares the offset, which every reader here leaves alone (pread).
  UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) throw BuildError(std::string("cannot read a file: ") + std::strerror(errno));
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

}  // namespace vellum::mkcat

#include "platform/record_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/fatal_error.hpp"
#include "text/letter_case.hpp"

namespace vellum::platform {
namespace {

// Every entry of `dir_fd` matching `name` in any letter case, exact first.
std::vector<std::string> EntriesIgnoringCase(int dir_fd, std::string_view name) {
  // Names are single entries of this directory, never paths.
  assert(name.find('/') == std::string_view::npos && !name.empty());
  const int scan_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (scan_fd < 0) FailWithErrno(errno);
  DIR* dir = fdopendir(scan_fd);
  if (dir == nullptr) {
    const int error_no = errno;
    close(scan_fd);
    FailWithErrno(error_no);
  }
  // The duplicate shares its offset with every other descriptor of this
  // directory: an earlier scan has left it at the end.
  rewinddir(dir);
  std::vector<std::string> found;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name == name) {
      found.insert(found.begin(), std::string(entry_name));
    } else if (text::SameIgnoringCase(entry_name, name)) {
      found.emplace_back(entry_name);
    }
    errno = 0;
  }
  const int error_no = errno;
  closedir(dir);
  if (error_no != 0) FailWithErrno(error_no);
  return found;
}

// The name an existing file goes by, or `name` itself for a new one.
std::string NameOnDisk(int dir_fd, std::string_view name) {
  auto existing = FindEntryIgnoringCase(dir_fd, name);
  return existing ? std::move(*existing) : std::string(name);
}

int OpenNoFollow(int dir_fd, const std::string& name, int flags) {
  return openat(dir_fd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
}

// unzip gives a member the mode stored in the archive, 000 included. The
// file is ours, in our own directory: a regular file we may not read is
// given read permission for us. True when that was done.
bool MadeReadable(int dir_fd, const std::string& name) {
  struct stat info {};
  if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & S_IRUSR) != 0 || info.st_uid != geteuid())
    return false;
  return fchmodat(dir_fd, name.c_str(), (info.st_mode & 07777) | S_IRUSR, 0) == 0;
}

// Opens without following a symbolic link and without blocking on a FIFO,
// then insists on a regular file. -1 with `error_no` set when the open fails.
int OpenRegular(int dir_fd, const std::string& name, int flags, int& error_no) {
  int fd = OpenNoFollow(dir_fd, name, flags);
  if (fd < 0 && errno == EACCES && MadeReadable(dir_fd, name))
    fd = OpenNoFollow(dir_fd, name, flags);
  struct stat info {};
  if (fd < 0) {
    error_no = errno;
    // A link, or a FIFO without a reader, fails in ways of its own; report
    // every entry that is not a file alike.
    if (fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
      throw FatalError(msg::kPathFileAccessError);
    }
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw FatalError(msg::kPathFileAccessError);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int OpenRegularOrFail(int dir_fd, const std::string& name, int flags) {
  int error_no = 0;
  const int fd = OpenRegular(dir_fd, name, flags, error_no);
  if (fd < 0) FailWithErrno(error_no);
  return fd;
}

bool IsRefusal(int error_no) {
  return error_no == EACCES || error_no == EPERM || error_no == EROFS;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::optional<std::string> FindEntryIgnoringCase(int dir_fd, std::string_view name) {
  auto found = EntriesIgnoringCase(dir_fd, name);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), record_length_(other.record_length_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    record_length_ = other.record_length_;
  }
  return *this;
}

RecordFile RecordFile::Open(int dir_fd, std::string_view name, int record_length) {
  assert(record_length >= 1);
  const std::string on_disk = NameOnDisk(dir_fd, name);
  int error_no = 0;
  int fd = OpenRegular(dir_fd, on_disk, O_RDWR | O_CREAT, error_no);
  // unzip gives a member the mode stored in the archive, read-only included;
  // nothing is ever written through this descriptor, so reading is enough.
  if (fd < 0 && IsRefusal(error_no)) fd = OpenRegular(dir_fd, on_disk, O_RDONLY, error_no);
  if (fd < 0) FailWithErrno(error_no);
  return RecordFile(fd, record_length);
}

std::uint64_t RecordFile::Length() const {
  assert(is_open());
  struct stat info {};
  if (fstat(fd_, &info) != 0) FailWithErrno(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

std::string RecordFile::ReadRecord(std::int32_t record_no) const {
  return ReadRecords(record_no, 1);
}

std::string RecordFile::ReadRecords(std::int32_t first_record_no, int count) const {
  std::string bytes(static_cast<std::size_t>(count) * static_cast<std::size_t>(record_length_),
                    '\0');
  ReadInto(first_record_no, bytes.data(), bytes.size());
  return bytes;
}

void RecordFile::ReadInto(std::int32_t record_no, char* out, std::size_t length) const {
  assert(is_open());
  if (record_no < 1) throw FatalError(msg::kBadRecordNumber);
  const off_t start = static_cast<off_t>(record_no - 1) * record_length_;
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = pread(fd_, out + got, length - got, start + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWithErrno(errno);
    }
    if (n == 0) break;  // past the end: the rest stays NUL
    got += static_cast<std::size_t>(n);
  }
}

void RecordFile::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

std::optional<std::string> ReadWholeFile(int dir_fd, std::string_view name) {
  const auto on_disk = FindEntryIgnoringCase(dir_fd, name);
  if (!on_disk) return std::nullopt;
  const int fd = OpenRegularOrFail(dir_fd, *on_disk, O_RDONLY);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error_no = errno;
      close(fd);
      FailWithErrno(error_no);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

void ReplaceFile(int dir_fd, std::string_view name, std::string_view bytes) {
  const int fd = OpenRegularOrFail(dir_fd, NameOnDisk(dir_fd, name), O_WRONLY | O_CREAT | O_TRUNC);
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    close(fd);
    throw;
  }
  if (close(fd) != 0 && errno != EINTR) FailWithErrno(errno);
}

void RemoveFile(int dir_fd, std::string_view name) {
  const auto entries = EntriesIgnoringCase(dir_fd, name);
  if (entries.empty()) throw FatalError(msg::kFileNotFound);
  for (const auto& entry : entries) {
    if (unlinkat(dir_fd, entry.c_str(), 0) == 0) continue;
    switch (errno) {
      case ENOENT:
        throw FatalError(msg::kFileNotFound);
      case EIO:
        throw FatalError(msg::kDeviceIoError);
      default:
        throw FatalError(msg::kPathFileAccessError);
    }
  }
}

}  // namespace vellum::platform

// Reading a description list (FILES.BBS, an index file, DESCRIPT.ION) or an
// archive from the disc: the content comes as an open descriptor, so that
// what is read is the file that was looked at, whatever a name on the disc
// does meanwhile.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"

namespace vellum::mkcat {

// The largest description list read: many times the largest real one (a
// whole disc's index of 25,000 files is about 2 MB). A larger file is named
// and its folder's files are listed without descriptions, and memory stays
// the same whatever the file's size.
inline constexpr std::size_t kMaxListBytes = 32 * 1024 * 1024;

struct ListText {
  std::string bytes;
  bool too_large = false;  // past kMaxListBytes: `bytes` is empty
};

// The whole content of `fd` (read-only, seekable; read from offset 0 with
// pread). `name` is for messages. Throws UnreadableFile when it cannot be read.
ListText ReadListFile(int fd, const std::filesystem::path& name);

// `path` opened read-only without following a final symbolic link. Throws
// UnreadableFile when it cannot be opened or is no regular file.
UniqueFd OpenDiscFile(const std::filesystem::path& path);

}  // namespace vellum::mkcat

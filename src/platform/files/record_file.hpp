// Files inside one directory, reached through its descriptor (the scratch
// directory): the fixed-length record files the catalogue reads, the one file
// it writes, whole-file reads and deletion.
//
// Names are matched without regard to ASCII letter case, as the catalogue's
// DOS names expect ("INDEX.CDR" finds "index.cdr"). Only regular files are
// opened: an entry that is a symbolic link (an archive member stored as one),
// a directory or a device is never followed or read, and opening it fails.
//
// Every OS failure throws FatalError with the design's message text. This file
// knows nothing of what the records hold, nor how long they are: the opener
// says.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum::platform {

// The entry of `dir_fd` whose name equals `name` without regard to letter
// case; an exact match wins over other spellings. nullopt when none.
std::optional<std::string> FindEntryIgnoringCase(int dir_fd, std::string_view name);

// One open record file. Not copyable; moving hands the descriptor over.
class RecordFile {
 public:
  RecordFile() = default;  // not open
  ~RecordFile() { Close(); }
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens `name` in `dir_fd` for reading and writing (read only when the
  // file's mode forbids writing, since records are only ever read), as
  // records of `record_length` bytes (at least 1). A missing file is created
  // empty under the name as given. Throws FatalError: "Path/File access
  // error" for an entry that is not a regular file, the errno's text for
  // anything else.
  [[nodiscard]] static RecordFile Open(int dir_fd, std::string_view name, int record_length);

  bool is_open() const { return fd_ >= 0; }

  // The file's length in bytes, from its metadata; nothing is read.
  std::uint64_t Length() const;

  // Record `record_no` (counted from 1), with one read. Bytes past the end of
  // the file read as NUL. Throws FatalError("Bad record number") below 1.
  std::string ReadRecord(std::int32_t record_no) const;

  // `count` records from `first_record_no` on, one after another, with one
  // read: a page costs one system call. Past the end as ReadRecord.
  std::string ReadRecords(std::int32_t first_record_no, int count) const;

  // Closing a file that is not open does nothing.
  void Close();

 private:
  RecordFile(int fd, int record_length) : fd_(fd), record_length_(record_length) {}
  void ReadInto(std::int32_t record_no, char* out, std::size_t length) const;
  int fd_ = -1;
  int record_length_ = 1;
};

// The whole of `name` in `dir_fd`, or nullopt when there is no such entry.
// Throws FatalError for an entry that is not a regular file or a failed read.
std::optional<std::string> ReadWholeFile(int dir_fd, std::string_view name);

// Creates `name` in `dir_fd`, or replaces the file of that name (in any
// letter case), holding exactly `bytes`. Throws FatalError ("Disk full" ...).
void ReplaceFile(int dir_fd, std::string_view name, std::string_view bytes);

// Removes every entry of `dir_fd` named `name` in any letter case, so that no
// other spelling of it can be taken for it later. Throws FatalError: "File not
// found" when there is none, "Path/File access error" when one is refused.
void RemoveFile(int dir_fd, std::string_view name);

}  // namespace vellum::platform

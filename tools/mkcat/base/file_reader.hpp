// A file of the disc read where it lies: a file of a folder tree through
// its descriptor, a file of an image through the image's sectors. Readers
// that take only the bytes they need (a format's first bytes, an archive's
// central directory) read through ReadAt; a program that must be handed a
// descriptor gets one from Descriptor, which may cost a copy.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "base/unique_fd.hpp"

namespace vellum::mkcat {

class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to `count` bytes at `offset`: fewer only at the file's end; -1 with
  // errno set when they cannot be read.
  virtual ssize_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) = 0;
  // The whole file as a read-only, seekable descriptor at offset 0. Throws
  // BuildError when it cannot be made.
  virtual UniqueFd Descriptor() = 0;
  // Whether it may be read on another thread than the one that opened it
  // while that one goes on with the disc (an image's reader shares the
  // image's sectors with the rest of the disc, and may not).
  virtual bool ReadableFromAnyThread() const { return false; }
};

// A reader over an open regular file; Descriptor hands out a duplicate.
class FdFileReader : public FileReader {
 public:
  FdFileReader(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  ssize_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override;
  UniqueFd Descriptor() override;
  bool ReadableFromAnyThread() const override { return true; }

 private:
  UniqueFd fd_;
  std::uint64_t size_;
};

}  // namespace vellum::mkcat

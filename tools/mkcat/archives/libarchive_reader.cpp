#include "archives/libarchive_reader.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/build_error.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;

// Which of the two members a name at the archive's top level is.
enum class Member { kOther, kDiz, kSdi };

Member MemberOf(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  if (text::SameIgnoringCase(path, "FILE_ID.DIZ")) return Member::kDiz;
  if (text::SameIgnoringCase(path, "DESC.SDI")) return Member::kSdi;
  return Member::kOther;
}

// libarchive reads the archive through these, at an offset of its own, and
// only the bytes it asks for.
struct FdSource {
  FileReader* file = nullptr;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::array<char, 64 * 1024> buffer{};
};

la_ssize_t ReadSource(archive* a, void* data, const void** out) {
  auto& source = *static_cast<FdSource*>(data);
  for (;;) {
    const auto n = source.file->ReadAt(source.buffer.data(), source.buffer.size(),
                                       static_cast<std::uint64_t>(source.offset));
    if (n < 0) {
      archive_set_error(a, errno, "%s", std::strerror(errno));
      return -1;
    }
    source.offset += n;
    *out = source.buffer.data();
    return n;
  }
}

la_int64_t SeekSource(archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<FdSource*>(data);
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? source.offset
                                                 : source.size;
  if (base + offset < 0) return ARCHIVE_FATAL;
  source.offset = base + offset;
  return source.offset;
}

la_int64_t SkipSource(archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<FdSource*>(data);
  const auto skipped = std::max<std::int64_t>(0, std::min(request, source.size - source.offset));
  source.offset += skipped;
  return skipped;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable archive";
}

// Up to kMaxMemberBytes of the current member; false with `reason` set when
// it cannot be read.
bool ReadMember(archive* a, archive_entry* entry, std::string& text, std::string& reason) {
  if (archive_entry_is_data_encrypted(entry)) {
    reason = "encrypted";
    return false;
  }
  std::array<char, 8192> buffer{};
  while (text.size() < kMaxMemberBytes) {
    const auto n =
        archive_read_data(a, buffer.data(), std::min(buffer.size(), kMaxMemberBytes - text.size()));
    if (n == 0) break;
    if (n < 0) {
      reason = ErrorOf(a);
      return false;
    }
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return true;
}

using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// libarchive turns members' names into the locale's character set, and in
// the C locale a name in CP932, UTF-16 or another 8-bit set cannot be made
// ASCII: the archive is read in a UTF-8 locale of this thread's own while it
// is read, which leaves the process's locale as it is.
class Utf8Names {
 public:
  Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
    if (utf8_ != nullptr) old_ = ::uselocale(utf8_);
  }
  ~Utf8Names() {
    if (utf8_ == nullptr) return;
    ::uselocale(old_);
    ::freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t old_ = nullptr;
};

// libarchive set by `support` to read from `source`; null with `reason` set when
// the archive cannot be opened.
ArchivePtr OpenArchive(FdSource& source, LibarchiveSupport support, std::string& reason) {
  ArchivePtr a(archive_read_new());
  if (!a) throw BuildError("out of memory");
  support(a.get());
  archive_read_set_read_callback(a.get(), ReadSource);
  archive_read_set_seek_callback(a.get(), SeekSource);
  archive_read_set_skip_callback(a.get(), SkipSource);
  archive_read_set_callback_data(a.get(), &source);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    reason = ErrorOf(a.get());
    return nullptr;
  }
  return a;
}

}  // namespace

ArchiveDescription ReadWithLibarchive(FileReader& file, LibarchiveSupport support, Solid solid) {
  const Utf8Names names;
  auto source = std::make_unique<FdSource>();
  source->file = &file;
  source->size = static_cast<std::int64_t>(file.Size());
  std::string reason;
  const auto a = OpenArchive(*source, support, reason);
  if (!a) return {Outcome::kUnreadable, false, {}, reason};
  ArchiveDescription found;
  std::uint64_t passed = 0;
  archive_entry* entry = nullptr;
  for (std::size_t looked = 0; looked < kMaxMembersLooked; ++looked) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) return found;
    if (rc < ARCHIVE_WARN) return {Outcome::kUnreadable, false, {}, ErrorOf(a.get())};
    const char* path = archive_entry_pathname(entry);
    const auto member = path != nullptr ? MemberOf(path) : Member::kOther;
    if (member == Member::kOther || (member == Member::kSdi && found.outcome == Outcome::kFound)) {
      if (solid == Solid::kYes) {
        passed += static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)));
        if (passed > kMaxBytesPassed) return found;
      }
      continue;
    }
    ArchiveDescription read{Outcome::kFound, member == Member::kSdi, {}, {}};
    if (!ReadMember(a.get(), entry, read.text, read.reason)) {
      return {Outcome::kUnreadable, false, {}, read.reason};
    }
    if (member == Member::kDiz) return read;
    found = std::move(read);
  }
  return found;
}

ArchiveDescription ReadZipWithLibarchive(FileReader& file) {
  return ReadWithLibarchive(file, archive_read_support_format_zip_seekable, Solid::kNo);
}

}  // namespace vellum::mkcat

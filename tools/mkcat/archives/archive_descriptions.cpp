#include "archives/archive_descriptions.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "archives/file_id_diz.hpp"
#include "archives/zip_reduce.hpp"
#include "base/build_error.hpp"
#include "base/child_process.hpp"
#include "lists/descriptions.hpp"
#include "text/letter_case.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;

struct Suffix {
  std::string_view suffix;
  ArchiveFormat format;
};
constexpr std::array<Suffix, 8> kSuffixes = {{{".ZIP", ArchiveFormat::kZip},
                                              {".LZH", ArchiveFormat::kLzh},
                                              {".LHA", ArchiveFormat::kLzh},
                                              {".ARJ", ArchiveFormat::kArj},
                                              {".ARC", ArchiveFormat::kArc},
                                              {".RAR", ArchiveFormat::kRar},
                                              {".7Z", ArchiveFormat::kSevenZip},
                                              {".CAB", ArchiveFormat::kCab}}};

// The archive's first bytes as its format has them.
bool HasMagic(int fd, ArchiveFormat format) {
  std::array<char, 8> head{};
  const auto n = ::pread(fd, head.data(), head.size(), 0);
  if (n < 4) return false;
  const std::string_view bytes(head.data(), static_cast<std::size_t>(n));
  switch (format) {
    case ArchiveFormat::kZip:
      return bytes.starts_with("PK\x03\x04") || bytes.starts_with(std::string_view("PK\x05\x06"));
    case ArchiveFormat::kLzh:
      return bytes.size() >= 7 && bytes[2] == '-' && bytes[3] == 'l' && bytes[6] == '-';
    case ArchiveFormat::kArj:
      return bytes.starts_with("\x60\xEA");
    case ArchiveFormat::kArc:
      return bytes[0] == '\x1A' && bytes[1] > 0 && bytes[1] < 0x20;
    case ArchiveFormat::kRar:
      return bytes.starts_with("Rar!\x1A\x07");
    case ArchiveFormat::kSevenZip:
      return bytes.starts_with("7z\xBC\xAF\x27\x1C");
    case ArchiveFormat::kCab:
      return bytes.starts_with("MSCF");
    case ArchiveFormat::kNone:
      break;
  }
  return false;
}

// Whether a 7z archive's table of contents lies inside the file, as its
// start header says. libarchive takes the size it is told and asks for that
// much memory at once, so a lying size is caught here.
bool SevenZipHeaderFits(int fd) {
  std::array<unsigned char, 32> start{};
  struct stat info {};
  if (::pread(fd, start.data(), start.size(), 0) != static_cast<ssize_t>(start.size()) ||
      ::fstat(fd, &info) != 0) {
    return false;
  }
  const auto field = [&](std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{start[at + i]} << (8 * i);
    return value;
  };
  const std::uint64_t offset = field(12);
  const std::uint64_t size = field(20);
  const auto room = static_cast<std::uint64_t>(info.st_size) - start.size();
  return static_cast<std::uint64_t>(info.st_size) >= start.size() && offset <= room &&
         size <= room - offset;
}

// Which of the two members a name at the archive's top level is.
enum class Member { kOther, kDiz, kSdi };

Member MemberOf(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  if (text::SameIgnoringCase(path, "FILE_ID.DIZ")) return Member::kDiz;
  if (text::SameIgnoringCase(path, "DESC.SDI")) return Member::kSdi;
  return Member::kOther;
}

// libarchive reads the archive through these, with pread at an offset of its
// own: the caller's descriptor keeps its offset.
struct FdSource {
  int fd = -1;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  std::array<char, 64 * 1024> buffer{};
};

la_ssize_t ReadSource(archive* a, void* data, const void** out) {
  auto& source = *static_cast<FdSource*>(data);
  for (;;) {
    const auto n = ::pread(source.fd, source.buffer.data(), source.buffer.size(),
                           static_cast<off_t>(source.offset));
    if (n < 0 && errno == EINTR) continue;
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

void SupportFormat(archive* a, ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
      archive_read_support_format_zip_seekable(a);
      break;
    case ArchiveFormat::kLzh:
      archive_read_support_format_lha(a);
      break;
    case ArchiveFormat::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case ArchiveFormat::kSevenZip:
      archive_read_support_format_7zip(a);
      break;
    case ArchiveFormat::kCab:
      archive_read_support_format_cab(a);
      break;
    case ArchiveFormat::kArj:
    case ArchiveFormat::kArc:
    case ArchiveFormat::kNone:
      break;
  }
}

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

bool UnpacksToPass(ArchiveFormat format) {
  return format == ArchiveFormat::kSevenZip || format == ArchiveFormat::kRar;
}

using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// libarchive set to read `format` from `source`; null with `reason` set when
// the archive cannot be opened.
ArchivePtr OpenArchive(FdSource& source, ArchiveFormat format, std::string& reason) {
  ArchivePtr a(archive_read_new());
  if (!a) throw BuildError("out of memory");
  SupportFormat(a.get(), format);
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

// The description through libarchive; kUnreadable with libarchive's words
// when it cannot read the archive or the member.
ArchiveDescription ReadInProcess(int fd, ArchiveFormat format) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {Outcome::kUnreadable, false, {}, std::strerror(errno)};
  auto source = std::make_unique<FdSource>();
  source->fd = fd;
  source->size = info.st_size;
  std::string reason;
  const auto a = OpenArchive(*source, format, reason);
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
      if (UnpacksToPass(format)) {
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

std::string ToolFailure(const std::string& program, const ChildResult& result) {
  if (result.timed_out) return program + " took too long";
  return program + " failed (exit status " + std::to_string(result.exit_status) + ")";
}

// What `arj p` printed, without its banner and its closing lines: the member
// follows "to STDOUT  " and is followed by "OK" and the file count.
std::optional<std::string> ArjMember(const ChildResult& result) {
  constexpr std::string_view kStart = " to STDOUT  ";
  const auto& out = result.output;
  const auto start = out.find(kStart);
  if (start == std::string::npos) return std::nullopt;
  std::string_view text = std::string_view(out).substr(start + kStart.size());
  if (result.cut_short) return std::string(text);
  // "...member bytes" "OK        \n" "     1 file(s)\n"
  const auto count_line = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  if (count_line == std::string_view::npos) return std::nullopt;
  text = text.substr(0, count_line + 1);
  const auto ok = text.rfind("OK");
  if (ok == std::string_view::npos ||
      text.find_first_not_of(" \n", ok + 2) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(text.substr(0, ok));
}

}  // namespace

ArchiveFormat ArchiveFormatOf(std::string_view name) {
  for (const auto& [suffix, format] : kSuffixes) {
    if (name.size() > suffix.size() &&
        text::SameIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
      return format;
    }
  }
  return ArchiveFormat::kNone;
}

const char* ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::kZip:
      return "ZIP";
    case ArchiveFormat::kLzh:
      return "LZH";
    case ArchiveFormat::kArj:
      return "ARJ";
    case ArchiveFormat::kArc:
      return "ARC";
    case ArchiveFormat::kRar:
      return "RAR";
    case ArchiveFormat::kSevenZip:
      return "7z";
    case ArchiveFormat::kCab:
      return "CAB";
    case ArchiveFormat::kNone:
      break;
  }
  return "archive";
}

ArchiveDescriptionReader::ArchiveDescriptionReader(std::string search_path, int tool_seconds)
    : search_path_(std::move(search_path)), tool_seconds_(tool_seconds) {}

// A program's output up to kMaxMemberBytes, run in the scratch folder with
// the archive as its /dev/fd/3.
ChildResult ArchiveDescriptionReader::RunTool(const std::vector<std::string>& argv, int fd) {
  ChildOptions options;
  options.fd3 = fd;
  options.capture_limit = kMaxMemberBytes;
  options.working_dir = Scratch();
  options.time_limit_seconds = tool_seconds_;
  return RunChild(argv, options);
}

ArchiveDescriptionReader::~ArchiveDescriptionReader() {
  if (!scratch_) return;
  std::error_code ignored;
  fs::remove_all(*scratch_, ignored);
}

ArchiveDescription ArchiveDescriptionReader::Read(int fd, std::string_view name) {
  const auto format = ArchiveFormatOf(name);
  if (format == ArchiveFormat::kNone || !HasMagic(fd, format)) return {};
  switch (format) {
    case ArchiveFormat::kArj:
      return ReadWithArj(fd);
    case ArchiveFormat::kArc:
      return ReadWithNomarch(fd);
    default:
      break;
  }
  if (format == ArchiveFormat::kSevenZip && !SevenZipHeaderFits(fd)) {
    return {Outcome::kUnreadable, false, {}, "7z table of contents lies past the end of the file"};
  }
  auto result = ReadInProcess(fd, format);
  if (format == ArchiveFormat::kZip && result.outcome == Outcome::kUnreadable) {
    if (auto reduced = ReadReducedDescription(fd, kMaxMemberBytes)) {
      if (!reduced->text) return {Outcome::kUnreadable, false, {}, "its reduced member is damaged"};
      return {Outcome::kFound, reduced->one_line, std::move(*reduced->text), {}};
    }
    return ReadWithUnzip(fd, result.reason);
  }
  return result;
}

ArchiveDescription ArchiveDescriptionReader::ReadWithUnzip(int fd,
                                                           const std::string& libarchive_reason) {
  const auto unzip = FindTool("unzip");
  if (!unzip) return {Outcome::kToolMissing, false, {}, "unzip"};
  for (const char* member : {"FILE_ID.DIZ", "DESC.SDI"}) {
    // -C: the name without regard to case; -P "": an encrypted member fails
    // at once instead of asking for a password.
    const auto result = RunTool({*unzip, "-p", "-qq", "-C", "-P", "", "/dev/fd/3", member}, fd);
    if (result.exit_status == 0 || result.cut_short) {
      return {Outcome::kFound, std::string_view(member) == "DESC.SDI", result.output, {}};
    }
    if (result.exit_status != 11) {  // 11: no such member
      return {Outcome::kUnreadable, false, {}, libarchive_reason};
    }
  }
  return {};
}

ArchiveDescription ArchiveDescriptionReader::ReadWithArj(int fd) {
  const auto arj = FindTool("arj");
  if (!arj) return {Outcome::kToolMissing, false, {}, "arj"};
  // arj adds ".arj" to a name without a suffix, so it is handed a link of
  // that name to /dev/fd/3, made in the scratch folder.
  const auto link = Scratch() / "ARCHIVE.ARJ";
  for (const char* member : {"FILE_ID.DIZ", "DESC.SDI"}) {
    // -+: no switches from ARJ_SW; -i: no progress lines; -y: no questions;
    // -ja1: no archive comment.
    const auto result = RunTool({*arj, "p", "-+", "-i", "-y", "-ja1", link.string(), member}, fd);
    if (auto text = ArjMember(result)) {
      if (result.exit_status != 0 && !result.cut_short) {
        return {Outcome::kUnreadable, false, {}, ToolFailure("arj", result)};
      }
      return {Outcome::kFound, std::string_view(member) == "DESC.SDI", std::move(*text), {}};
    }
    if (result.timed_out || result.output.find("0 file(s)") == std::string::npos) {
      return {Outcome::kUnreadable, false, {}, ToolFailure("arj", result)};
    }
  }
  return {};
}

ArchiveDescription ArchiveDescriptionReader::ReadWithNomarch(int fd) {
  const auto nomarch = FindTool("nomarch");
  if (!nomarch) return {Outcome::kToolMissing, false, {}, "nomarch"};
  // nomarch matches the names it has made lower case.
  for (const char* member : {"file_id.diz", "desc.sdi"}) {
    const auto result = RunTool({*nomarch, "-p", "/dev/fd/3", member}, fd);
    if (result.exit_status != 0 && !result.cut_short) {
      return {Outcome::kUnreadable, false, {}, ToolFailure("nomarch", result)};
    }
    if (!result.output.empty()) {
      return {Outcome::kFound, std::string_view(member) == "desc.sdi", result.output, {}};
    }
  }
  return {};
}

std::optional<std::string> ArchiveDescriptionReader::FindTool(const std::string& program) {
  const auto known = tools_.find(program);
  if (known != tools_.end()) return known->second;
  std::optional<std::string> found;
  std::string_view dirs = search_path_;
  while (!found && !dirs.empty()) {
    const auto colon = dirs.find(':');
    const auto dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;  // only whole paths: never the disc's folder
    const auto candidate = std::string(dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) found = candidate;
  }
  tools_.emplace(program, found);
  return found;
}

const fs::path& ArchiveDescriptionReader::Scratch() {
  if (scratch_) return *scratch_;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir == '/' ? tmpdir : "/tmp") +
                        "/vellumtracker-mkcat.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw BuildError("cannot make a scratch folder in " + fs::path(pattern).parent_path().string() +
                     ": " + std::strerror(errno));
  }
  scratch_ = pattern;
  if (::symlink("/dev/fd/3", (*scratch_ / "ARCHIVE.ARJ").c_str()) != 0) {
    throw BuildError("cannot make a link in " + scratch_->string() + ": " + std::strerror(errno));
  }
  return *scratch_;
}

}  // namespace vellum::mkcat

namespace vellum::mkcat {

std::vector<std::string> ArchiveDescriptionLines(ArchiveDescriptionReader& reader, int fd,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut) {
  const auto read = reader.Read(fd, shown_path);
  switch (read.outcome) {
    case Outcome::kNone:
      return {};
    case Outcome::kUnreadable:
      report.unreadable_archives.push_back({shown_path, read.reason});
      return {};
    case Outcome::kToolMissing: {
      const std::string format = ArchiveFormatName(ArchiveFormatOf(shown_path));
      auto& missing = report.missing_tools;
      auto it = std::find_if(missing.begin(), missing.end(),
                             [&](const auto& tool) { return tool.format == format; });
      if (it == missing.end()) it = missing.insert(missing.end(), {format, read.reason, 0});
      ++it->archives;
      return {};
    }
    case Outcome::kFound:
      break;
  }
  const auto encoding = ChooseEncoding(read.text, charset);
  std::vector<std::string> lines;
  if (read.one_line) {
    const auto line = FirstDizLine(read.text);
    if (!line.empty()) lines.push_back(line);
  } else {
    auto diz = DizLines(read.text, encoding);
    cut = diz.cut;
    lines = std::move(diz.lines);
  }
  for (auto& line : lines) line = ToCp437(line, encoding, &report.replaced_characters);
  if (!lines.empty()) ++report.archive_descriptions;
  return lines;
}

}  // namespace vellum::mkcat

#include "archives/archive_formats.hpp"

#include <archive.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archives/libarchive_reader.hpp"
#include "archives/plain_zip.hpp"
#include "archives/zip_reduce.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;

// The two members a tool is asked for, in the order they are wanted.
constexpr std::array<std::string_view, 2> kMembers = {"FILE_ID.DIZ", "DESC.SDI"};

ArchiveDescription Unreadable(std::string reason) {
  return {Outcome::kUnreadable, false, {}, std::move(reason)};
}

ArchiveDescription ToolMissing(const ArchiveFormat& format) {
  return {Outcome::kToolMissing, false, {}, std::string(format.package)};
}

// A ZIP's member that libarchive cannot unpack (shrunk, imploded).
ArchiveDescription ReadWithUnzip(int fd, ArchiveTools& tools, const ArchiveFormat& format,
                                 const std::string& libarchive_reason) {
  const auto unzip = tools.Find(std::string(format.tool));
  if (!unzip) return ToolMissing(format);
  for (const auto member : kMembers) {
    // -C: the name without regard to case; -P "": an encrypted member fails
    // at once instead of asking for a password.
    const auto result =
        tools.Run({*unzip, "-p", "-qq", "-C", "-P", "", "/dev/fd/3", std::string(member)}, fd);
    if (result.exit_status == 0 || result.cut_short) {
      return {Outcome::kFound, member == "DESC.SDI", result.output, {}};
    }
    if (result.exit_status != 11) return Unreadable(libarchive_reason);  // 11: no such member
  }
  return {};
}

ArchiveDescription ReadZip(FileReader& file, ArchiveTools& tools, const ArchiveFormat& format) {
  if (auto plain = ReadPlainZip(file)) return std::move(*plain);
  auto result = ReadZipWithLibarchive(file);
  if (result.outcome != Outcome::kUnreadable) return result;
  const auto fd = file.Descriptor();
  if (auto reduced = ReadReducedDescription(fd.get(), kMaxMemberBytes)) {
    if (!reduced->text) return Unreadable("its reduced member is damaged");
    return {Outcome::kFound, reduced->one_line, std::move(*reduced->text), {}};
  }
  return ReadWithUnzip(fd.get(), tools, format, result.reason);
}

// Whether a 7z archive's table of contents lies inside the file, as its
// start header says. libarchive takes the size it is told and asks for that
// much memory at once, so a lying size is caught here.
bool SevenZipHeaderFits(FileReader& file) {
  std::array<unsigned char, 32> start{};
  if (file.ReadAt(start.data(), start.size(), 0) != static_cast<ssize_t>(start.size())) {
    return false;
  }
  const auto file_size = file.Size();
  const auto field = [&](std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{start[at + i]} << (8 * i);
    return value;
  };
  const std::uint64_t offset = field(12);
  const std::uint64_t size = field(20);
  const auto room = file_size - start.size();
  return file_size >= start.size() && offset <= room && size <= room - offset;
}

// A 7z archive that libarchive cannot read (a header of properties it does
// not know) and 7-Zip reads: 7-Zip prints the member, found at the top level
// without regard to case; an encrypted one fails at once on a wrong password
// instead of asking for one.
ArchiveDescription ReadWith7Zip(FileReader& file, ArchiveTools& tools, const ArchiveFormat& format,
                                const ArchiveDescription& libarchive_result) {
  const auto seven_zip = tools.Find(std::string(format.tool));
  if (!seven_zip) return libarchive_result;
  const auto fd = file.Descriptor();
  for (const auto member : kMembers) {
    const auto result = tools.Run({*seven_zip, "x", "-so", "-ssc-", "-pnone", "-bd", "-y", "--",
                                   "/dev/fd/3", std::string(member)},
                                  fd.get());
    if (result.exit_status != 0 && !result.cut_short) return libarchive_result;
    if (!result.output.empty()) return {Outcome::kFound, member == "DESC.SDI", result.output, {}};
  }
  return {};
}

ArchiveDescription ReadSevenZip(FileReader& file, ArchiveTools& tools,
                                const ArchiveFormat& format) {
  if (!SevenZipHeaderFits(file))
    return Unreadable("7z table of contents lies past the end of the file");
  auto result = ReadWithLibarchive(file, archive_read_support_format_7zip, Solid::kYes);
  if (result.outcome != Outcome::kUnreadable) return result;
  return ReadWith7Zip(file, tools, format, result);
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

ArchiveDescription ReadWithArj(FileReader& file, ArchiveTools& tools, const ArchiveFormat& format) {
  const auto arj = tools.Find(std::string(format.tool));
  if (!arj) return ToolMissing(format);
  const auto fd = file.Descriptor();
  // arj adds ".arj" to a name without a suffix, so it is handed a link of
  // that name to /dev/fd/3, made in the scratch folder.
  const auto link = tools.Scratch() / "ARCHIVE.ARJ";
  for (const auto member : kMembers) {
    // -+: no switches from ARJ_SW; -i: no progress lines; -y: no questions;
    // -ja1: no archive comment.
    const auto result = tools.Run(
        {*arj, "p", "-+", "-i", "-y", "-ja1", link.string(), std::string(member)}, fd.get());
    if (auto text = ArjMember(result)) {
      if (result.exit_status != 0 && !result.cut_short)
        return Unreadable(ToolFailure(std::string(format.tool), result));
      return {Outcome::kFound, member == "DESC.SDI", std::move(*text), {}};
    }
    if (result.timed_out || result.output.find("0 file(s)") == std::string::npos) {
      return Unreadable(ToolFailure(std::string(format.tool), result));
    }
  }
  return {};
}

ArchiveDescription ReadWithNomarch(FileReader& file, ArchiveTools& tools,
                                   const ArchiveFormat& format) {
  const auto nomarch = tools.Find(std::string(format.tool));
  if (!nomarch) return ToolMissing(format);
  const auto fd = file.Descriptor();
  // nomarch matches the names it has made lower case.
  for (const std::string_view member : {"file_id.diz", "desc.sdi"}) {
    const auto result = tools.Run({*nomarch, "-p", "/dev/fd/3", std::string(member)}, fd.get());
    if (result.exit_status != 0 && !result.cut_short) {
      return Unreadable(ToolFailure(std::string(format.tool), result));
    }
    if (!result.output.empty()) return {Outcome::kFound, member == "desc.sdi", result.output, {}};
  }
  return {};
}

// A format that libarchive reads alone, set up by `support`.
template <LibarchiveSupport support, Solid solid>
ArchiveDescription ReadInProcess(FileReader& file, ArchiveTools&, const ArchiveFormat&) {
  return ReadWithLibarchive(file, support, solid);
}

// LZH's names carry no character set (or say UTF-16), and libarchive takes
// them for CP932: a name in another set (the PC's CP437, Latin-1) cannot be
// converted, and the archive would be unreadable. Read as Latin-1, any byte
// is a character; only FILE_ID.DIZ and DESC.SDI, ASCII, are looked for.
int SupportLha(archive* a) {
  const int supported = archive_read_support_format_lha(a);
  if (supported != ARCHIVE_OK) return supported;
  return archive_read_set_format_option(a, "lha", "hdrcharset", "ISO-8859-1");
}

// RAR 1.5 to 4 and RAR 5 are two readers of libarchive's; the worse result of
// the two is theirs.
int SupportRar(archive* a) {
  const int old_rar = archive_read_support_format_rar(a);
  const int rar5 = archive_read_support_format_rar5(a);
  return std::min(old_rar, rar5);
}

constexpr ArchiveFormat kFormats[] = {
    {.name = "ZIP",
     .suffixes = ".ZIP",
     .magic =
         [](std::string_view head) {
           return head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06");
         },
     .read = ReadZip,
     .tool = "unzip",
     .package = "unzip"},
    {.name = "LZH",
     .suffixes = ".LZH .LHA",
     .magic =
         [](std::string_view head) {
           return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-';
         },
     .read = ReadInProcess<SupportLha, Solid::kNo>},
    {.name = "ARJ",
     .suffixes = ".ARJ",
     .magic = [](std::string_view head) { return head.starts_with("\x60\xEA"); },
     .read = ReadWithArj,
     .tool = "arj",
     .package = "arj"},
    {.name = "ARC",
     .suffixes = ".ARC",
     .magic =
         [](std::string_view head) { return head[0] == '\x1A' && head[1] > 0 && head[1] < 0x20; },
     .read = ReadWithNomarch,
     .tool = "nomarch",
     .package = "nomarch"},
    {.name = "RAR",
     .suffixes = ".RAR",
     .magic = [](std::string_view head) { return head.starts_with("Rar!\x1A\x07"); },
     .read = ReadInProcess<SupportRar, Solid::kYes>},
    {.name = "7z",
     .suffixes = ".7Z",
     .magic = [](std::string_view head) { return head.starts_with("7z\xBC\xAF\x27\x1C"); },
     .read = ReadSevenZip,
     .tool = "7z",
     .package = "p7zip-full"},
    {.name = "CAB",
     .suffixes = ".CAB",
     .magic = [](std::string_view head) { return head.starts_with("MSCF"); },
     .read = ReadInProcess<archive_read_support_format_cab, Solid::kNo>},
};

// Whether `name` ends with one of `suffixes` (blank-separated) and is longer.
bool EndsWithOneOf(std::string_view name, std::string_view suffixes) {
  while (!suffixes.empty()) {
    const auto blank = suffixes.find(' ');
    const auto suffix = suffixes.substr(0, blank);
    if (name.size() > suffix.size() &&
        text::SameIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
      return true;
    }
    suffixes = blank == std::string_view::npos ? std::string_view() : suffixes.substr(blank + 1);
  }
  return false;
}

}  // namespace

std::span<const ArchiveFormat> ArchiveFormats() { return kFormats; }

const ArchiveFormat* ArchiveFormatOf(std::string_view name) {
  for (const auto& format : kFormats) {
    if (EndsWithOneOf(name, format.suffixes)) return &format;
  }
  return nullptr;
}

}  // namespace vellum::mkcat

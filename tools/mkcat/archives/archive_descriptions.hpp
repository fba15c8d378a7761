// What an archive on the disc says about itself: its FILE_ID.DIZ, else its
// DESC.SDI, found at the archive's top level without regard to letter case.
// Which program reads which format:
//
//   ZIP                      libarchive, in this process; Info-ZIP unzip for
//                            what libarchive cannot read (the shrink, reduce
//                            and implode methods of early archives)
//   LZH/LHA, RAR, 7z, CAB    libarchive
//   ARJ                      arj (Debian package arj)
//   ARC                      nomarch (Debian package nomarch)
//
// An archive is known by its name's suffix and then by its first bytes; a
// file whose bytes are no archive of that kind has no description and is no
// error. Nothing is written to disk: the tools print the one member to a
// pipe, which is read up to kMaxMemberBytes and then closed; a tool that
// runs longer than kToolSeconds is stopped. Tools run as zip and unzip do
// (RunChild: no shell, no option variables), arj told to ignore its ARJ_SW,
// in a private scratch folder, and are
// handed the archive as an open descriptor (/dev/fd/3), never by a name from
// the disc. Inside this process, libarchive looks at no more than
// kMaxMembersLooked members and, in solid formats, unpacks no more than
// kMaxBytesPassed to reach the member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/child_process.hpp"

namespace vellum::mkcat {

enum class ArchiveFormat { kNone, kZip, kLzh, kArj, kArc, kRar, kSevenZip, kCab };

// The format a name's suffix stands for (.ZIP, .LZH, .LHA, .ARJ, .ARC, .RAR,
// .7Z, .CAB, in any case); kNone for any other name.
ArchiveFormat ArchiveFormatOf(std::string_view name);

// "ZIP", "LZH", "ARJ" ... for the summary.
const char* ArchiveFormatName(ArchiveFormat format);

inline constexpr std::size_t kMaxMemberBytes = 64 * 1024;
inline constexpr std::size_t kMaxMembersLooked = 65536;
inline constexpr std::uint64_t kMaxBytesPassed = 256ull * 1024 * 1024;
inline constexpr int kToolSeconds = 20;

struct ArchiveDescription {
  enum class Outcome {
    kNone,         // no FILE_ID.DIZ or DESC.SDI, or no archive of its kind
    kFound,        // `text` holds the member's bytes
    kUnreadable,   // damaged, cut short, encrypted: `reason` says which
    kToolMissing,  // the format's program is not installed: `reason` names its package
  };
  Outcome outcome = Outcome::kNone;
  bool one_line = false;  // the text is a DESC.SDI's
  std::string text;
  std::string reason;
};

// Reads archives' descriptions; holds the scratch folder the tools run in
// (made when a tool first runs, removed with the reader) and which tools
// were found.
class ArchiveDescriptionReader {
 public:
  // `search_path`: where the tools are looked for, as PATH gives it;
  // `tool_seconds`: how long one may run.
  explicit ArchiveDescriptionReader(std::string search_path, int tool_seconds = kToolSeconds);
  ~ArchiveDescriptionReader();
  ArchiveDescriptionReader(const ArchiveDescriptionReader&) = delete;
  ArchiveDescriptionReader& operator=(const ArchiveDescriptionReader&) = delete;

  // The description of the archive open on `fd` (read-only and seekable;
  // its offset is left alone), whose format `name` tells. Throws BuildError
  // only when a scratch folder or a pipe cannot be made.
  ArchiveDescription Read(int fd, std::string_view name);

 private:
  ArchiveDescription ReadWithUnzip(int fd, const std::string& libarchive_reason);
  ArchiveDescription ReadWithArj(int fd);
  ArchiveDescription ReadWithNomarch(int fd);
  std::optional<std::string> FindTool(const std::string& program);
  const std::filesystem::path& Scratch();

  ChildResult RunTool(const std::vector<std::string>& argv, int fd);

  std::string search_path_;
  int tool_seconds_;
  std::map<std::string, std::optional<std::string>> tools_;  // program: its path, if found
  std::optional<std::filesystem::path> scratch_;
};

}  // namespace vellum::mkcat

#include "base/build_report.hpp"
#include "base/text.hpp"

namespace vellum::mkcat {

// The description lines, as CP437, of the archive open on `fd`, which is
// `shown_path` on the disc (from its root, for the summary): a FILE_ID.DIZ
// as DizLines makes it, a DESC.SDI's first line. What could not be read,
// and a format whose program is missing, are noted in `report`; `*cut` is
// set when the description was cut at its longest.
std::vector<std::string> ArchiveDescriptionLines(ArchiveDescriptionReader& reader, int fd,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut);

}  // namespace vellum::mkcat

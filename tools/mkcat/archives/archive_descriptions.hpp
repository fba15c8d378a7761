// What an archive on the disc says about itself: its FILE_ID.DIZ, else its
// DESC.SDI, found at the archive's top level without regard to letter case,
// read as its format's row says (archive_formats.hpp). A file whose bytes
// are no archive of the kind its name says has no description and is no
// error. Nothing is written to disk: the tools print the one member to a
// pipe (archive_tools.hpp), arj told to ignore its ARJ_SW.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_formats.hpp"
#include "archives/archive_tools.hpp"
#include "base/build_report.hpp"
#include "base/file_reader.hpp"
#include "base/text.hpp"

namespace vellum::mkcat {

// Reads archives' descriptions; holds the tools found and their scratch
// folder.
class ArchiveDescriptionReader {
 public:
  // `search_path`: where the tools are looked for, as PATH gives it;
  // `tool_seconds`: how long one may run.
  // `stop_requested`, when set, is asked while a tool runs.
  explicit ArchiveDescriptionReader(std::string search_path, int tool_seconds = kToolSeconds,
                                    std::function<bool()> stop_requested = {});

  // The description of the archive `file`, whose format `name` tells: its
  // first bytes, then only what the format's reader asks for; a program
  // that reads it is handed file.Descriptor(). Throws BuildError when a
  // scratch folder or a pipe cannot be made, or the file cannot be handed
  // to a program; Interrupted at a stop. May be called from several
  // threads at once, each with its own `file`.
  ArchiveDescription Read(FileReader& file, std::string_view name);
  // The same for the archive open on `fd` (read-only and seekable; its
  // offset is left alone).
  ArchiveDescription Read(int fd, std::string_view name);

 private:
  ArchiveTools tools_;
};

// The description lines, as CP437, of the archive `file`, which is
// `shown_path` on the disc (from its root, for the summary): a FILE_ID.DIZ
// as DizLines makes it, a DESC.SDI's first line. What could not be read,
// and a format whose program is missing, are noted in `report`; `*cut` is
// set when the description was cut at its longest.
std::vector<std::string> ArchiveDescriptionLines(ArchiveDescriptionReader& reader, FileReader& file,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut);
// The same from what ArchiveDescriptionReader::Read gave.
std::vector<std::string> ArchiveDescriptionLines(const ArchiveDescription& read,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut);

}  // namespace vellum::mkcat

/*
 * Turns an archive into the CP437 lines of its description, in two steps. Read picks a format by
 * the name, checks the first bytes and leaves the rest to that format's reader; it touches no
 * report. ArchiveDescriptionLines then makes lines of the outcome, or notes in the report why
 * there are none.
 */
#include "archives/archive_descriptions.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <array>

#include "archives/file_id_diz.hpp"
#include "lists/descriptions.hpp"

namespace vellum::mkcat {
namespace {

using Outcome = ArchiveDescription::Outcome;

// The archive's first bytes, as many as the formats' magic looks at.
std::string Head(FileReader& file) {
  // Fewer than 4 bytes count as no head at all. Read relies on this: a format's magic may index
  // the first bytes without checking the length, as ARC's does.
  std::array<char, 8> head{};
  const auto n = file.ReadAt(head.data(), head.size(), 0);
  return n < 4 ? std::string() : std::string(head.data(), static_cast<std::size_t>(n));
}

}  // namespace

ArchiveDescriptionReader::ArchiveDescriptionReader(std::string search_path, int tool_seconds,
                                                   std::function<bool()> stop_requested)
    : tools_(std::move(search_path), tool_seconds, std::move(stop_requested)) {}

ArchiveDescription ArchiveDescriptionReader::Read(int fd, std::string_view name) {
  // The file reader owns its descriptor, so it gets a duplicate and the caller's `fd` stays open.
  // The two share one file offset, which is why reads have to name their position.
  UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  struct stat info {};
  if (!own.valid() || ::fstat(own.get(), &info) != 0) {
    return {Outcome::kUnreadable, false, {}, std::strerror(errno)};
  }
  FdFileReader file(std::move(own), static_cast<std::uint64_t>(info.st_size));
  return Read(file, name);
}

ArchiveDescription ArchiveDescriptionReader::Read(FileReader& file, std::string_view name) {
  // Only the end of the name counts, without regard to case, so a whole path does as well as a
  // bare name.
  const auto* format = ArchiveFormatOf(name);
  if (format == nullptr) return {};
  // Its first bytes decide before anything else is read: a file that is no
  // archive of its kind costs no more than them.
  const auto head = Head(file);
  if (head.empty() || !format->magic(head)) return {};
  return format->read(file, tools_, *format);
}

std::vector<std::string> ArchiveDescriptionLines(ArchiveDescriptionReader& reader, FileReader& file,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut) {
  return ArchiveDescriptionLines(reader.Read(file, shown_path), shown_path, charset, report, cut);
}

std::vector<std::string> ArchiveDescriptionLines(const ArchiveDescription& read,
                                                 const std::string& shown_path, Charset charset,
                                                 BuildReport& report, bool& cut) {
  switch (read.outcome) {
    case Outcome::kNone:
      return {};
    case Outcome::kUnreadable:
      report.unreadable_archives.push_back({shown_path, read.reason});
      return {};
    case Outcome::kToolMissing: {
      // `shown_path` must be the name that Read was given: this outcome means a format was found
      // for it, so the lookup cannot give null here.
      const std::string format(ArchiveFormatOf(shown_path)->name);
      auto& missing = report.missing_tools;
      auto it = std::find_if(missing.begin(), missing.end(),
                             [&](const auto& tool) { return tool.format == format; });
      // One row per format: the new row starts at 0 because the next line counts this archive too,
      // so two ARJ files without arj give one row with 2.
      if (it == missing.end()) it = missing.insert(missing.end(), {format, read.reason, 0});
      ++it->archives;
      return {};
    }
    case Outcome::kFound:
      break;
  }
  // Chosen from the whole text, before it is cut down to the lines that are kept.
  const auto encoding = ChooseEncoding(read.text, charset);
  std::vector<std::string> lines;
  if (read.one_line) {
    const auto line = FirstDizLine(read.text);
    if (!line.empty()) lines.push_back(line);
  } else {
    auto diz = DizLines(read.text, encoding);
    // `cut` is written only here; on the other ways through it keeps the caller's value.
    cut = diz.cut;
    lines = std::move(diz.lines);
  }
  for (auto& line : lines) line = ToCp437(line, encoding, &report.replaced_characters);
  // Counts archives, not lines; a member that yields no line is not counted.
  if (!lines.empty()) ++report.archive_descriptions;
  return lines;
}

}  // namespace vellum::mkcat

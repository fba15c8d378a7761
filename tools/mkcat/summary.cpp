/*
 * Turns a finished BuildReport into lines of text, without printing anything or changing the
 * report. SummaryLines tells what the catalogue holds and leaves out, and UnreadLines what could
 * not be read; the caller chooses where each goes. The helpers either return one line or append to
 * the caller's vector, so the order of the calls is the order of the output. Long lists of names
 * stop at kNamesShown and end in a count of the rest.
 */
#include "mkcat/summary.hpp"

#include "discs/list_file.hpp"
#include "listing/listing_layout.hpp"

namespace vellum::mkcat {
namespace {

// Only 1 takes the singular, so zero reads "0 files".
std::string Count(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words for one reason, put after its number. Both forms are the same where the phrase does
// not change, as in "1 hidden" and "2 hidden".
struct ReasonWords {
  LeftOutReason reason;
  const char* one;
  const char* many;
};

// The order here is the order within the summary line. A reason without a row would be neither
// named nor counted in the total, so a new LeftOutReason needs one.
constexpr ReasonWords kReasonWords[] = {
    {LeftOutReason::kDescriptionFile, "description file", "description files"},
    {LeftOutReason::kHidden, "hidden", "hidden"},
    {LeftOutReason::kSymbolicLink, "symbolic link", "symbolic links"},
    {LeftOutReason::kNotRegular, "not a regular file", "not regular files"},
    {LeftOutReason::kOlderVersion, "older version", "older versions"},
    {LeftOutReason::kListingFull, "past a full listing", "past full listings"},
    {LeftOutReason::kTopOnly, "below --top-only folders", "below --top-only folders"},
    {LeftOutReason::kNotListed, "in no listed folder", "in no listed folder"},
    {LeftOutReason::kPast99, "past the 99th directory", "past the 99th directory"},
    {LeftOutReason::kDamaged, "lost in the damaged image", "lost in the damaged image"},
};

// With 10 files in 3 folders, 7 of them listed, 2 hidden and 1 past the 99th directory, the line
// reads "10 files on the disc in 3 folders: 7 listed, 3 left out (2 hidden, 1 past the 99th
// directory)".
std::string LeftOutLine(const BuildReport& report) {
  std::size_t total = 0;
  std::string reasons;
  for (const auto& words : kReasonWords) {
    const auto n = report.LeftOut(words.reason);
    if (n == 0) continue;
    // The total is the sum of the reasons shown, not the files on the disc less those listed, so
    // the number always agrees with the brackets after it.
    total += n;
    reasons += (reasons.empty() ? "" : ", ") + Count(n, words.one, words.many);
  }
  std::string line = Count(report.files_on_disc, "file", "files") + " on the disc in " +
                     Count(report.folders, "folder", "folders") + ": " +
                     std::to_string(report.files) + " listed, " + std::to_string(total) +
                     " left out";
  if (!reasons.empty()) line += " (" + reasons + ")";
  // Folders and lists that could not be read are added after the file counts and are not part of
  // `total`. UnreadLines names them.
  const auto unreadable = report.unreadable_folders.size();
  if (unreadable > 0) {
    line += "; " + Count(unreadable, "folder", "folders") + " could not be read";
  }
  const auto unreadable_lists = report.unreadable_lists.size();
  if (unreadable_lists > 0) {
    line += "; " + Count(unreadable_lists, "description list", "description lists") +
            " could not be read";
  }
  return line;
}

// What could not be read, each with why; past kNamesShown, a count.
void AddUnreadable(const std::vector<UnreadableFolderNote>& notes, const std::string& kind,
                   std::vector<std::string>& lines) {
  // Twelve notes give ten named lines and then "cannot read 2 more folders"; exactly ten give no
  // closing count. `kind` is used only in that count, so it is passed as a plural.
  for (std::size_t i = 0; i < notes.size() && i < kNamesShown; ++i) {
    lines.push_back("cannot read " + notes[i].path + ": " + notes[i].reason);
  }
  if (notes.size() > kNamesShown) {
    lines.push_back("cannot read " + std::to_string(notes.size() - kNamesShown) + " more " + kind);
  }
}

// Where descriptions came from besides the lists, and which were cut.
void AddDescriptionCounts(const BuildReport& report, std::vector<std::string>& lines) {
  // The parts are gathered first, so that the "descriptions: " line is left out when there are
  // none and the commas fall only between parts.
  std::vector<std::string> parts;
  if (report.archive_descriptions > 0) {
    parts.push_back(Count(report.archive_descriptions, "file described by its archive's",
                          "files described by their archives'") +
                    " FILE_ID.DIZ or DESC.SDI");
  }
  if (report.folder_descriptions > 0) {
    parts.push_back(Count(report.folder_descriptions, "folder described on its heading",
                          "folders described on their headings"));
  }
  if (report.cut_descriptions > 0) {
    // The limits are taken from the layout's own constants, so the message follows when they
    // change.
    parts.push_back(Count(report.cut_descriptions, "description", "descriptions") + " cut at " +
                    std::to_string(kMaxDescriptionLines) + " lines or " +
                    std::to_string(kMaxDescriptionRecords) + " records");
  }
  if (parts.empty()) return;
  std::string line = "descriptions: ";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : ", ") + parts[i];
  lines.push_back(line);
}

}  // namespace

// The archive's line and the line of left-out files are there for every report; the others appear
// only when they have something to tell.
std::vector<std::string> SummaryLines(const BuildReport& report) {
  std::vector<std::string> lines;
  if (report.made_output_dir) {
    lines.push_back("made the output folder " + report.archive.parent_path().string());
  }
  lines.push_back(report.archive.string() + ": " +
                  Count(report.directories, "directory", "directories") + ", " +
                  Count(report.files, "file", "files"));
  lines.push_back(LeftOutLine(report));
  // Either count brings the line, and both are then shown, so one may be zero: "0 names listed
  // twice (the first entry kept), 3 files described but not on the disc".
  if (report.duplicates > 0 || report.described_missing > 0) {
    lines.push_back("description lists: " +
                    Count(report.duplicates, "name listed twice", "names listed twice") +
                    " (the first entry kept), " + Count(report.described_missing, "file", "files") +
                    " described but not on the disc");
  }
  AddDescriptionCounts(report, lines);
  // One line for each missing tool, without the kNamesShown limit, since each names a different
  // package to install.
  for (const auto& tool : report.missing_tools) {
    lines.push_back(tool.format + " archives: " + Count(tool.archives, "archive", "archives") +
                    " listed without descriptions; install the package " + tool.package +
                    " to read them");
  }
  // The same limit as in AddUnreadable, written out because these entries are plain strings with
  // no separate reason. The UTF-8 files below are handled alike.
  const auto& columns = report.list_columns;
  for (std::size_t i = 0; i < columns.size() && i < kNamesShown; ++i) {
    lines.push_back("columns taken off: " + columns[i]);
  }
  if (columns.size() > kNamesShown) {
    lines.push_back("columns taken off: " + std::to_string(columns.size() - kNamesShown) +
                    " more description lists");
  }
  const auto& utf8 = report.utf8_files;
  for (std::size_t i = 0; i < utf8.size() && i < kNamesShown; ++i) {
    lines.push_back("read as UTF-8: " + utf8[i]);
  }
  if (utf8.size() > kNamesShown) {
    lines.push_back("read as UTF-8: " + std::to_string(utf8.size() - kNamesShown) +
                    " more description files");
  }
  return lines;
}

// Empty when everything could be read. kNamesShown applies to each of the four kinds separately,
// so many bad folders do not push the archives out of sight.
std::vector<std::string> UnreadLines(const BuildReport& report) {
  std::vector<std::string> lines;
  AddUnreadable(report.unreadable_folders, "folders", lines);
  AddUnreadable(report.unreadable_lists, "description lists", lines);
  AddUnreadable(report.unreadable_archives, "archives", lines);
  for (std::size_t i = 0; i < report.lists_too_large.size() && i < kNamesShown; ++i) {
    // The shift by 20 turns bytes into whole MiB, rounding down: 4194304 would show as 4.
    lines.push_back("too large to read (over " + std::to_string(kMaxListBytes >> 20) +
                    " MiB), its folder listed without it: " + report.lists_too_large[i]);
  }
  if (report.lists_too_large.size() > kNamesShown) {
    lines.push_back(
        "too large to read: " + std::to_string(report.lists_too_large.size() - kNamesShown) +
        " more description lists");
  }
  return lines;
}

}  // namespace vellum::mkcat

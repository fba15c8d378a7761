#include "mkcat/summary.hpp"

namespace vellum::mkcat {
namespace {

std::string Count(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct ReasonWords {
  LeftOutReason reason;
  const char* one;
  const char* many;
};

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

std::string LeftOutLine(const BuildReport& report) {
  std::size_t total = 0;
  std::string reasons;
  for (const auto& words : kReasonWords) {
    const auto n = report.LeftOut(words.reason);
    if (n == 0) continue;
    total += n;
    reasons += (reasons.empty() ? "" : ", ") + Count(n, words.one, words.many);
  }
  std::string line = Count(report.files_on_disc, "file", "files") + " on the disc in " +
                     Count(report.folders, "folder", "folders") + ": " +
                     std::to_string(report.files) + " listed, " + std::to_string(total) +
                     " left out";
  if (!reasons.empty()) line += " (" + reasons + ")";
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
  for (std::size_t i = 0; i < notes.size() && i < kNamesShown; ++i) {
    lines.push_back("cannot read " + notes[i].path + ": " + notes[i].reason);
  }
  if (notes.size() > kNamesShown) {
    lines.push_back("cannot read " + std::to_string(notes.size() - kNamesShown) + " more " + kind);
  }
}

}  // namespace

std::vector<std::string> SummaryLines(const BuildReport& report) {
  std::vector<std::string> lines{report.archive.string() + ": " +
                                 Count(report.directories, "directory", "directories") + ", " +
                                 Count(report.files, "file", "files")};
  lines.push_back(LeftOutLine(report));
  if (report.duplicates > 0 || report.described_missing > 0) {
    lines.push_back("description lists: " +
                    Count(report.duplicates, "name listed twice", "names listed twice") +
                    " (the first entry kept), " + Count(report.described_missing, "file", "files") +
                    " described but not on the disc");
  }
  AddUnreadable(report.unreadable_folders, "folders", lines);
  AddUnreadable(report.unreadable_lists, "description lists", lines);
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

}  // namespace vellum::mkcat

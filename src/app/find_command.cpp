#include "app/find_command.hpp"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <new>
#include <optional>

#include "catalogue/disc_reader.hpp"
#include "catalogue/index_reader.hpp"
#include "catalogue/listing_record.hpp"
#include "catalogue/listing_search.hpp"
#include "catalogue/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/signals.hpp"
#include "screen/cp437.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker find: ";
constexpr std::int16_t kDiscs[] = {1, 2};

// Ends a search early with the exit status it should give.
struct StopSearch {
  int status;
};

// Blanks and NULs (which show as blanks) at the end are dropped.
std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

void StopIfSignalled() {
  if (const int signal_no = platform::PendingStopSignal(); signal_no != 0) {
    throw StopSearch{128 + signal_no};
  }
}

// After a failed write: a stop signal wins; a reader that has gone away (the
// end of `| head`) ends the run quietly, as SIGPIPE would end another tool.
[[noreturn]] void StopAfterFailedWrite(int error_no, std::ostream& err) {
  StopIfSignalled();
  if (error_no == EPIPE) throw StopSearch{128 + SIGPIPE};
  err << kProgram << "cannot write the results\n";
  throw StopSearch{kFindTrouble};
}

// One search over the discs: the matcher, where results go, and what came
// of it so far.
class Search {
 public:
  Search(const FindOptions& options, const catalogue::EntryMatcher& matcher,
         const FindContext& context)
      : options_(options), matcher_(matcher), context_(context) {}

  void SearchDisc(std::int16_t disc, const std::string& archive_path) {
    const auto catalogue = catalogue::ReadDiscCatalogue(context_.reader, archive_path);
    StopIfSignalled();
    for (const auto& problem : catalogue.problems) {
      context_.err << kProgram << catalogue::ArchiveName(disc) << ": " << problem << "\n";
      trouble_ = true;
    }
    if (!catalogue.has_index) return;
    for (std::int16_t n = 1; n <= catalogue::kIndexLines; ++n) {
      const auto slot = static_cast<std::size_t>(n);
      if (!catalogue.listings[slot]) continue;
      SearchListing(disc, n, catalogue.DirectoryTable[slot], *catalogue.listings[slot]);
    }
  }

  void Trouble() { trouble_ = true; }

  int Finish() {
    if (options_.count_only) Write(std::to_string(matches_) + "\n");
    errno = 0;
    if (!context_.out.flush()) StopAfterFailedWrite(errno, context_.err);
    StopIfSignalled();
    if (trouble_) return kFindTrouble;
    return matches_ > 0 ? kFindMatched : kFindNoMatch;
  }

 private:
  void SearchListing(std::int16_t disc, std::int16_t directory_no, std::string_view name,
                     std::string_view bytes) {
    const auto texts = catalogue::ListingRecordTexts(bytes);
    std::string prefix;
    for (const auto& entry : catalogue::SearchListing(texts, matcher_)) {
      if (options_.files_only && !entry.is_file()) continue;
      ++matches_;
      if (options_.count_only) continue;
      if (prefix.empty()) prefix = LinePrefix(disc, directory_no, name);
      WriteEntry(prefix, texts, entry);
    }
  }

  // "CD-ROM-1 07 Communications: "
  static std::string LinePrefix(std::int16_t disc, std::int16_t directory_no,
                                std::string_view name) {
    return std::string("CD-ROM-") + catalogue::DiscDigit(disc) + " " +
           catalogue::ListingFileName(directory_no).substr(0, 2) + " " +
           screen::Cp437ToUtf8(TrimTrailingBlanks(name)) + ": ";
  }

  static std::string Shown(std::string_view text) {
    const auto record = catalogue::ListingRecord::FromBytes(text);
    return screen::Cp437ToUtf8(TrimTrailingBlanks(catalogue::DisplayForm(record.text())));
  }

  void WriteEntry(const std::string& prefix, const std::vector<std::string_view>& texts,
                  const catalogue::ListingEntry& entry) {
    const auto first = texts[entry.first_record];
    if (options_.files_only) {
      Write(prefix + screen::Cp437ToUtf8(catalogue::FileName(first)) + "\n");
      return;
    }
    std::string lines = prefix + Shown(first) + "\n";
    // Every character of the prefix is one column wide: the CP437 glyphs are.
    const std::string indent(CodePoints(prefix), ' ');
    for (std::size_t i = 1; i < entry.record_count; ++i) {
      lines += indent + Shown(texts[entry.first_record + i]) + "\n";
    }
    Write(lines);
  }

  static std::size_t CodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  }

  void Write(std::string_view text) {
    errno = 0;
    context_.out << text;
    if (!context_.out) StopAfterFailedWrite(errno, context_.err);
  }

  const FindOptions& options_;
  const catalogue::EntryMatcher& matcher_;
  const FindContext& context_;
  std::size_t matches_ = 0;
  bool trouble_ = false;
};

// The archives to search, with their full paths; the missing ones are named.
std::vector<std::pair<std::int16_t, std::string>> ArchivesPresent(const FindOptions& options,
                                                                  const FindContext& context) {
  std::vector<std::pair<std::int16_t, std::string>> present;
  for (const auto disc : kDiscs) {
    if (options.only_disc != 0 && disc != options.only_disc) continue;
    const auto archive = catalogue::ArchiveName(disc);
    if (auto path = platform::FindArchive(context.archive_dir, archive)) {
      present.emplace_back(disc, *path);
    } else {
      context.err << kProgram << archive << " not found\n";
    }
  }
  return present;
}

int RunSearch(const FindOptions& options, const catalogue::EntryMatcher& matcher,
              const FindContext& context) {
  const auto archives = ArchivesPresent(options, context);
  if (archives.empty()) {
    context.err << kProgram << "no catalogue to search: run it in the folder that holds "
                << catalogue::ArchiveName(1) << " and " << catalogue::ArchiveName(2) << "\n";
    return kFindTrouble;
  }
  Search search(options, matcher, context);
  for (const auto& [disc, path] : archives) {
    try {
      search.SearchDisc(disc, path);
    } catch (const platform::FatalError& e) {
      context.err << kProgram << catalogue::ArchiveName(disc) << ": " << e.message() << "\n";
      search.Trouble();
    }
  }
  return search.Finish();
}

// Parses the words after "find"; nullopt for bad usage.
std::optional<FindOptions> ParseArguments(const std::vector<std::string_view>& args) {
  FindOptions options;
  std::optional<std::string_view> text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    if (text) return std::nullopt;  // one TEXT, and nothing after it
    if (arg == "--") {
      if (i + 2 != args.size()) return std::nullopt;
      text = args[++i];
    } else if (arg == "-l" || arg == "--files") {
      options.files_only = true;
    } else if (arg == "-c" || arg == "--count") {
      options.count_only = true;
    } else if (arg == "--disc" && i + 1 < args.size() &&
               (args[i + 1] == "1" || args[i + 1] == "2")) {
      options.only_disc = static_cast<std::int16_t>(args[++i][0] - '0');
    } else if (arg.starts_with('-')) {
      return std::nullopt;
    } else {
      text = arg;
    }
  }
  if (!text) return std::nullopt;
  options.text = std::string(*text);
  return options;
}

}  // namespace

int FindCommand(const FindOptions& options, const FindContext& context) {
  const auto matcher = catalogue::EntryMatcher::FromUtf8(options.text);
  if (!matcher) {
    context.err << kProgram << "the text is not valid UTF-8\n";
    return kFindTrouble;
  }
  try {
    return RunSearch(options, *matcher, context);
  } catch (const StopSearch& stop) {
    return stop.status;
  }
}

int RunFindCommand(const std::vector<std::string_view>& args) {
  const auto options = ParseArguments(args);
  if (!options) {
    std::cerr << "Usage: " << kFindUsage << "\n";
    return kFindTrouble;
  }
  try {
    platform::InstallSignalHandlers();
    platform::UnzipRunner reader;
    return FindCommand(*options, {reader, ".", std::cout, std::cerr});
  } catch (const platform::FatalError& e) {
    std::cerr << kProgram << e.message() << "\n";
    return kFindTrouble;
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << platform::msg::kOutOfMemory << "\n";
    return kFindTrouble;
  }
}

}  // namespace vellum::app

#include "app/find_command.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <new>
#include <optional>

#include "app/catalogue_tool.hpp"
#include "catalogue/disc_reader.hpp"
#include "catalogue/listing_search.hpp"
#include "format/index_reader.hpp"
#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "platform/fatal_error.hpp"
#include "text/cp437.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker find: ";

// Blanks and NULs (which show as blanks) at the end are dropped.
std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// After a failed write: a stop signal wins; a reader that has gone away (the
// end of `| head`) ends the run quietly, as SIGPIPE would end another tool.
[[noreturn]] void StopAfterFailedWrite(int error_no, std::ostream& err) {
  StopIfSignalled();
  if (error_no == EPIPE) throw ToolStop{128 + SIGPIPE};
  err << kProgram << "cannot write the results\n";
  throw ToolStop{kFindTrouble};
}

// The results of one disc, made as its listings come and kept until the
// disc is done: listings may come in any order, and a failed read of the
// archive comes again from the start.
class DiscResults final : public catalogue::DiscVisitor {
 public:
  DiscResults(std::int16_t disc, const FindOptions& options, const catalogue::EntryMatcher& matcher)
      : disc_(disc), options_(options), matcher_(matcher) {}

  void Index(const std::array<std::string, 100>& DirectoryTable) override {
    directory_table_ = DirectoryTable;
  }

  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    const auto texts = catalogue::ListingRecordTexts(bytes);
    const auto slot = static_cast<std::size_t>(directory_no);
    std::string prefix;
    for (const auto& entry : catalogue::SearchListing(texts, matcher_)) {
      if (options_.files_only && !entry.is_file()) continue;
      ++matches_[slot];
      if (options_.count_only) continue;
      if (prefix.empty()) prefix = LinePrefix(directory_no, directory_table_[slot]);
      AppendEntry(prefix, texts, entry, output_[slot]);
    }
  }

  void Restart() override {
    for (auto& part : output_) part.clear();
    matches_.fill(0);
  }

  std::size_t matches() const {
    std::size_t total = 0;
    for (const auto count : matches_) total += count;
    return total;
  }
  // Slot by slot, directory 1 first.
  const std::array<std::string, 100>& output() const { return output_; }

 private:
  // "CD-ROM-1 07 Communications: "
  std::string LinePrefix(std::int16_t directory_no, std::string_view name) const {
    return text::Cp437ToUtf8(format::DirectoryCaption(disc_, directory_no, name)) + ": ";
  }

  static std::string Shown(std::string_view text) {
    const auto record = format::ListingRecord::FromBytes(text);
    return text::Cp437ToUtf8(TrimTrailingBlanks(format::ShownRecord(record.text())));
  }

  static std::size_t CodePoints(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  }

  void AppendEntry(const std::string& prefix, const std::vector<std::string_view>& texts,
                   const catalogue::ListingEntry& entry, std::string& out) const {
    const auto first = texts[entry.first_record];
    if (options_.files_only) {
      out += prefix + text::Cp437ToUtf8(catalogue::FileName(first)) + "\n";
      return;
    }
    out += prefix + Shown(first) + "\n";
    // Every character of the prefix is one column wide: the CP437 glyphs are.
    const std::string indent(CodePoints(prefix), ' ');
    for (std::size_t i = 1; i < entry.record_count; ++i) {
      out += indent + Shown(texts[entry.first_record + i]) + "\n";
    }
  }

  std::int16_t disc_;
  const FindOptions& options_;
  const catalogue::EntryMatcher& matcher_;
  std::array<std::string, 100> directory_table_{};
  std::array<std::string, 100> output_{};
  std::array<std::size_t, 100> matches_{};
};

// One search over the discs: what came of it so far, and where it goes.
class Search {
 public:
  Search(const FindOptions& options, const catalogue::EntryMatcher& matcher,
         const FindContext& context)
      : options_(options), matcher_(matcher), context_(context) {}

  void SearchDisc(std::int16_t disc, const std::string& archive_path) {
    DiscResults results(disc, options_, matcher_);
    const auto problems = catalogue::ReadDiscCatalogue(context_.reader, archive_path, results);
    StopIfSignalled();
    for (const auto& part : results.output()) Write(part);
    matches_ += results.matches();
    for (const auto& problem : problems) {
      context_.err << kProgram << format::ArchiveName(disc) << ": " << problem << "\n";
      trouble_ = true;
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
DiscArchives ArchivesPresent(const FindOptions& options, const FindContext& context) {
  const auto wanted = [&](std::int16_t disc) {
    return options.only_disc == 0 || disc == options.only_disc;
  };
  return app::ArchivesPresent(context.archive_dir, wanted, kProgram, context.err);
}

int RunSearch(const FindOptions& options, const catalogue::EntryMatcher& matcher,
              const FindContext& context) {
  const auto archives = ArchivesPresent(options, context);
  if (archives.empty()) {
    context.err << kProgram << "no catalogue to search: run it in the folder that holds "
                << format::ArchiveName(1) << " and " << format::ArchiveName(2) << "\n";
    return kFindTrouble;
  }
  Search search(options, matcher, context);
  for (const auto& [disc, path] : archives) {
    try {
      search.SearchDisc(disc, path);
    } catch (const platform::FatalError& e) {
      context.err << kProgram << format::ArchiveName(disc) << ": " << e.message() << "\n";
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
    } else if (arg == "--disc" || arg.starts_with("--disc=")) {
      const auto disc = arg == "--disc" ? (i + 1 < args.size() ? args[++i] : "")
                                        : arg.substr(std::string_view("--disc=").size());
      if (disc != "1" && disc != "2") return std::nullopt;
      options.only_disc = static_cast<std::int16_t>(disc[0] - '0');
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
  } catch (const ToolStop& stop) {
    return stop.status;
  }
}

int RunFindCommand(const std::vector<std::string_view>& args) {
  const auto options = ParseArguments(args);
  if (!options) {
    std::cerr << "Usage: " << kFindUsage << "\n";
    return kFindTrouble;
  }
  return RunCatalogueTool(kProgram, [&](platform::UnzipRunner& reader) {
    return FindCommand(*options, {reader, ".", std::cout, std::cerr});
  });
}

}  // namespace vellum::app

#include "app/find_command.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/catalogue_tool.hpp"
#include "app/find_printers.hpp"
#include "app/find_search.hpp"
#include "app/ordered_work.hpp"
#include "catalogue/disc_reader.hpp"
#include "catalogue/listing_search.hpp"
#include "format/index_reader.hpp"
#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/locale_charset.hpp"
#include "platform/memory_use.hpp"
#include "platform/settings.hpp"
#include "platform/signals.hpp"

namespace vellum::app {
namespace {

constexpr std::string_view kProgram = "vellumtracker find: ";

// After a failed write: a stop signal wins; a reader that has gone away (the
// end of `| head`) ends the run quietly, as SIGPIPE would end another tool.
[[noreturn]] void StopAfterFailedWrite(int error_no, std::ostream& err) {
  StopIfSignalled();
  if (error_no == EPIPE) throw ToolStop{128 + SIGPIPE};
  err << kProgram << "cannot write the results\n";
  throw ToolStop{kFindTrouble};
}

// What is made of a listing's hits: -l leaves out those that name no file;
// what is left is counted, and printed unless only the count is asked for.
class ListingOutput final : public HitSink {
 public:
  ListingOutput(bool files_only, const HitPrinter* printer, std::string& text)
      : files_only_(files_only), printer_(printer), text_(text) {}

  void Take(const FindHit& hit) override {
    if (files_only_ && hit.file_name.empty()) return;
    ++matches_;
    if (printer_) printer_->Print(hit, text_);
  }

  bool WantsMatches() const override { return printer_ && printer_->PrintsMatches(); }
  std::size_t matches() const { return matches_; }
  // Drops what was made so far.
  void Restart() {
    text_.clear();
    matches_ = 0;
  }

 private:
  bool files_only_;
  const HitPrinter* printer_;
  std::string& text_;
  std::size_t matches_ = 0;
};

// Thrown from a listing's search when the run has ended without it.
struct Abandoned {};

// A listing's bytes as they are read, searched in runs of whole entries.
class ListingBytes final : public catalogue::DiscListings::ListingBytes {
 public:
  ListingBytes(catalogue::ListingRuns& runs, ListingOutput& output,
               const std::atomic<bool>& stopping)
      : runs_(runs), output_(output), stopping_(stopping) {}
  void Take(std::string_view bytes) override {
    if (stopping_) throw Abandoned{};
    taken_ += bytes.size();
    runs_.Take(bytes);
  }
  void Restart() override {
    taken_ = 0;
    runs_.Restart();
    output_.Restart();
  }
  std::uint64_t taken() const { return taken_; }

 private:
  catalogue::ListingRuns& runs_;
  ListingOutput& output_;
  const std::atomic<bool>& stopping_;
  std::uint64_t taken_ = 0;
};

// What one listing's search made, until it is written.
struct ListingResult {
  std::string text;  // the printed hits
  std::size_t matches = 0;
  std::optional<std::string> problem;  // "05.CDR: ...", when it could not be read
  std::size_t archive_order = 0;
};

// One disc: its catalogue opened (the index read), and what could not be
// read of it, named once its last listing has been written.
struct Disc {
  std::int16_t number = 0;
  std::unique_ptr<catalogue::DiscListings> listings;  // null when it could not be opened
  std::vector<std::string> open_problems;
  std::vector<std::pair<std::size_t, std::string>> problems;  // by archive order

  bool searchable() const { return listings && listings->has_index(); }
};

// A FatalError of the reader (unzip cannot be started) is that disc's problem.
void Open(Disc& disc, const std::string& archive_path, platform::ArchiveReader& reader) {
  try {
    disc.listings = std::make_unique<catalogue::DiscListings>(reader, archive_path);
    disc.open_problems = disc.listings->problems();
    disc.problems = disc.listings->member_problems();
  } catch (const platform::FatalError& e) {
    disc.open_problems = {e.message()};
  }
}

// Every disc opened at once, each in a thread of its own but the first.
std::vector<Disc> OpenAll(const DiscArchives& archives, platform::ArchiveReader& reader) {
  std::vector<Disc> discs(archives.size());
  {
    std::vector<std::jthread> others;
    for (std::size_t i = 1; i < archives.size(); ++i) {
      discs[i].number = archives[i].first;
      others.emplace_back(
          [&disc = discs[i], &path = archives[i].second, &reader] { Open(disc, path, reader); });
    }
    discs.front().number = archives.front().first;
    Open(discs.front(), archives.front().second, reader);
  }
  return discs;
}

std::unique_ptr<HitPrinter> PrinterFor(const FindOptions& options, const text::Charset& charset) {
  if (options.count_only) return nullptr;
  if (options.json) return MakeJsonPrinter(charset);
  if (options.files_only) return MakeFileNamePrinter(charset);
  return MakeEntryPrinter(charset);
}

// The archives to search, with their full paths; the missing ones are named.
DiscArchives ArchivesPresent(const FindOptions& options, const FindContext& context) {
  const auto wanted = [&](std::int16_t disc) {
    return options.only_disc == 0 || disc == options.only_disc;
  };
  return app::ArchivesPresent(context.archive_dir, wanted, kProgram, context.err);
}

class Writer {
 public:
  explicit Writer(const FindContext& context) : context_(context) {}

  void Write(std::string_view text) {
    errno = 0;
    context_.out << text;
    if (!context_.out) StopAfterFailedWrite(errno, context_.err);
  }

  void Flush() {
    errno = 0;
    if (!context_.out.flush()) StopAfterFailedWrite(errno, context_.err);
  }

 private:
  const FindContext& context_;
};

// What the listings being searched and the results waiting to be written
// may hold at once.
constexpr std::uint64_t kSearchBudgetBytes = 7 * 1024 * 1024 + 512 * 1024;
// What a listing's search holds besides its output: the reader's buffers
// and the run's record texts. (Each worker keeps its room for a run.)
constexpr std::uint64_t kJobBytes = 256 * 1024;

// How much output a listing's bytes make, as seen so far, for planning
// what the next listing's search will hold until it is written. Until a
// listing is done its output is taken to be as large as itself.
class OutputRatio {
 public:
  void Add(std::uint64_t listing_bytes, std::uint64_t output_bytes) {
    listing_bytes_ += listing_bytes;
    output_bytes_ += output_bytes;
  }
  std::uint64_t Output(std::uint64_t listing_bytes) const {
    const std::uint64_t seen = listing_bytes_;
    return seen == 0 ? listing_bytes : listing_bytes * output_bytes_ / seen;
  }
  std::uint64_t Estimate(std::uint64_t listing_bytes) const {
    return kJobBytes + Output(listing_bytes);
  }

 private:
  std::atomic<std::uint64_t> listing_bytes_ = 0;
  std::atomic<std::uint64_t> output_bytes_ = 0;
};

constexpr auto kListings = static_cast<std::size_t>(format::kIndexLines);

// As many workers as there are cores, but for a small catalogue, where
// starting them would cost more than they save: one for each MB.
std::size_t WorkersFor(const std::vector<Disc>& discs) {
  constexpr std::uint64_t kBytesPerWorker = 1024 * 1024;
  std::uint64_t bytes = 0;
  for (const auto& disc : discs) {
    if (!disc.searchable()) continue;
    for (std::size_t n = 1; n <= kListings; ++n) {
      bytes += disc.listings->ListedSize(static_cast<std::int16_t>(n));
    }
  }
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(static_cast<std::size_t>(bytes / kBytesPerWorker), 1, cores);
}

// A listing's bytes read whole, for a listing whose hits go out as they
// are found: only bytes whose CRC-32 holds may make output, so they are all
// read and checked before the search.
class WholeListing final : public catalogue::DiscListings::ListingBytes {
 public:
  explicit WholeListing(std::uint64_t listed_bytes) {
    bytes_.reserve(static_cast<std::size_t>(std::min(listed_bytes, kMostRoomAtOnce)));
  }
  void Take(std::string_view bytes) override { bytes_.append(bytes); }
  void Restart() override { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  // Sizes can lie: no more room than the largest listing is made at once.
  static constexpr auto kMostRoomAtOnce = static_cast<std::uint64_t>(format::kOverflowingLength);
  std::string bytes_;
};

// One listing's search, on any worker.
struct ListingSearch {
  const FindOptions& options;
  const HitPrinter* printer;
  const catalogue::EntryMatcher& matcher;
  OutputRatio& ratio;
  const std::atomic<bool>& stopping;
  // What each worker keeps from listing to listing: room for a run of
  // records, which the C library would otherwise map and unmap each time.
  std::vector<std::string> held;

  using WriteNow = std::function<void(std::string_view)>;

  // The listing's hits and matches, or why it could not be read. With
  // `write_now`, the listing is read whole and checked first, and its hits
  // go to `write_now` run by run instead.
  ListingResult Search(Disc& disc, std::int16_t directory_no, std::size_t worker,
                       const WriteNow& write_now) {
    ListingResult result;
    try {
      // Room for what the listing will likely print, so that the text
      // seldom grows by doubling (which the budget would have to count).
      const auto listed = disc.listings->ListedSize(directory_no);
      if (printer && !write_now) {
        result.text.reserve(static_cast<std::size_t>(ratio.Output(listed) * 9 / 8));
      }
      ListingOutput output(options.files_only, printer, result.text);
      std::uint64_t written = 0;  // of the output, already
      const auto& names = disc.listings->file_names();
      const auto named = names.NamedRecords(directory_no);
      const ListingPlace place{
          disc.number, directory_no,
          disc.listings->directory_table()[static_cast<std::size_t>(directory_no)], names, named};
      catalogue::ListingRuns runs(
          [&](std::span<const std::string_view> texts, std::size_t records_before) {
            SearchRecords(place, texts, records_before, matcher, output);
            if (write_now && !result.text.empty()) {
              write_now(result.text);
              written += result.text.size();
              result.text.clear();
            }
          },
          held[worker]);
      ListingBytes streamed(runs, output, stopping);
      WholeListing whole(write_now ? listed : 0);
      catalogue::DiscListings::ListingBytes& bytes =
          write_now ? static_cast<catalogue::DiscListings::ListingBytes&>(whole) : streamed;
      const auto scanned = disc.listings->Scan(directory_no, bytes);
      result.archive_order = scanned.archive_order;
      if (scanned.problem) {
        result.problem = scanned.problem;
        result.text.clear();
        result.matches = 0;
        return result;
      }
      const std::string_view read = whole.bytes();
      for (std::size_t at = 0; at < read.size(); at += catalogue::ListingRuns::kPieceBytes) {
        streamed.Take(read.substr(at, catalogue::ListingRuns::kPieceBytes));
      }
      runs.Finish();
      result.matches = output.matches();
      ratio.Add(streamed.taken(), written + result.text.size());
    } catch (const platform::FatalError& e) {
      result.problem = e.message();
      result.text.clear();
      result.matches = 0;
    }
    return result;
  }
};

// The discs' listings, disc by disc and directory 1 first, searched on all
// cores and written in that order as each is done (so the output is the
// one a search of one disc after the other gives). Each disc's problems
// follow its last listing's hits. Returns the matches and whether any part
// could not be read.
struct SearchTotals {
  std::size_t matches = 0;
  bool trouble = false;
};

SearchTotals SearchInOrder(const FindOptions& options, const catalogue::EntryMatcher& matcher,
                           const FindContext& context, std::vector<Disc>& discs) {
  const auto printer = PrinterFor(options, context.charset);
  OutputRatio ratio;
  const auto job_of = [&](std::size_t job) -> std::pair<Disc&, std::int16_t> {
    return {discs[job / kListings], static_cast<std::int16_t>(job % kListings + 1)};
  };
  Writer writer(context);
  SearchTotals totals;
  std::atomic<bool> stopping = false;
  OrderedWork<ListingResult> work;
  work.stopping = &stopping;
  work.jobs = discs.size() * kListings;
  work.threads = WorkersFor(discs);
  work.budget_bytes = kSearchBudgetBytes;
  work.cost = [&](std::size_t job) -> std::uint64_t {
    const auto [disc, directory_no] = job_of(job);
    if (!disc.searchable()) return 0;
    const auto listed = disc.listings->ListedSize(directory_no);
    // The first listing is held whole while it is checked.
    return ratio.Estimate(listed) + (job == 0 ? listed : 0);
  };
  ListingSearch search{options, printer.get(), matcher,
                       ratio,   stopping,      std::vector<std::string>(work.threads)};
  work.work = [&](std::size_t job, std::size_t worker) {
    const auto [disc, directory_no] = job_of(job);
    if (!disc.searchable() || platform::PendingStopSignal() != 0) return ListingResult{};
    // The first listing's hits go out as they are found (it is searched on
    // the caller's thread, and nothing comes before it).
    ListingSearch::WriteNow write_now;
    if (job == 0 && printer) {
      write_now = [&writer](std::string_view text) {
        writer.Write(text);
        writer.Flush();
      };
    }
    return search.Search(disc, directory_no, worker, write_now);
  };
  work.held = [](const ListingResult& result) -> std::uint64_t { return result.text.capacity(); };
  work.take = [&](std::size_t job, ListingResult& result) {
    StopIfSignalled();
    auto [disc, directory_no] = job_of(job);
    if (!result.text.empty()) {
      writer.Write(result.text);
      writer.Flush();
    }
    totals.matches += result.matches;
    if (result.problem) disc.problems.emplace_back(result.archive_order, *result.problem);
    if (directory_no != format::kIndexLines) return;
    std::stable_sort(disc.problems.begin(), disc.problems.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto archive = format::ArchiveName(disc.number);
    for (const auto& problem : disc.open_problems) {
      context.err << kProgram << archive << ": " << problem << "\n";
    }
    for (const auto& [order, problem] : disc.problems) {
      context.err << kProgram << archive << ": " << problem << "\n";
    }
    totals.trouble = totals.trouble || !disc.open_problems.empty() || !disc.problems.empty();
  };
  work.while_waiting = StopIfSignalled;
  work.Run();
  return totals;
}

int RunSearch(const FindOptions& options, const catalogue::EntryMatcher& matcher,
              const FindContext& context) {
  const auto archives = ArchivesPresent(options, context);
  if (archives.empty()) return kFindTrouble;  // named by ArchivesPresent
  auto discs = OpenAll(archives, context.reader);
  StopIfSignalled();
  const auto totals = SearchInOrder(options, matcher, context, discs);
  Writer writer(context);
  if (options.count_only) writer.Write(std::to_string(totals.matches) + "\n");
  writer.Flush();
  StopIfSignalled();
  if (totals.trouble) return kFindTrouble;
  return totals.matches > 0 ? kFindMatched : kFindNoMatch;
}

// --disc's value: 1 or 2.
std::optional<std::int16_t> ParseDisc(std::string_view value) {
  if (value != "1" && value != "2") return std::nullopt;
  return static_cast<std::int16_t>(value[0] - '0');
}

// --charset's value: cp437, utf-8 or locale (any name of each).
std::optional<text::CharsetName> ParseOutputCharset(std::string_view value) {
  const auto name = text::ParseCharsetName(value);
  if (name == text::CharsetName::kAuto) return std::nullopt;
  return name;
}

// "--name VALUE" or "--name=VALUE": the value (empty when missing), or
// nullopt when `args[i]` is not this option.
std::optional<std::string_view> OptionValue(const std::vector<std::string_view>& args,
                                            std::size_t& i, std::string_view name) {
  const auto arg = args[i];
  if (arg == name) return i + 1 < args.size() ? args[++i] : std::string_view();
  if (arg.starts_with(name) && arg.substr(name.size()).starts_with('=')) {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

// Parses the words after "find"; nullopt for bad usage. Options may come
// before or after TEXT, as grep takes them; every word after "--" is TEXT.
std::optional<FindOptions> ParseArguments(const std::vector<std::string_view>& args) {
  FindOptions options;
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    if (arg == "--") {
      texts.insert(texts.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (arg == "-l" || arg == "--files") {
      options.files_only = true;
    } else if (arg == "-c" || arg == "--count") {
      options.count_only = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (const auto disc = OptionValue(args, i, "--disc")) {
      const auto number = ParseDisc(*disc);
      if (!number) return std::nullopt;
      options.only_disc = *number;
    } else if (const auto charset = OptionValue(args, i, "--charset")) {
      options.charset = ParseOutputCharset(*charset);
      if (!options.charset) return std::nullopt;
    } else if (arg.starts_with('-')) {
      return std::nullopt;
    } else {
      texts.push_back(arg);
    }
  }
  if (texts.size() != 1) return std::nullopt;  // one TEXT
  options.text = std::string(texts.front());
  return options;
}

// --charset, else the terminal's setting, else the locale.
text::CharsetName OutputCharsetName(const FindOptions& options) {
  if (options.charset) return *options.charset;
  const auto setting = platform::Setting(platform::kTerminalCharsetVariable);
  if (!setting || setting->empty()) return text::CharsetName::kLocale;
  return ParseOutputCharset(*setting).value_or(text::CharsetName::kLocale);
}

}  // namespace

int FindCommand(const FindOptions& options, const FindContext& context) {
  const auto matcher =
      catalogue::EntryMatcher::FromUtf8(text::CharsetTextToUtf8(options.text, context.charset));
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

int RunFindCommand(const std::vector<std::string_view>& args, const std::string& catalogue_dir) {
  const auto options = ParseArguments(args);
  if (!options) {
    std::cerr << "Usage: " << kFindUsage << "\n";
    return kFindTrouble;
  }
  const auto charset = platform::ChooseCharset(OutputCharsetName(*options));
  platform::TuneMemoryForWorkers();
  return RunCatalogueTool(kProgram, [&](platform::UnzipRunner& reader) {
    return FindCommand(*options, {reader, catalogue_dir, std::cout, std::cerr, charset});
  });
}

}  // namespace vellum::app

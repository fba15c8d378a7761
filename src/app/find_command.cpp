#include "app/find_command.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/catalogue_tool.hpp"
#include "app/find_printers.hpp"
#include "app/find_search.hpp"
#include "catalogue/listing_search.hpp"
#include "format/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/locale_charset.hpp"
#include "platform/settings.hpp"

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

// What is made of a disc's hits: -l leaves out those that name no file;
// what is left is counted, and printed unless only the count is asked for.
// Kept directory by directory until the disc is done, since listings come
// in any order.
class DiscOutput final : public HitSink {
 public:
  DiscOutput(const FindOptions& options, const HitPrinter* printer)
      : files_only_(options.files_only), printer_(printer) {}

  void Take(const FindHit& hit) override {
    if (files_only_ && hit.file_name.empty()) return;
    ++matches_;
    if (printer_) printer_->Print(hit, output_[static_cast<std::size_t>(hit.directory_no)]);
  }

  bool WantsMatches() const override { return printer_ && printer_->PrintsMatches(); }

  std::size_t matches() const { return matches_; }
  // Slot by slot, directory 1 first.
  const std::array<std::string, 100>& output() const { return output_; }

 private:
  bool files_only_;
  const HitPrinter* printer_;
  std::array<std::string, 100> output_{};
  std::size_t matches_ = 0;
};

// One disc's search, and all that came of it.
struct DiscRun {
  std::int16_t disc;
  std::string archive_path;
  DiscOutput output;
  std::vector<std::string> problems;  // "ROM1.DTA: ..." lines
  std::exception_ptr failure;         // anything but a FatalError, for the caller

  void Search(platform::ArchiveReader& reader, const catalogue::EntryMatcher& matcher) {
    const auto archive = format::ArchiveName(disc);
    try {
      for (const auto& problem : SearchDisc(reader, disc, archive_path, matcher, output)) {
        problems.push_back(archive + ": " + problem);
      }
    } catch (const platform::FatalError& e) {
      problems.push_back(archive + ": " + e.message());
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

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

// Every disc searched at once, each in a thread of its own but the first,
// so that the search takes about as long as its slowest disc. Nothing is
// written while they run: the output is the same as one disc after the
// other would give.
void SearchAll(std::vector<std::unique_ptr<DiscRun>>& runs, platform::ArchiveReader& reader,
               const catalogue::EntryMatcher& matcher) {
  std::vector<std::jthread> others;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    others.emplace_back([&run = *runs[i], &reader, &matcher] { run.Search(reader, matcher); });
  }
  if (!runs.empty()) runs.front()->Search(reader, matcher);
  others.clear();  // joins them
  for (const auto& run : runs) {
    if (run->failure) std::rethrow_exception(run->failure);
  }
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

int RunSearch(const FindOptions& options, const catalogue::EntryMatcher& matcher,
              const FindContext& context) {
  const auto archives = ArchivesPresent(options, context);
  if (archives.empty()) return kFindTrouble;  // named by ArchivesPresent
  const auto printer = PrinterFor(options, context.charset);
  std::vector<std::unique_ptr<DiscRun>> runs;
  for (const auto& [disc, path] : archives) {
    runs.push_back(
        std::make_unique<DiscRun>(DiscRun{disc, path, DiscOutput(options, printer.get()), {}, {}}));
  }
  SearchAll(runs, context.reader, matcher);
  StopIfSignalled();

  Writer writer(context);
  std::size_t matches = 0;
  bool trouble = false;
  for (const auto& run : runs) {
    for (const auto& part : run->output.output()) writer.Write(part);
    matches += run->output.matches();
    for (const auto& problem : run->problems) context.err << kProgram << problem << "\n";
    trouble = trouble || !run->problems.empty();
  }
  if (options.count_only) writer.Write(std::to_string(matches) + "\n");
  writer.Flush();
  StopIfSignalled();
  if (trouble) return kFindTrouble;
  return matches > 0 ? kFindMatched : kFindNoMatch;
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
      text = arg;
    }
  }
  if (!text) return std::nullopt;
  options.text = std::string(*text);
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
  return RunCatalogueTool(kProgram, [&](platform::UnzipRunner& reader) {
    return FindCommand(*options, {reader, catalogue_dir, std::cout, std::cerr, charset});
  });
}

}  // namespace vellum::app

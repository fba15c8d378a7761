#include "app/find_command.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "catalogue/catalogue.hpp"
#include "catalogue/index_reader.hpp"
#include "catalogue/listing_record.hpp"
#include "catalogue/member_names.hpp"
#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"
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

// Case folding over CP437: ASCII capitals and the accented capitals that have
// a small letter beside them fold to it. NUL folds to a blank, which is how
// it shows, so a search matches what the user sees.
constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> fold{};
  for (std::size_t b = 0; b < fold.size(); ++b) fold[b] = static_cast<std::uint8_t>(b);
  for (std::size_t b = 'A'; b <= 'Z'; ++b) fold[b] = static_cast<std::uint8_t>(b - 'A' + 'a');
  constexpr std::uint8_t kCapitalAndSmall[][2] = {
      {0x80, 0x87},  // Ç ç
      {0x9A, 0x81},  // Ü ü
      {0x90, 0x82},  // É é
      {0x8E, 0x84},  // Ä ä
      {0x8F, 0x86},  // Å å
      {0x92, 0x91},  // Æ æ
      {0x99, 0x94},  // Ö ö
      {0xA5, 0xA4},  // Ñ ñ
  };
  for (const auto& pair : kCapitalAndSmall) fold[pair[0]] = pair[1];
  fold[0] = ' ';
  return fold;
}
constexpr auto kFold = MakeFoldTable();

// The display form is the text without its columns 22 and 31 (counted from
// 0): three runs, ending at those columns and at the end of the text.
constexpr std::size_t kShownRunEnds[] = {22, 31, catalogue::kTextSize};

char Fold(char c) { return static_cast<char>(kFold[static_cast<std::uint8_t>(c)]); }

// The code point at the front of `text`, taken off it; nullopt when the
// front is not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<char32_t> TakeCodePoint(std::string_view& text) {
  const auto lead = static_cast<std::uint8_t>(text.front());
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x06 ? 2
                             : (lead >> 4) == 0x0E ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || text.size() < length) return std::nullopt;
  char32_t code_point = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < kShortest[length] || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return std::nullopt;
  }
  text.remove_prefix(length);
  return code_point;
}

// The search text in CP437, folded. `matchable` is false when a character
// has no CP437 byte: no listing line can hold it.
struct Needle {
  std::string folded;
  bool matchable = true;
};

std::optional<Needle> NeedleFromUtf8(std::string_view text) {
  Needle needle;
  while (!text.empty()) {
    const auto code_point = TakeCodePoint(text);
    if (!code_point) return std::nullopt;
    const auto byte = screen::UnicodeToCp437(*code_point);
    if (byte) {
      needle.folded += Fold(static_cast<char>(*byte));
    } else {
      needle.matchable = false;
    }
  }
  return needle;
}

// Whether the display form of `text` (a record's 80 bytes, or fewer for a
// short last record, whose missing bytes read as NULs and so fold to blanks)
// holds the needle. The display form is folded straight into a buffer: this
// runs for every line of the catalogue, and most lines do not match.
bool ShownTextContains(std::string_view text, const std::string& folded_needle) {
  std::array<char, catalogue::kDisplayWidth> folded;
  folded.fill(' ');
  auto to = folded.begin();
  std::size_t from = 0;
  for (const std::size_t end : kShownRunEnds) {
    for (; from < end && from < text.size(); ++from) *to++ = Fold(text[from]);
    ++from;  // past the column that is not shown
  }
  const std::string_view shown(folded.data(), folded.size());
  return shown.find(folded_needle) != std::string_view::npos;
}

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

void Write(const FindContext& context, std::string_view text) {
  errno = 0;
  context.out << text;
  if (!context.out) StopAfterFailedWrite(errno, context.err);
}

std::vector<std::string> CatalogueMembers() {
  std::vector<std::string> members{std::string(catalogue::kIndexMember)};
  for (std::int16_t n = 1; n <= catalogue::kIndexLines; ++n) {
    members.push_back(catalogue::ListingFileName(n));
  }
  return members;
}

// Deletes whatever came out of one archive when a disc's search ends, also
// on the way out after a failure, so that nothing of one disc is ever taken
// for the other's and the scratch directory is left empty.
class UnpackedMembers {
 public:
  UnpackedMembers(const platform::ScratchDir& scratch, std::vector<std::string> names)
      : scratch_(scratch), names_(std::move(names)) {}
  ~UnpackedMembers() {
    for (const auto& name : names_) {
      try {
        platform::RemoveFile(scratch_.fd(), name);
      } catch (const platform::FatalError&) {
        // Not unpacked ("File not found"), or left for the scratch
        // directory's own removal at the end.
      }
    }
  }
  UnpackedMembers(const UnpackedMembers&) = delete;
  UnpackedMembers& operator=(const UnpackedMembers&) = delete;

  const std::vector<std::string>& names() const { return names_; }

 private:
  const platform::ScratchDir& scratch_;
  std::vector<std::string> names_;
};

// "CD-ROM-1 07 Communications: "
std::string LinePrefix(std::int16_t disc, std::int16_t directory_no, std::string_view name) {
  return std::string("CD-ROM-") + catalogue::DiscDigit(disc) + " " +
         catalogue::ListingFileName(directory_no).substr(0, 2) + " " +
         screen::Cp437ToUtf8(TrimTrailingBlanks(name)) + ": ";
}

// Reads one unpacked listing record by record, as the viewer counts and pads
// them, and writes the lines that match. Returns whether any matched.
bool SearchListing(std::int16_t disc, std::int16_t directory_no, std::string_view name,
                   const std::string& folded_needle, const FindContext& context) {
  const auto file_name = catalogue::ListingFileName(directory_no);
  const auto bytes = platform::ReadWholeFile(context.scratch.fd(), file_name);
  if (!bytes) return false;  // not in the archive: an empty listing

  const std::string_view all(*bytes);
  const std::int16_t count = catalogue::RecordCount(all.size());
  std::string prefix;
  bool matched = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const auto text =
        all.substr(std::min(all.size(), i * catalogue::kRecordSize), catalogue::kTextSize);
    if (!ShownTextContains(text, folded_needle)) continue;
    const auto shown = catalogue::DisplayForm(catalogue::ListingRecord::FromBytes(text).text());
    if (prefix.empty()) prefix = LinePrefix(disc, directory_no, name);
    Write(context, prefix + screen::Cp437ToUtf8(TrimTrailingBlanks(shown)) + "\n");
    matched = true;
  }
  return matched;
}

// Unpacks the whole catalogue of `disc` in one run of unzip, loads its index
// and searches its 99 listings in order. Returns whether any line matched.
bool SearchDisc(std::int16_t disc, const std::string& folded_needle, const FindContext& context) {
  const auto archive = catalogue::ArchiveName(disc);
  const UnpackedMembers unpacked(context.scratch, CatalogueMembers());
  context.unzipper.UnzipMembers(context.archive_dir, archive, unpacked.names(), context.scratch);
  StopIfSignalled();
  if (!platform::FindEntryIgnoringCase(context.scratch.fd(), catalogue::kIndexFileName)) {
    context.err << kProgram << archive << ": cannot unpack " << catalogue::kIndexMember
                << " (is unzip installed?)\n";
    throw StopSearch{kFindTrouble};
  }
  catalogue::Catalogue store(
      context.scratch, context.unzipper, [] {}, context.archive_dir);
  std::array<std::string, 100> directory_table;
  store.LoadDirectoryTable(directory_table);

  bool matched = false;
  for (std::int16_t n = 1; n <= catalogue::kIndexLines; ++n) {
    StopIfSignalled();
    matched |= SearchListing(disc, n, directory_table[static_cast<std::size_t>(n)], folded_needle,
                             context);
  }
  return matched;
}

// The discs whose archive is there; the others are named on `err`.
std::vector<std::int16_t> DiscsPresent(const FindContext& context) {
  std::vector<std::int16_t> present;
  for (const auto disc : kDiscs) {
    const auto archive = catalogue::ArchiveName(disc);
    if (platform::FindArchive(context.archive_dir, archive)) {
      present.push_back(disc);
    } else {
      context.err << kProgram << archive << " not found\n";
    }
  }
  return present;
}

int Search(const Needle& needle, const FindContext& context) {
  const auto discs = DiscsPresent(context);
  if (discs.empty()) {
    context.err << kProgram << "no catalogue to search: run it in the folder that holds "
                << catalogue::ArchiveName(1) << " and " << catalogue::ArchiveName(2) << "\n";
    return kFindTrouble;
  }
  bool matched = false;
  for (const auto disc : discs) {
    try {
      if (needle.matchable) matched |= SearchDisc(disc, needle.folded, context);
    } catch (const platform::FatalError& e) {
      context.err << kProgram << catalogue::ArchiveName(disc) << ": " << e.message() << "\n";
      return kFindTrouble;
    }
  }
  errno = 0;
  if (!context.out.flush()) StopAfterFailedWrite(errno, context.err);
  StopIfSignalled();
  return matched ? kFindMatched : kFindNoMatch;
}

// The search text: the one word after "find", or the word after "--" (for a
// text that starts with "-").
std::optional<std::string_view> TextArgument(const std::vector<std::string_view>& args) {
  if (args.size() == 2 && args[0] == "--") return args[1];
  if (args.size() == 1 && !args[0].starts_with('-')) return args[0];
  return std::nullopt;
}

}  // namespace

int FindCommand(std::string_view text, const FindContext& context) {
  const auto needle = NeedleFromUtf8(text);
  if (!needle) {
    context.err << kProgram << "the text is not valid UTF-8\n";
    return kFindTrouble;
  }
  try {
    return Search(*needle, context);
  } catch (const StopSearch& stop) {
    return stop.status;
  }
}

int RunFindCommand(const std::vector<std::string_view>& args) {
  const auto text = TextArgument(args);
  if (!text) {
    std::cerr << "Usage: " << kFindUsage << "\n";
    return kFindTrouble;
  }
  try {
    platform::InstallSignalHandlers();
    platform::ScratchDir scratch;
    platform::UnzipRunner unzipper;
    return FindCommand(*text, {scratch, unzipper, ".", std::cout, std::cerr});
  } catch (const platform::FatalError& e) {
    std::cerr << kProgram << e.message() << "\n";
    return kFindTrouble;
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << platform::msg::kOutOfMemory << "\n";
    return kFindTrouble;
  }
}

}  // namespace vellum::app

// Searching a listing as a user reads it: by entries. A listing holds one
// entry per file: the file's first record (name from column 1, size, date,
// description) and the continuation records under it, whose name, size and
// date columns are blank. Every other record is an entry of its own: a
// heading (such as the catalogue builder's rules of box-drawing characters),
// a rule, a banner, a blank line, or a continuation with no file above it.
// A heading takes the continuations under it too: they describe its folder.
//
// A search text matches an entry when it occurs, letter case aside, in the
// entry's shown text: the display form of each record (NULs shown as blanks),
// without trailing blanks, a continuation also without its leading blanks,
// joined by one blank. So a phrase is found wherever the listing broke its
// line. Pure functions over record texts; the caller reads the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/listing_record.hpp"

namespace vellum::catalogue {

// Record columns (counted from 1) that a continuation leaves blank: the
// name, size and date columns, with the separator in column 23.
inline constexpr std::size_t kEntryHeadColumns = format::kEntryHeadColumns;
// The columns a file name may take, from column 1, before that separator.
inline constexpr std::size_t kFileNameColumns = format::kFileNameColumns;

enum class EntryKind {
  kFile,   // a file's first record and its continuations
  kOther,  // one record that is not a file's: heading, rule, banner, blank
};

struct ListingEntry {
  std::size_t first_record = 0;  // index (from 0) into the listing's records
  std::size_t record_count = 1;  // the first record and its continuations
  EntryKind kind = EntryKind::kOther;

  bool is_file() const { return kind == EntryKind::kFile; }
  bool operator==(const ListingEntry&) const = default;
};

// The texts of a listing file's records, viewed in `file_bytes` (which must
// outlive them), as the viewer counts them: RecordCount records of 82 bytes;
// a short last record is shorter, its missing bytes reading as NULs. Throws
// FatalError("Overflow") as RecordCount does.
std::vector<std::string_view> ListingRecordTexts(std::string_view file_bytes);

// A listing file taken in pieces as it is read, handed on in runs of whole
// entries (a run ends before a record that starts an entry): each run's
// record texts, as ListingRecordTexts gives the same records of the whole
// file, so that searching the runs finds what searching the file finds,
// while no more than a run or so is held.
class ListingRuns {
 public:
  // A run's record texts, and how many of the file's records came before.
  using Run = std::function<void(std::span<const std::string_view> record_texts,
                                 std::size_t records_before)>;
  static constexpr std::size_t kRunBytes = 128 * 1024;
  // The pieces a reader hands over at a time, for the room kept.
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  // `held` keeps what waits to be handed on (its room is kept, so a caller
  // that reads many listings gives each the same).
  ListingRuns(Run run, std::string& held, std::size_t run_bytes = kRunBytes)
      : run_(std::move(run)), run_bytes_(run_bytes), held_(held) {
    held_.clear();
    held_.reserve(run_bytes_ + kPieceBytes);
  }

  void Take(std::string_view bytes);
  // The rest, as many records as the whole file counts (RecordCount, which
  // may throw "Overflow").
  void Finish();
  // Forgets all taken so far, to start the file again.
  void Restart();

 private:
  void Hand(std::size_t record_count);

  Run run_;
  std::size_t run_bytes_;
  std::string& held_;
  std::uint64_t taken_bytes_ = 0;
  std::size_t records_handed_ = 0;
  std::vector<std::string_view> texts_;
};

// Record texts are 80 bytes, or fewer (the rest reading as NULs); a NUL
// counts as a blank everywhere, since that is how it shows.

// Blanks and NULs only.
bool IsBlankRecord(std::string_view text);
// A folder's heading as the catalogue builder writes it: rule characters
// 0xCD where a name and size would stand (columns 1 to 21). The
// continuations under it are the folder's description.
bool IsHeadingRecord(std::string_view text);
// Columns 1 to 31 blank as the user sees them (column 23 is not shown), and
// something shown after them.
bool IsContinuationRecord(std::string_view text);
// A file's first record: columns 1 on hold a file name (FileName).
bool IsFileRecord(std::string_view text);
// The file name of a file's first record: columns 1 to 22 up to the first
// blank, when that word is made of characters a file name may hold and has
// a letter or digit; empty for any other record. CP437.
std::string_view FileName(std::string_view text);

// The listing's records split into entries, in order, covering every record.
// `named_records` (indexes from 0, ascending) are files' first records
// whatever their name column reads as: those the catalogue's table of whole
// names names (format::FileNameTable::NamedRecords).
std::vector<ListingEntry> SplitEntries(std::span<const std::string_view> record_texts,
                                       std::span<const std::size_t> named_records = {});

// The entry's shown text (see the top of this file), CP437 bytes in their own
// letter case, NULs as blanks.
std::string JoinedShownText(std::span<const std::string_view> record_texts,
                            const ListingEntry& entry);
// The same made in `out` (whose room is kept), for callers of many entries.
void JoinShownText(std::span<const std::string_view> record_texts, const ListingEntry& entry,
                   std::string& out);

// Where a search text was found in an entry's shown text: bytes [start,
// end), which are its characters too (one CP437 byte each).
struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MatchSpan&) const = default;
};

// A search text, ready to match entries.
class EntryMatcher {
 public:
  // From CP437 bytes.
  explicit EntryMatcher(std::string_view cp437_text);
  // From UTF-8 as typed: nullopt when it is not well-formed UTF-8. A
  // character that CP437 lacks gives a matcher that matches nothing, since
  // no listing can hold it. The glyph of a control byte (☺, ←) finds it.
  static std::optional<EntryMatcher> FromUtf8(std::string_view text);

  // Whether `shown_text` (a JoinedShownText) holds the text, case aside. An
  // empty search text matches every entry.
  bool Matches(std::string_view shown_text) const;

  // Whether the entry of `record_texts` matches. The second form builds the
  // entry's text in `buffer`, for callers that match many entries.
  bool Matches(std::span<const std::string_view> record_texts, const ListingEntry& entry) const;
  bool Matches(std::span<const std::string_view> record_texts, const ListingEntry& entry,
               std::string& buffer) const;

  // Every place `shown_text` holds the text, case aside, left to right and
  // not overlapping; none for an empty search text, which matches anyway.
  std::vector<MatchSpan> Spans(std::string_view shown_text) const;
  // The same made in `spans`, folding the text in `folded` (both keep their
  // room), for callers of many entries.
  void Spans(std::string_view shown_text, std::vector<MatchSpan>& spans, std::string& folded) const;

  // The text as a search compares it (format::kSearchFold), and whether it
  // can match at all: for searches that look for it in records first.
  std::string_view folded() const { return folded_; }
  bool can_match() const { return can_match_; }

 private:
  EntryMatcher() = default;
  std::string folded_;
  bool can_match_ = true;
};

// The entries of the listing that match, in listing order.
std::vector<ListingEntry> SearchListing(std::span<const std::string_view> record_texts,
                                        const EntryMatcher& matcher,
                                        std::span<const std::size_t> named_records = {});

}  // namespace vellum::catalogue

#include "catalogue/listing_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/archive_fixture.hpp"
#include "platform/fatal_error.hpp"

namespace vellum::catalogue {
namespace {

using vellum::testing::Record;

// A record laid out in the builder's columns: name from column 1, size
// ending in column 21, date in 24..31, description from column 34.
std::string FileLine(std::string_view name, std::string_view size, std::string_view description) {
  std::string text(name);
  text.resize(21 - size.size(), ' ');
  text += std::string(size) + "  03-14-93  " + std::string(description);
  return Record(text);
}
std::string Continuation(std::string_view description) {
  return Record(std::string(33, ' ') + std::string(description));
}
const std::string kHeading = Record("\xC4\xC4 \\CPM\\UTILS \xC4\xC4\xC4\xC4\xC4\xC4");

// A small listing: a banner, two files (the first on three records), a
// heading, a file under it, a blank line and a rule.
const std::string kListing = Record("     Files of the board") +
                             FileLine("TELIX.ZIP", "312482", "Telix, a terminal for all sorts of") +
                             Continuation("services, with scripts and") +
                             Continuation("   zmodem") + FileLine("PKZ204G.EXE", "202574", "Zip") +
                             kHeading + FileLine("CAT.COM", "12", "Lists files") + Record("") +
                             Record("----------------------------------");

struct Listing {
  std::string bytes;
  std::vector<std::string_view> texts = ListingRecordTexts(bytes);
};

TEST(ListingSearchTest, SplitsRecordsIntoEntries) {
  const Listing listing{kListing};
  using enum EntryKind;
  const std::vector<ListingEntry> expected = {
      {0, 1, kOther},                                  // banner before the first file
      {1, 3, kFile},  {4, 1, kFile},  {5, 1, kOther},  // the heading
      {6, 1, kFile},  {7, 1, kOther},                  // a blank line ends a file
      {8, 1, kOther},                                  // a rule of "-" is no file name
  };
  EXPECT_EQ(SplitEntries(listing.texts), expected);
  EXPECT_EQ(FileName(listing.texts[1]), "TELIX.ZIP");
  EXPECT_EQ(FileName(listing.texts[5]), "");
  EXPECT_EQ(FileName(listing.texts[2]), "");
}

// Column 1 on, up to a blank: a file's name, or the start of a banner. A
// name that does not read so (a blank, a "?") is named by the catalogue's
// table of names.
TEST(ListingSearchTest, WhatNamesAFile) {
  const struct {
    std::string_view record;
    std::string_view name;
  } cases[] = {
      {"G?H.ZIP   12 a name the table names", ""},
      {"\x82T\x82.TXT 1 accented letters", "\x82T\x82.TXT"},
      {"??? what is new", ""},  // no letter or digit
      {"*** NEW FILES ***", ""},
      {"<<TOP>> of the list", ""},
      {"A:B.TXT is no name", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileName(Record(c.record)), c.name) << c.record;
}

TEST(ListingSearchTest, SeparatorsInTheColumnsNotShownLeaveAContinuation) {
  // Listings that draw their columns with a line (0xB3) in columns 23 and 32,
  // on every record; a separator alone after a file is no continuation.
  std::string first = FileLine("XWING.ZIP", "1024", "X-Wing levels for");
  first[22] = first[31] = '\xB3';
  std::string more(80, ' ');
  more.replace(33, 11, "every drive");
  more[22] = more[31] = '\xB3';
  std::string bare(80, ' ');
  bare[22] = bare[31] = '\xB3';
  const Listing listing{first + Record(more) + Record(bare)};
  using enum EntryKind;
  const std::vector<ListingEntry> expected = {{0, 2, kFile}, {2, 1, kOther}};
  EXPECT_EQ(SplitEntries(listing.texts), expected);
}

TEST(ListingSearchTest, AContinuationWithNoFileAboveItIsAnEntryOfItsOwn) {
  const Listing listing{Continuation("lead") + Continuation("more") + kHeading +
                        Continuation("under the heading")};
  EXPECT_EQ(SplitEntries(listing.texts).size(), 4u);
}

TEST(ListingSearchTest, AFolderHeadingTakesTheDescriptionUnderIt) {
  // The catalogue builder's heading (0xCD rules) with its folder's
  // description; another listing's banner of 0xC4 takes nothing.
  const auto rule = [](std::size_t n) { return std::string(n, '\xCD'); };
  const Listing listing{Record(rule(32) + " /A/DOCS " + rule(38)) +
                        Continuation("Documentation in") + Continuation("Russian") +
                        FileLine("R.TXT", "1", "Read me") + kHeading + Continuation("alone")};
  using enum EntryKind;
  const std::vector<ListingEntry> expected = {
      {0, 3, kOther}, {3, 1, kFile}, {4, 1, kOther}, {5, 1, kOther}};
  EXPECT_EQ(SplitEntries(listing.texts), expected);
  EXPECT_TRUE(IsHeadingRecord(listing.texts[0]));
  EXPECT_FALSE(IsHeadingRecord(listing.texts[4]));
}

TEST(ListingSearchTest, JoinsTheShownTextOfAnEntry) {
  const Listing listing{kListing};
  EXPECT_EQ(JoinedShownText(listing.texts, {1, 3, EntryKind::kFile}),
            "TELIX.ZIP      312482 03-14-93 Telix, a terminal for all sorts of services, with "
            "scripts and zmodem");
  // Columns 23 and 32 are not shown; NULs (a short last record) are blanks.
  const Listing odd{Record("ABCDEFGHIJKLMNOPQRSTUV|WXYZabcd|ef") + std::string("g\0h", 3) +
                    std::string(40, ' ')};
  ASSERT_EQ(odd.texts.size(), 2u);
  EXPECT_EQ(JoinedShownText(odd.texts, {0, 1}), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
  EXPECT_EQ(JoinedShownText(odd.texts, {1, 1}), "g h");
}

TEST(ListingSearchTest, MatchesEntriesLetterCaseAside) {
  const Listing listing{kListing + Record("\x90"
                                          "COLE.TXT  Ma\xA5"
                                          "ana \x87"
                                          "a")};
  const struct {
    std::string_view text;
    std::vector<std::size_t> first_records;  // of the entries found
  } cases[] = {
      {"telix", {1}},                                 // a first line
      {"WITH SCRIPTS", {1}},                          // a continuation only
      {"sorts of services", {1}},                     // across a line break
      {"of services, with scripts and zmodem", {1}},  // across two
      {"cpm\\utils", {5}},                            // a heading
      {"files", {0, 6}},                              // the banner and a file
      {"école", {9}},                                 // É and é are one letter
      {"MAÑANA ça", {9}},
      {"ecole", {}},         // accents are not folded away
      {"of  services", {}},  // one blank at a break, not two
      {"ZIP|", {}},          // the separator column is not shown
      {"modem €", {}},       // € has no CP437 byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto matcher = EntryMatcher::FromUtf8(c.text);
    ASSERT_TRUE(matcher);
    std::vector<std::size_t> found;
    for (const auto& entry : SearchListing(listing.texts, *matcher)) {
      found.push_back(entry.first_record);
    }
    EXPECT_EQ(found, c.first_records);
  }
}

TEST(ListingSearchTest, SpansAreEveryMatchLeftToRightWithoutOverlap) {
  const struct {
    std::string_view text;
    std::string_view shown;
    std::vector<MatchSpan> spans;
  } cases[] = {
      {"modem", "Modem and MODEM", {{0, 5}, {10, 15}}},
      {"aa", "aaaaa", {{0, 2}, {2, 4}}},
      {"sorts of services", "for all sorts of services", {{8, 25}}},
      {"", "anything", {}},
      {"zip", "nothing here", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EntryMatcher::FromUtf8(c.text)->Spans(c.shown), c.spans);
  }
}

TEST(ListingSearchTest, GlyphsFindControlBytesAndMalformedUtf8IsRefused) {
  const Listing listing{Record("X\x1B[2J\x01")};
  const auto glyphs = EntryMatcher::FromUtf8("←[2j☺");
  ASSERT_TRUE(glyphs);
  EXPECT_TRUE(glyphs->Matches(listing.texts, {0, 1}));
  EXPECT_TRUE(EntryMatcher("").Matches(listing.texts, {0, 1}));
  for (const std::string_view bad :
       {"\xE9t\xE9", "\xC0\xAF", "\xED\xA0\x80", "a\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(EntryMatcher::FromUtf8(bad)) << bad;
  }
}

TEST(ListingSearchTest, RecordsCountAsInTheViewer) {
  EXPECT_EQ(ListingRecordTexts(Record("a") + std::string(41, 'x')).size(), 2u);
  EXPECT_EQ(ListingRecordTexts(Record("a") + std::string(40, 'x')).size(), 1u);
  EXPECT_THROW(ListingRecordTexts(std::string(2'686'935, ' ')), platform::FatalError);
}

// The entries that match, one by one: what SearchListing must find,
// however it gets there.
std::vector<ListingEntry> MatchingOneByOne(std::span<const std::string_view> texts,
                                           const EntryMatcher& matcher,
                                           std::span<const std::size_t> named = {}) {
  std::vector<ListingEntry> found;
  for (const auto& entry : SplitEntries(texts, named)) {
    if (matcher.Matches(texts, entry)) found.push_back(entry);
  }
  return found;
}

// Listings of records made of a few words in every column, continuations
// under files, headings and banners, and under none, blanks, NULs, line
// breaks and the separators of the columns not shown, at random (seeded):
// every kind of place a text can be split or hidden.
std::string RandomListing(std::mt19937& random, std::size_t records) {
  const std::vector<std::string> pieces = {"mo", "de", "m",    "MOD",  "em ",  " ", "\0",
                                           "\r", "\n", "\xB3", "\x82", "\x90", "x", "ZIP"};
  const auto text_of = [&](std::size_t from) {
    std::string text(from, ' ');
    while (text.size() < 80) text += pieces[random() % pieces.size()];
    text.resize(random() % 3 == 0 ? 40 + random() % 40 : 80);
    return text;
  };
  std::string bytes;
  for (std::size_t i = 0; i < records; ++i) {
    switch (random() % 7) {
      case 6:
        bytes += Record("    " + text_of(4).substr(4));  // a banner, which takes nothing
        break;
      case 0:
        bytes += Record(std::string(21, '\xCD') + text_of(21).substr(21));  // a heading
        break;
      case 1:
      case 2:
        bytes += Record(text_of(33));  // a continuation
        break;
      case 3:
        bytes += Record(std::string(22, ' ') + "\xB3" + text_of(23).substr(23));  // a separator
        break;
      default:
        bytes += Record("F" + text_of(1).substr(1));  // a file, or a banner
    }
  }
  // A last record cut short, so that it reads on as NULs.
  return bytes.substr(0, bytes.size() - random() % 82);
}

TEST(ListingSearchTest, FindsWhatMatchingEachEntryFindsWhateverTheText) {
  std::mt19937 random(437);
  const std::vector<std::string> texts = {"modem",
                                          "mo",
                                          "de m",
                                          "em de",
                                          "m",
                                          "MOD  ",
                                          " ",
                                          "",
                                          "E M",
                                          "mod",
                                          "zip ",
                                          "\x82"
                                          "m",
                                          "\x90",
                                          "x\xB3",
                                          std::string("\0mo", 3),
                                          "o\r",
                                          "e",
                                          "ZIPmo"};
  for (int round = 0; round < 40; ++round) {
    const auto bytes = RandomListing(random, 60);
    const auto records = ListingRecordTexts(bytes);
    // Records the table of whole names names, whatever they hold (a
    // continuation too, which then starts a file's entry of its own).
    std::vector<std::size_t> named;
    for (std::size_t r = 0; r < records.size(); ++r) {
      if (random() % 5 == 0) named.push_back(r);
    }
    for (const auto& text : texts) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", text '" << text << "'");
      const EntryMatcher matcher(text);
      EXPECT_EQ(SearchListing(records, matcher), MatchingOneByOne(records, matcher));
      EXPECT_EQ(SearchListing(records, matcher, named), MatchingOneByOne(records, matcher, named));
    }
  }
}

TEST(ListingSearchTest, AListingInRunsFindsWhatTheWholeFileFinds) {
  std::mt19937 random(82);
  for (int round = 0; round < 30; ++round) {
    // Lengths past whole records of 41 bytes (which round to the even
    // count) and of every other remainder.
    auto bytes = RandomListing(random, 200);
    if (round % 3 == 0) bytes = bytes.substr(0, bytes.size() / 82 * 82 + 41);
    const auto whole = ListingRecordTexts(bytes);
    const EntryMatcher matcher("mo");
    std::vector<std::string> found_whole, found_in_runs;
    for (const auto& entry : SearchListing(whole, matcher)) {
      found_whole.push_back(JoinedShownText(whole, entry));
    }
    std::size_t records = 0;
    std::string held;
    ListingRuns runs(
        [&](std::span<const std::string_view> texts, std::size_t records_before) {
          EXPECT_EQ(records_before, records);
          records += texts.size();
          for (const auto& entry : SearchListing(texts, matcher)) {
            found_in_runs.push_back(JoinedShownText(texts, entry));
          }
        },
        held, /*run_bytes=*/1000);
    runs.Take("thrown away");
    runs.Restart();
    for (std::size_t at = 0; at < bytes.size(); at += 333) runs.Take(bytes.substr(at, 333));
    runs.Finish();
    SCOPED_TRACE(round);
    EXPECT_EQ(records, whole.size());
    EXPECT_EQ(found_in_runs, found_whole);
  }
}

}  // namespace
}  // namespace vellum::catalogue

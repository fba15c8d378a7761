// The search index, split so that a search loads only the parts it needs,
// each a script file (a page opened from disk may load scripts, not fetch
// data):
//
//   search/meta.js      how letter case folds, which bytes make words, the
//                       listings in order with their first entry's number
//   search/w-NNN.js     a part of the words: every word of three or more
//                       characters that holds a three-character piece
//                       whose hash is NNN, with the entries that hold it
//                       (or, for a word held by many, the part that has
//                       its entries: the part of its own first piece)
//   search/t-1-07.js    one listing's entries: anchor, file name, text
//
// An entry's number counts the entries of every listing before it, in the
// order of the index page. Words of digits only are left out. A search takes
// the longest word of what was typed that is not a number (without one of
// three characters or more it reads every listing's texts): every entry that holds the text holds a
// word that holds that word (words are runs of word bytes, so a run of the search text lies inside
// a run of the entry's text), so the entries of the matching words are all the hits there can be;
// when the text is that one word they are the hits, and otherwise the page checks each against its
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/base/job_thread.hpp"
#include "web/base/site_writer.hpp"
#include "web/entries/site_entries.hpp"

namespace vellum::web {

// What the search needs to know of one listing, in the index page's order.
struct SearchListingInfo {
  std::string page;     // "cd1/07.html"
  std::string caption;  // CP437: "CD-ROM-1 07 Communications"
  std::string part;     // "t-1-07"
  std::int32_t entries = 0;
};

// Whether a folded byte is part of a word.
bool IsSearchWordByte(std::uint8_t folded);

// The part (of `parts`) that holds the words with the three folded bytes
// as a piece: FNV-1a of the three, modulo `parts`.
std::uint32_t SearchPartOf(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint32_t parts);

// "t-1-07": the name of a listing's part of texts.
std::string TextPartName(std::int16_t disc, std::int16_t directory_no);

// search/t-1-07.js: the listing's entries as [anchor, file name, text].
std::string TextPart(std::string_view name, const std::vector<SiteEntry>& entries);

// The words of the listings as they come, in any order, taken apart on a
// thread of their own while the pages are made; written (search/meta.js and
// the parts of words, through `write`, from the caller's thread and a few of
// its own, one call at a time) when all have
// come.
class SearchWords {
 public:
  SearchWords(const std::array<std::uint8_t, 256>& fold, SiteWriter write);
  SearchWords(const SearchWords&) = delete;
  SearchWords& operator=(const SearchWords&) = delete;

  // The entries of listing `listing` (its place in the index page's order);
  // AddListing may be called from any thread.
  void AddListing(std::uint32_t listing, const std::vector<SiteEntry>& entries);

  // Writes search/meta.js and the parts of words, once every listing given
  // has been taken apart. What failed on the thread is thrown here.
  void Write(const std::vector<SearchListingInfo>& listings);

 private:
  // A listing's shown texts, one after another, and where each ends.
  struct ListingTexts {
    std::string bytes;
    std::vector<std::uint32_t> ends;
  };
  void Take(std::uint32_t listing, const ListingTexts& texts);
  void WriteWords(const std::vector<SearchListingInfo>& listings);
  std::string MakePart(std::uint32_t p, std::uint32_t parts,
                       std::vector<std::uint32_t>& words_of_part,
                       const std::vector<std::uint32_t>& first_entry) const;
  void AddPosting(std::uint32_t word, std::uint32_t number);
  std::string_view Spelling(std::uint32_t w) const;
  std::size_t PostingCount(std::uint32_t w) const;
  // Appends the entry numbers of word `w` (from the first entry of each
  // listing), ascending, as a script string of base-36 steps.
  void AppendEntriesOf(std::uint32_t w, const std::vector<std::uint32_t>& first_entry,
                       std::string& out) const;
  std::uint32_t WordId(std::string_view word);

  std::array<std::uint8_t, 256> fold_;
  SiteWriter write_;
  std::string folded_;                      // scratch: an entry's folded text
  std::string spellings_;                   // every word, one after another
  std::vector<std::uint32_t> word_starts_;  // into spellings_, one more than words
  std::vector<std::uint32_t> slots_;        // open addressing: word id + 1, or 0
  // Per word: (listing << 15 | entry) of the entries holding it, once each,
  // in the order they came, each as the difference from the one before
  // (zigzag varint bytes: most take one byte where four would be held).
  std::vector<std::string> postings_;
  std::vector<std::uint32_t> last_posting_;  // per word: the one added last
  // Per word: where it first stands, (listing << 15 | entry) << 16 | which
  // word of the entry it is.
  std::vector<std::uint64_t> first_seen_;
  std::uint64_t text_bytes_ = 0;

  JobThread thread_;  // last: its jobs use all the above
};

}  // namespace vellum::web

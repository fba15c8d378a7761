// The pages of the catalogue's web site, built from what the app has read off
// the discs. Every page is UTF-8 HTML that needs nothing from elsewhere: one
// style sheet and, on the search page only, two scripts of the site's own,
// as a Content-Security-Policy in each page says.
//
//   index.html          both discs: their directories, file counts, links
//   cd1/07.html         one listing: the header lines and the records as the
//                       viewer shows them, an anchor per entry (#XWING.ZIP)
//   search.html         the search over both discs, offline, from file://
//   search-index.js     what it searches: each entry's text joined over its records
//   search.js, site.css the site's own script and style
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellum::web {

// One entry of a listing: a file's first record and its continuations, or a
// record that stands alone (a sub-folder heading, a banner).
struct SiteEntry {
  std::int32_t first_record = 0;  // counted from 0
  std::int32_t records = 1;
  std::string file_name;   // CP437; empty when the entry names no file
  std::string shown_text;  // CP437: the text the search matches, records joined
  // CP437: the file name, made unique within the listing by "-2", "-3" ...;
  // "line-N" (N its first record, counted from 1) for an entry without one.
  std::string anchor;
};

struct SiteListing {
  std::int16_t directory_no = 0;
  std::string name;   // the directory table's slot, CP437
  std::string bytes;  // the listing file as it is
  std::vector<SiteEntry> entries;
  // Kept once the page is written (SiteBuilder):
  int files = 0;            // FileCount
  std::string search_part;  // its part of the search index
  bool made = false;
};

struct SiteDisc {
  std::int16_t disc = 1;
  std::array<std::string, 100> directory_table;
  std::vector<SiteListing> listings;  // the directories with a name, in order
};

struct SiteOptions {
  std::string title;  // UTF-8, checked; the board's name on every page
};

// Whether directory `name` is listed: an empty or blank slot is left out.
bool IsListedDirectory(std::string_view name);

// The number of entries of a listing that name a file.
int FileCount(const SiteListing& listing);

// "cd1/07.html"
std::string ListingPagePath(std::int16_t disc, std::int16_t directory_no);

std::string ListingPage(const SiteOptions& options, const SiteDisc& disc,
                        const SiteListing& listing);
// The index page reads each listing's `files`.
std::string IndexPage(const SiteOptions& options, const std::vector<SiteDisc>& discs);
std::string SearchPage(const SiteOptions& options);
// The search index: the fold of every glyph, then each listing's
// `search_part` (ListingSearchPart: its page, its caption, its entries'
// anchors and joined texts).
std::string ListingSearchPart(const SiteDisc& disc, const SiteListing& listing);
std::string SearchIndexScript(const std::vector<SiteDisc>& discs,
                              const std::array<std::uint8_t, 256>& fold);

// The site's own static files.
std::string_view StyleSheet();
std::string_view SearchScript();

// Where the site's files go: its path in the site, its content. A page may
// come again after RestartDisc, and is then to be replaced.
using SiteWriter = std::function<void(std::string_view path, std::string_view content)>;

// The site made as the discs are read, one listing at a time: each listing's
// page is written as soon as it comes, in whatever order; the index, the
// search page and its index when all have come.
class SiteBuilder {
 public:
  SiteBuilder(SiteOptions options, std::array<std::uint8_t, 256> fold, SiteWriter write);

  // A disc and its directory table; discs come in the order they are shown.
  void BeginDisc(std::int16_t disc, const std::array<std::string, 100>& directory_table);
  // A listing of the disc begun last; one of an unlisted directory is left out.
  void AddListing(std::int16_t directory_no, std::string_view bytes);
  // The disc's listings come again from the start.
  void RestartDisc();
  // Writes the pages of listed directories that never came (empty), then the
  // index, the search page, its index, the style sheet and the script.
  void Finish();

 private:
  void MakeListing(const SiteDisc& disc, SiteListing& listing);

  SiteOptions options_;
  std::array<std::uint8_t, 256> fold_;
  SiteWriter write_;
  std::vector<SiteDisc> discs_;
};

// The whole site of discs already read, through a SiteBuilder.
void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write);

}  // namespace vellum::web

// The pages of the catalogue's web site, built from what the app has read off
// the discs. Every page is UTF-8 HTML that needs nothing from elsewhere: one
// style sheet and, on the search page only, two scripts of the site's own,
// as a Content-Security-Policy in each page says.
//
//   index.html          both discs: their directories, file counts, links
//   cd1/07.html         one listing: the header lines and the records as the
//                       viewer shows them, an anchor per entry (#XWING.ZIP),
//                       the listings beside it, its count of files and dates
//   search.html         the search over both discs, offline, from file://
//   search/             what it searches, in parts (web/search_index.hpp)
//   new.html, feed.xml  the newest files by the listings' dates
//   sitemap.xml, robots.txt, favicon.svg
//   search.js, site.css the site's own script and style
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "format/file_names.hpp"
#include "web/job_thread.hpp"

namespace vellum::web {

// One entry of a listing: a file's first record and its continuations, or a
// record that stands alone (a sub-folder heading, a banner).
struct SiteEntry {
  std::int32_t first_record = 0;  // counted from 0
  std::int32_t records = 1;
  std::string file_name;  // CP437, the whole name; empty when the entry names no file
  // How many bytes from column 1 the first record shows the name in: the
  // whole name's, or its short form's where the catalogue's table of names
  // has the whole one.
  std::size_t shown_name_size = 0;
  std::string shown_text;  // CP437: the text the search matches, records joined
  // CP437: the file name (blanks as "_"), made unique within the listing by "-2", "-3" ...;
  // "line-N" (N its first record, counted from 1) for an entry without one.
  std::string anchor;
  // A file's: its size as the listing shows it and its date (yyyymmdd; 0
  // when the date column holds none).
  std::string size;
  std::int32_t date = 0;
  // A sub-folder heading's record: the piece of the folder's path from the
  // disc's root that it shows (a long path takes several records).
  std::string heading_path;
};

// A file for the "new files" page and the feed.
struct NewFile {
  std::int32_t date = 0;  // yyyymmdd
  std::int16_t disc = 1;
  std::int16_t directory_no = 1;
  std::uint32_t order = 0;                           // the catalogue's order, for files of one date
  std::string caption;                               // CP437: "CD-ROM-1 07 Communications"
  std::string anchor, file_name, size, description;  // CP437
  std::string download;                              // the file's address, or empty
};

struct SiteListing {
  std::int16_t directory_no = 0;
  std::string name;   // the directory table's slot, CP437
  std::string bytes;  // the listing file as it is
  std::vector<SiteEntry> entries;
  // Kept once the page is written (SiteBuilder):
  int files = 0;  // FileCount
  std::int32_t entry_count = 0;
  std::vector<NewFile> newest;  // its newest files, newest first
  bool made = false;
};

struct SiteDisc {
  std::int16_t disc = 1;
  std::array<std::string, 100> directory_table;
  // Each directory's folder path from the disc's root ("/CPM"), CP437, as
  // the catalogue builder records it; empty without that record.
  std::array<std::string, 100> folder_paths;
  bool has_folder_paths = false;
  // The whole names of files the listings show in a short form.
  format::FileNameTable file_names;
  std::vector<SiteListing> listings;  // the directories with a name, in order
};

struct SiteOptions {
  std::string title;  // UTF-8, checked; the board's name on every page
  // Where the site is served ("https://bbs.example.org/cdrom/"), for the
  // sitemap and the feed; empty: their addresses are relative.
  std::string base_url{};
  // Where the discs' files are served ("https://bbs.example.org/files"):
  // each file links to URL/cd1/<its path on the disc>. Empty: no links.
  std::string files_url{};
  std::size_t newest = 100;  // files on the "new files" page and in the feed
};

// Whether directory `name` is listed: an empty or blank slot is left out.
bool IsListedDirectory(std::string_view name);

// The number of entries of a listing that name a file.
int FileCount(const SiteListing& listing);

// "cd1/07.html"
std::string ListingPagePath(std::int16_t disc, std::int16_t directory_no);

// "CD-ROM-1 07 Communications", CP437.
std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name);

// The address of a file: `files_url`, "/cd1", then each part of `folder`
// (CP437, "/"-separated from the disc's root) and the name, as UTF-8
// percent-escaped but for letters, digits and "-._~".
std::string FileAddress(std::string_view files_url, std::int16_t disc, std::string_view folder,
                        std::string_view file_name);

// The listings before and after one, on its disc (page path and caption,
// CP437); empty where there is none.
struct ListingNeighbours {
  std::string previous_page, previous_caption;
  std::string next_page, next_caption;
};

// `downloads[e]` is entry e's file address, or empty.
std::string ListingPage(const SiteOptions& options, const SiteDisc& disc,
                        const SiteListing& listing, const ListingNeighbours& around,
                        const std::vector<std::string>& downloads);
// The index page reads each listing's `files`.
std::string IndexPage(const SiteOptions& options, const std::vector<SiteDisc>& discs);
std::string SearchPage(const SiteOptions& options);
// The newest files, newest first: a page, and an Atom feed.
std::string NewFilesPage(const SiteOptions& options, const std::vector<NewFile>& newest);
std::string AtomFeed(const SiteOptions& options, const std::vector<NewFile>& newest);
std::string Sitemap(const SiteOptions& options, const std::vector<SiteDisc>& discs);
std::string RobotsText(const SiteOptions& options);

// The site's own static files.
std::string_view StyleSheet();
std::string_view SearchScript();
std::string_view FavIcon();  // favicon.svg

// Where the site's files go: its path in the site, its content.
using SiteWriter = std::function<void(std::string_view path, std::string_view content)>;

class SearchWords;

// The site made as the discs are read, one listing at a time: each listing's
// page and its part of the search are written as soon as it comes, in
// whatever order, on threads of their own (pages, search) while the caller
// reads on; what failed there is thrown by the next call but AddListing; the index, the search, the
// new files, the feed and the sitemap when all have come.
class SiteBuilder {
 public:
  SiteBuilder(SiteOptions options, std::array<std::uint8_t, 256> fold, SiteWriter write);
  ~SiteBuilder();
  SiteBuilder(const SiteBuilder&) = delete;
  SiteBuilder& operator=(const SiteBuilder&) = delete;

  // A disc and its directory table; discs come in the order they are shown.
  void BeginDisc(std::int16_t disc, const std::array<std::string, 100>& directory_table);
  // The folder paths of the disc begun last (SiteDisc::folder_paths).
  void SetFolderPaths(const std::array<std::string, 100>& folder_paths);
  // The disc's table of whole file names, before its listings.
  void SetFileNames(const format::FileNameTable& names);
  // A listing of the disc begun last; one of an unlisted directory is left out.
  void AddListing(std::int16_t directory_no, std::string_view bytes);
  // Writes the pages of listed directories that never came (empty), then the
  // rest of the site.
  void Finish();

 private:
  void MakeListing(const SiteDisc& disc, SiteListing& listing);
  // write_, from any thread (see the .cpp); WriteWaiting writes what the
  // other threads left.
  void Write(std::string_view path, std::string_view content);
  void WriteWaiting();
  void DrainPages();
  std::uint32_t Ordinal(const SiteDisc& disc, const SiteListing& listing) const;

  SiteOptions options_;
  std::array<std::uint8_t, 256> fold_;
  SiteWriter write_;
  std::thread::id caller_;  // the thread that writes
  std::mutex outbox_mutex_;
  std::deque<std::pair<std::string, std::string>> outbox_;
  std::vector<SiteDisc> discs_;
  std::unique_ptr<SearchWords> words_;  // its thread writes through write_
  std::size_t next_page_thread_ = 0;
  std::array<JobThread, 3> pages_;  // last: their jobs use all the above
};

// The whole site of discs already read, through a SiteBuilder.
void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write);

}  // namespace vellum::web

// What the site knows of the discs while it is made, and the small rules
// that the pages, the feeds and the builder share: which directories are
// listed, where each listing's page is, how a date and a file's link read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/file_names.hpp"
#include "web/entries/site_entries.hpp"

namespace vellum::web {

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
  // The board's name on the listings' header lines, UTF-8; empty: the
  // program's own header line.
  std::string board_name{};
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

// "1993-03-14" of 19930314.
std::string IsoDate(std::int32_t date);

// A newest file's link: its listing's page, at its anchor ("cd1/07.html#X.ZIP").
std::string NewFileLink(const NewFile& file);

}  // namespace vellum::web

/*
 * Checks the pages and search parts made from catalogue records, at two levels. Some tests build
 * one listing by hand and ask for its anchors or its page; others run SiteBuilder from BeginDisc
 * through AddListing to Finish. The builder hands its files to a callback that keeps them in a map
 * from path to content, and the tests look there once Finish has returned. Folder paths and whole
 * names, where a test has them, are given after BeginDisc and before the listing they are for.
 */
#include "web/pages/site_pages.hpp"
#include "web/site_builder.hpp"

#include <gtest/gtest.h>

#include <map>

#include "web/entries/site_entries.hpp"

namespace vellum::web {
namespace {

// Cuts or pads the text to 80 columns and adds CR LF, so a record is 82 bytes whatever it is
// given.
std::string Record(std::string_view text) {
  std::string record(text);
  record.resize(80, ' ');
  return record + "\r\n";
}

// A file's first record as the catalogue builder lays it out: the name, the
// size, the date between the separators of columns 23 and 32, the text.
std::string FileRecord(std::string_view name, std::string_view text) {
  std::string record(name);
  record.resize(12, ' ');
  // The literal is split after \xb3 because a hex escape takes in all hex digits that follow it
  // and would run into the date.
  return record + "     1000 \xb3" + "01-01-93\xb3 " + std::string(text);
}

SiteOptions Board() {
  SiteOptions options;
  options.title = "Board";
  return options;
}

SiteListing ListingOf(const std::vector<std::string>& texts) {
  SiteListing listing;
  listing.directory_no = 7;
  listing.name = "Games";
  for (const auto& text : texts) listing.bytes += Record(text);
  listing.entries = SiteEntries(listing.bytes);
  return listing;
}

// Five records give four entries, as the second line joins the entry above it. The repeated name
// gets "-2", which is the name the last file really has, so that one becomes "XWING.ZIP-2-2".
TEST(SitePages, EveryEntryHasAnAnchorOfItsOwn) {
  const auto listing = ListingOf({
      "\xcd\xcd SUBDIR \xcd\xcd",  // a heading: no file name
      FileRecord("XWING.ZIP", "X-Wing"),
      "                                 its second line",
      FileRecord("XWING.ZIP", "the same name again"),
      FileRecord("XWING.ZIP-2", "and one that looks like a repeat"),
  });
  std::vector<std::string> anchors;
  for (const auto& entry : listing.entries) anchors.push_back(entry.anchor);
  EXPECT_EQ(anchors,
            (std::vector<std::string>{"line-1", "XWING.ZIP", "XWING.ZIP-2", "XWING.ZIP-2-2"}));
  EXPECT_EQ(FileCount(listing), 3);
}

TEST(SitePages, AListingPageShowsTheViewersRowsAndEscapesTheCatalogue) {
  SiteDisc disc;
  disc.disc = 2;
  disc.directory_table[7] = "<Games>";
  // Escaping must not shift the columns: the name's 7 characters are padded to 12 and 5 blanks
  // follow, so 10 stand before the size, however long "&amp;" is. The record's trailing blanks are
  // dropped.
  const auto listing = ListingOf({FileRecord("A&B.ZIP", "a~b <i>")});
  const auto page = ListingPage(Board(), disc, listing, {}, {});
  // The listing's own name is plain "Games", so the brackets show that the heading comes from the
  // disc's table.
  EXPECT_NE(page.find("Directory:&lt;Games&gt;"), std::string::npos);
  // The separators of columns 23 and 32 are not shown, "~" shows as a blank.
  EXPECT_NE(page.find("<span id=\"A&amp;B.ZIP\">A&amp;B.ZIP          1000 01-01-93 a b &lt;i&gt;"
                      "</span>"),
            std::string::npos)
      << page;
  EXPECT_EQ(ListingPagePath(2, 7), "cd2/07.html");
}

// Listings come in any order; one the archive lacks still gets its page, one
// of an unlisted directory none, and each listing's texts and words go into
// the search's parts.
TEST(SitePages, EveryListedDirectoryGetsAPageAndItsPartOfTheSearch) {
  std::map<std::string, std::string, std::less<>> files;
  // The callback holds `files` by reference, so the map is declared first and outlives the
  // builder.
  SiteBuilder site(
      Board(), SearchFoldTable(),
      [&](std::string_view path, std::string_view content) { files[std::string(path)] = content; });
  std::array<std::string, 100> table;
  table[3] = "Games";
  table[4] = "Never came";
  site.BeginDisc(1, table);
  site.AddListing(5, Record(FileRecord("UNLISTED.ZIP", "no name in the table")));
  site.AddListing(3, Record(FileRecord("SECOND.ZIP", "second try")));
  site.Finish();

  // count() adds nothing to the map, while files[...] would create the missing path with empty
  // content.
  EXPECT_EQ(files.count("cd1/05.html"), 0u);
  EXPECT_NE(files["cd1/04.html"].find("<pre class=\"viewer-listing\"></pre>"), std::string::npos);
  EXPECT_NE(files["cd1/03.html"].find("SECOND.ZIP"), std::string::npos);
  for (const auto& [name, content] : files) {
    EXPECT_EQ(content.find("UNLISTED"), std::string::npos) << name;
  }
  EXPECT_NE(files["search/t-1-03.js"].find("\"SECOND.ZIP\",\"SECOND.ZIP"), std::string::npos);
  EXPECT_NE(files["search/w-000.js"].find("second"), std::string::npos);
  EXPECT_EQ(files.count("search/t-1-04.js"), 1u);
}

TEST(SitePages, FilesOfTheTableOfNamesGoByTheirWholeNames) {
  std::map<std::string, std::string, std::less<>> files;
  auto options = Board();
  options.files_url = "https://bbs.example/files/";
  SiteBuilder site(
      options, SearchFoldTable(),
      [&](std::string_view path, std::string_view content) { files[std::string(path)] = content; });
  std::array<std::string, 100> table;
  table[3] = "Games";
  std::array<std::string, 100> paths;
  paths[3] = "/GAMES";
  format::FileNameTable names;
  // The second number matches a name to its record by position, from 1. PLAIN.ZIP, the fourth
  // record, has no row and goes by the name in its own columns.
  names.Add(3, 1, "hacker style text reader maker.zip");
  names.Add(3, 2, "My File.txt");
  names.Add(3, 3, "What?.txt");
  site.BeginDisc(1, table);
  site.SetFolderPaths(paths);
  site.SetFileNames(names);
  site.AddListing(
      3, Record(FileRecord("hacker#1.zip", "cut")) + Record(FileRecord("My File.txt", "blank")) +
             Record(FileRecord("What?.txt", "asks")) + Record(FileRecord("PLAIN.ZIP", "plain")));
  site.Finish();

  // The row keeps the name as the record has it, while anchor and link use the whole one. Blanks
  // become "_" in the id, which may hold none, and "%20" in the link; a bare "?" there would start
  // a query, hence "%3F".
  const auto& page = files["cd1/03.html"];
  for (const auto* expected : {
           "id=\"hacker_style_text_reader_maker.zip\"",
           "href=\"https://bbs.example/files/cd1/GAMES/"
           "hacker%20style%20text%20reader%20maker.zip\">"
           "hacker#1.zip</a>     1000",
           "id=\"My_File.txt\"",
           "href=\"https://bbs.example/files/cd1/GAMES/My%20File.txt\">My File.txt</a>",
           "href=\"https://bbs.example/files/cd1/GAMES/What%3F.txt\">What?.txt</a>",
           "href=\"https://bbs.example/files/cd1/GAMES/PLAIN.ZIP\">PLAIN.ZIP</a>",
       }) {
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  }
  EXPECT_NE(files["search/t-1-03.js"].find("\"hacker style text reader maker.zip\""),
            std::string::npos);
}

TEST(SitePages, BlankDirectorySlotsAreLeftOut) {
  EXPECT_FALSE(IsListedDirectory(""));
  // The length is given because the literal holds a NUL, at which a plain conversion would stop.
  EXPECT_FALSE(IsListedDirectory(std::string_view("  \0", 3)));
  EXPECT_TRUE(IsListedDirectory(" Games"));
}

}  // namespace
}  // namespace vellum::web

/*
 * Builds the site's pages, feeds and text files as strings, and runs their making while the discs
 * are read. The page functions append HTML to one string and return it; SiteBuilder has worker
 * threads parse and render listings, and their files wait in an outbox until the caller's thread
 * writes them. Calls go BeginDisc, then the disc's folder paths and file names, then its listings,
 * with Finish last. Each listing leaves behind its counts and newest files, from which Finish
 * makes the pages that cover the whole site.
 */
#include "web/site_pages.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"
#include "web/html_text.hpp"
#include "web/search_index.hpp"
#include "web/site_entries.hpp"

namespace vellum::web {
namespace {

// Only the site's own files: no script on the listing pages at all, and on
// the search page only the two files beside it; no inline script or style.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'self'; script-src 'self'; img-src 'self'; base-uri 'none'; "
    "form-action 'none'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"color-scheme\" content=\"light dark\">\n";

// Blanks and NULs (which show as blanks) at the end of a row are not written.
using format::TrimTrailingBlanks;

// `prefix` is "" for a page at the top of the site, "../" for a listing;
// `description_html` follows the board's title in the page's description.
void AppendHead(std::string& out, const SiteOptions& options, std::string_view page_title_html,
                std::string_view description_html, std::string_view prefix) {
  // The title and description of the page go in as they stand, so callers pass them already
  // escaped; only the board's title is escaped here. The head is left open for further tags.
  out += kHead;
  out += "<title>";
  out += page_title_html;
  // The index page passes an empty title and gets the board's title alone, with no separator
  // before it.
  if (!page_title_html.empty()) out += " - ";
  AppendHtmlUtf8(out, options.title);
  out += "</title>\n<meta name=\"description\" content=\"";
  AppendHtmlUtf8(out, options.title);
  out += ": ";
  out += description_html;
  out += "\">\n<link rel=\"icon\" href=\"";
  out += prefix;
  out += "favicon.svg\" type=\"image/svg+xml\">\n<link rel=\"alternate\" href=\"";
  out += prefix;
  out += "feed.xml\" type=\"application/atom+xml\" title=\"New files\">\n";
  out += "<link rel=\"stylesheet\" href=\"";
  out += prefix;
  out += "site.css\">\n";
}

// Closes the head that AppendHead left open, so tags meant for the head, such as the search page's
// scripts, go in between the two calls. The body and main elements stay open until kTail.
void AppendBanner(std::string& out, const SiteOptions& options, std::string_view prefix) {
  out += "</head>\n<body>\n<header>\n<p class=\"board\">";
  AppendHtmlUtf8(out, options.title);
  out += "</p>\n<nav aria-label=\"Site\"><a href=\"";
  out += prefix;
  out += "index.html\">Discs</a> <a href=\"";
  out += prefix;
  out += "search.html\">Search</a> <a href=\"";
  out += prefix;
  out += "new.html\">New files</a></nav>\n</header>\n<main>\n";
}

constexpr std::string_view kTail = "</main>\n</body>\n</html>\n";

// "1993-03-14" of 19930314.
std::string IsoDate(std::int32_t date) {
  char text[16];
  // Dividing takes the digits apart: 19930314 / 10000 is 1993, 19930314 / 100 is 199303 and its
  // last two digits are 03, and the remainder by 100 is 14.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return text;
}

std::string Thousands(int number) {
  std::string digits = std::to_string(number);
  // Works from the right, so that a comma put in does not shift the places still to come: 1234567
  // becomes 1234,567 at 4, then 1,234,567 at 1. The position is signed because it has to fall to
  // zero or below to end the loop.
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

std::string CountOfFiles(int files) {
  return files == 1 ? std::string("1 file") : Thousands(files) + " files";
}

// The record `index` (from 0) of a listing's bytes: a short last record reads
// NUL-filled, as the viewer reads it.
std::string_view RecordText(std::string_view bytes, std::size_t index) {
  // The start is held to the size because substr throws beyond it. A record past the end thus
  // reads as empty, and a short last one comes back short rather than padded.
  const auto from = std::min(bytes.size(), index * format::kRecordSize);
  return bytes.substr(from, format::kTextSize);
}

void AppendHeaderBlock(std::string& out, const SiteDisc& disc, const SiteListing& listing) {
  std::array<std::string, 6> header;
  format::BuildListingHeader(header, disc.disc, listing.directory_no, disc.directory_table);
  out += "<pre class=\"viewer-header\">";
  // Row 0 of the header is not shown. The line break goes before each row but the first, which
  // leaves none at the end.
  for (std::size_t i = 1; i < header.size(); ++i) {
    if (i > 1) out += '\n';
    // Placed as the header window places it (format::ScreenHeaderRow).
    AppendHtml(out, TrimTrailingBlanks(format::ScreenHeaderRow(header[i])));
  }
  out += "</pre>\n";
}

void AppendListingBlock(std::string& out, const SiteListing& listing,
                        const std::vector<std::string>& downloads) {
  out += "<pre class=\"viewer-listing\">";
  for (std::size_t e = 0; e < listing.entries.size(); ++e) {
    const SiteEntry& entry = listing.entries[e];
    if (e > 0) out += '\n';
    // The id is what the links from the new files page and the feed point at, so it has to be the
    // same anchor that NewFile carries.
    out += "<span id=\"";
    AppendHtml(out, entry.anchor);
    out += "\">";
    for (std::int32_t r = 0; r < entry.records; ++r) {
      if (r > 0) out += '\n';
      const auto record_no =
          static_cast<std::size_t>(entry.first_record) + static_cast<std::size_t>(r);
      // A short last record's missing bytes read as NULs, which are not written.
      const auto shown = format::ScreenRecord(RecordText(listing.bytes, record_no));
      std::string_view rest = TrimTrailingBlanks(shown);
      // Only an entry's first record holds the file name. Downloads gives an empty vector when the
      // site links to no files, hence the check of the size before the element is read.
      if (r == 0 && e < downloads.size() && !downloads[e].empty()) {
        // The file's name, in columns 1 on, is the link to the file.
        out += "<a href=\"";
        // The folder and name in the address are percent-escaped already, but the configured start
        // of it is not: an ampersand there still needs HTML escaping.
        AppendHtmlUtf8(out, downloads[e]);
        out += "\">";
        AppendHtml(out, rest.substr(0, entry.shown_name_size));
        out += "</a>";
        // Trimming may have left the row shorter than the name's width. substr cuts its length
        // down by itself, but remove_prefix beyond the end is undefined.
        rest.remove_prefix(std::min(rest.size(), entry.shown_name_size));
      }
      AppendHtml(out, rest);
    }
    out += "</span>";
  }
  out += "</pre>\n";
}

}  // namespace

// Blanks and NULs alone count as no name; BeginDisc makes no listing for such a directory, so it
// gets no page either.
bool IsListedDirectory(std::string_view name) { return !TrimTrailingBlanks(name).empty(); }

// Entries without a file name, such as headings, are not counted, so this can be less than the
// listing's entry count.
int FileCount(const SiteListing& listing) {
  return static_cast<int>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                        [](const SiteEntry& e) { return !e.file_name.empty(); }));
}

// The path runs from the top of the site, as in cd1/07.html for directory 7 of disc 1. A page
// inside a disc's folder has to put "../" before it.
std::string ListingPagePath(std::int16_t disc, std::int16_t directory_no) {
  return std::string("cd") + format::DiscDigit(disc) + "/" +
         format::ListingFileName(directory_no).substr(0, 2) + ".html";
}

std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name) {
  return format::DirectoryCaption(disc, directory_no, name);
}

namespace {

// A part of an address: UTF-8, percent-escaped but for the unreserved.
void AppendUrlPart(std::string& out, std::string_view cp437) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  for (const char c : cp437)
    text::AppendUtf8(utf8, text::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  for (const char c : utf8) {
    // Made unsigned before the shift: a plain char can be negative for bytes from 0x80 up, and
    // would then index outside kHex.
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      // A blank becomes %20. The CP437 byte 0x82, an e with an acute accent, is two bytes in UTF-8
      // and becomes %C3%A9. The result has no character that HTML would need escaped.
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

}  // namespace

std::string FileAddress(std::string_view files_url, std::int16_t disc, std::string_view folder,
                        std::string_view file_name) {
  // The configured address is taken as it is, without escaping. Slashes at its end are dropped
  // because the parts added below bring their own.
  std::string out(files_url);
  while (!out.empty() && out.back() == '/') out.pop_back();
  out += std::string("/cd") + format::DiscDigit(disc);
  while (!folder.empty()) {
    const auto slash = folder.find('/');
    const auto part = folder.substr(0, slash);
    // Empty and dot parts are left out, as a browser would resolve them and change the path: the
    // folder GAMES//./ARCADE gives /GAMES/ARCADE.
    if (!part.empty() && part != "." && part != "..") {
      out += '/';
      AppendUrlPart(out, part);
    }
    // The last part has no slash after it. Without this break, npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (slash == std::string_view::npos) break;
    folder.remove_prefix(slash + 1);
  }
  out += '/';
  AppendUrlPart(out, file_name);
  return out;
}

namespace {

void AppendNeighbours(std::string& out, std::int16_t disc, const ListingNeighbours& around) {
  out += "<nav class=\"listings\" aria-label=\"Listings\">";
  // The first and last listings of a disc have an empty path on one side, and that link is left
  // out.
  if (!around.previous_page.empty()) {
    out += "<a rel=\"prev\" href=\"../" + around.previous_page + "\">Previous: ";
    AppendHtml(out, around.previous_caption);
    out += "</a> ";
  }
  // The fragment has to match the id that IndexPage gives the disc's heading.
  out += std::string("<a href=\"../index.html#cd") + format::DiscDigit(disc) +
         "\">Up: " + format::DiscName(disc) + "</a>";
  if (!around.next_page.empty()) {
    out += " <a rel=\"next\" href=\"../" + around.next_page + "\">Next: ";
    AppendHtml(out, around.next_caption);
    out += "</a>";
  }
  out += "</nav>\n";
}

// "1,000 files, dated 1990-01-19 to 1995-12-28"
std::string ListingSummary(const SiteListing& listing) {
  // Zero means no date, both in an entry and here. Dates written as year, month and day in one
  // number compare in calendar order, so plain comparisons find the range.
  std::int32_t first = 0, last = 0;
  for (const auto& entry : listing.entries) {
    if (entry.file_name.empty() || entry.date == 0) continue;
    if (first == 0 || entry.date < first) first = entry.date;
    if (entry.date > last) last = entry.date;
  }
  std::string summary = CountOfFiles(FileCount(listing));
  // Still zero when no file had a date: the summary is then the count alone. The text returned is
  // HTML, and the caller puts it in unescaped.
  if (first != 0) {
    summary += ", dated <time datetime=\"" + IsoDate(first) + "\">" + IsoDate(first) +
               "</time> to <time datetime=\"" + IsoDate(last) + "\">" + IsoDate(last) + "</time>";
  }
  return summary;
}

}  // namespace

std::string ListingPage(const SiteOptions& options, const SiteDisc& disc,
                        const SiteListing& listing, const ListingNeighbours& around,
                        const std::vector<std::string>& downloads) {
  std::string out;
  // Only an estimate to save regrowing the string, with a quarter more for markup and escapes: a
  // listing of 100,000 bytes reserves 129,096.
  out.reserve(listing.bytes.size() + listing.bytes.size() / 4 + 4096);
  // Escaped once here, since the caption goes into the title, the description, the heading and the
  // section's label.
  const auto caption = Html(DirectoryCaption(disc.disc, listing.directory_no, listing.name));
  const auto summary = ListingSummary(listing);
  AppendHead(out, options, caption, "the file listing of " + caption, "../");
  AppendBanner(out, options, "../");
  AppendNeighbours(out, disc.disc, around);
  out += "<h1>";
  out += caption;
  out += "</h1>\n<p class=\"summary\">" + summary + "</p>\n";
  out += "<section class=\"viewer\" tabindex=\"0\" aria-label=\"The listing of ";
  out += caption;
  out += ", as the viewer shows it\">\n";
  AppendHeaderBlock(out, disc, listing);
  // Reads the rows from the listing's bytes, with the entries only saying where each starts, so
  // both must still be held when the page is made.
  AppendListingBlock(out, listing, downloads);
  out += "</section>\n";
  out += kTail;
  return out;
}

std::string IndexPage(const SiteOptions& options, const std::vector<SiteDisc>& discs) {
  std::string out;
  AppendHead(out, options, "", "the file listings of its CD-ROM discs, directory by directory", "");
  AppendBanner(out, options, "");
  out += "<h1>The CD-ROM catalogue</h1>\n";
  for (const SiteDisc& disc : discs) {
    const char digit = format::DiscDigit(disc.disc);
    out += std::string("<section>\n<h2 id=\"cd") + digit + "\">" + format::DiscName(disc.disc) +
           "</h2>\n";
    out +=
        "<table class=\"directories\">\n<thead><tr><th>No.</th><th>Directory</th>"
        "<th>Files</th></tr></thead>\n<tbody>\n";
    for (const SiteListing& listing : disc.listings) {
      const auto number = format::ListingFileName(listing.directory_no).substr(0, 2);
      out += "<tr><td>" + number + "</td><td><a class=\"cp437\" href=\"" +
             ListingPagePath(disc.disc, listing.directory_no) + "\">";
      AppendHtml(out, TrimTrailingBlanks(listing.name));
      // The count kept by MakeListing is used rather than FileCount, because the entries
      // themselves have been let go by the time Finish makes this page.
      out += "</a></td><td>" + std::to_string(listing.files) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
  }
  out += kTail;
  return out;
}

std::string SearchPage(const SiteOptions& options) {
  std::string out;
  AppendHead(out, options, "Search", "search the file listings of its CD-ROM discs", "");
  // Deferred scripts run in the order they stand, once the page is parsed: meta.js has run before
  // search.js starts, and the form below already exists.
  out +=
      "<script src=\"search/meta.js\" defer></script>\n"
      "<script src=\"search.js\" defer></script>\n";
  AppendBanner(out, options, "");
  out +=
      "<h1>Search both discs</h1>\n"
      "<noscript><p class=\"noscript\">Searching needs scripts, which this browser does not "
      "run here. Every file is listed from <a href=\"index.html\">the index of the "
      "discs</a>.</p></noscript>\n"
      "<form id=\"search-form\" role=\"search\">\n"
      "<label for=\"search-text\">Text</label>\n"
      "<input id=\"search-text\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\">\n"
      "<button type=\"submit\">Search</button>\n"
      "</form>\n"
      "<p id=\"search-status\" aria-live=\"polite\">Letter case aside, a text is found "
      "wherever the catalogue broke its line.</p>\n"
      "<ol id=\"search-results\"></ol>\n"
      "<nav id=\"search-pages\" aria-label=\"Pages of hits\" hidden>"
      "<button type=\"button\" id=\"search-previous\">Previous page</button> "
      "<button type=\"button\" id=\"search-next\">Next page</button></nav>\n";
  out += kTail;
  return out;
}

namespace {

// The newest file's link: its listing's page, at its anchor.
std::string NewFileLink(const NewFile& file) {
  // The anchor is percent-escaped here but HTML-escaped where the id is written. The browser
  // decodes the fragment before it looks for the id.
  std::string out = ListingPagePath(file.disc, file.directory_no) + "#";
  AppendUrlPart(out, file.anchor);
  return out;
}

// `base_url` joined with a path of the site; the path alone without one.
std::string SiteAddress(const SiteOptions& options, std::string_view path) {
  // With no base address the links stay relative to the top of the site, which suits the files
  // that are written there.
  if (options.base_url.empty()) return std::string(path);
  std::string out = options.base_url;
  if (out.back() != '/') out += '/';
  out += path;
  return out;
}

}  // namespace

std::string NewFilesPage(const SiteOptions& options, const std::vector<NewFile>& newest) {
  std::string out;
  // Counts the files passed in, which are fewer than options.newest when the discs have fewer
  // dated files.
  const auto count = std::to_string(newest.size());
  AppendHead(out, options, "New files",
             "the " + count + " newest files of its CD-ROM discs, by their listings' dates", "");
  AppendBanner(out, options, "");
  out += "<h1>The " + count + " newest files</h1>\n";
  out +=
      "<p>By the dates of the listings, newest first; also as a <a "
      "href=\"feed.xml\">feed</a>.</p>\n";
  out +=
      "<table class=\"new-files\">\n<thead><tr><th>Date</th><th>File</th><th>Size</th>"
      "<th>Directory</th><th>Description</th></tr></thead>\n<tbody>\n";
  // Rows keep the order given; the caller has already sorted the files and cut them to length.
  for (const NewFile& file : newest) {
    out += "<tr><td><time datetime=\"" + IsoDate(file.date) + "\">" + IsoDate(file.date) +
           "</time></td><td><a class=\"cp437\" href=\"" + NewFileLink(file) + "\">";
    AppendHtml(out, file.file_name);
    out += "</a>";
    if (!file.download.empty()) {
      out += " <a href=\"";
      AppendHtmlUtf8(out, file.download);
      out += "\">(download)</a>";
    }
    out += "</td><td>";
    AppendHtml(out, file.size);
    out += "</td><td class=\"cp437\">";
    AppendHtml(out, file.caption);
    out += "</td><td class=\"cp437\">";
    AppendHtml(out, file.description);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  out += kTail;
  return out;
}

std::string AtomFeed(const SiteOptions& options, const std::vector<NewFile>& newest) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>";
  AppendHtmlUtf8(out, options.title);
  out += ": new files</title>\n<id>";
  // Atom requires an id, so a feed without a site address gets a fixed URN in its place.
  out += options.base_url.empty() ? "urn:vellumtracker:feed" : SiteAddress(options, "feed.xml");
  out += "</id>\n<link rel=\"alternate\" href=\"" + SiteAddress(options, "new.html") + "\"/>\n";
  // Takes the first file's date as the newest, so the files must come sorted. Atom requires this
  // element even in an empty feed, hence the fixed date. No clock is read: the same discs and
  // options give the same feed.
  out += "<updated>" + (newest.empty() ? std::string("1980-01-01") : IsoDate(newest[0].date)) +
         "T00:00:00Z</updated>\n<author><name>";
  AppendHtmlUtf8(out, options.title);
  out += "</name></author>\n";
  for (const NewFile& file : newest) {
    const auto link = SiteAddress(options, NewFileLink(file));
    out += "<entry>\n<title>";
    AppendHtml(out, file.file_name);
    out += " (";
    AppendHtml(out, file.caption);
    out += ")</title>\n<id>";
    // Feed readers tell entries apart by id. It is the page's address with the anchor or, without
    // a site address, a URN of disc, directory and anchor, ending for instance in
    // cd1:07:README.TXT.
    if (options.base_url.empty()) {
      out += std::string("urn:vellumtracker:cd") + format::DiscDigit(file.disc) + ":" +
             format::ListingFileName(file.directory_no).substr(0, 2) + ":";
      AppendUrlPart(out, file.anchor);
    } else {
      out += link;
    }
    out += "</id>\n<link rel=\"alternate\" href=\"" + link + "\"/>\n";
    if (!file.download.empty()) {
      out += "<link rel=\"enclosure\" href=\"";
      AppendHtmlUtf8(out, file.download);
      out += "\"/>\n";
    }
    // The listings give days without a time, so midnight UTC is written to fill the form Atom
    // needs.
    out += "<updated>" + IsoDate(file.date) + "T00:00:00Z</updated>\n<summary>";
    AppendHtml(out, file.size);
    out += " bytes: ";
    AppendHtml(out, file.description);
    out += "</summary>\n</entry>\n";
  }
  out += "</feed>\n";
  return out;
}

std::string Sitemap(const SiteOptions& options, const std::vector<SiteDisc>& discs) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  const auto add = [&](std::string_view path) {
    out += "<url><loc>" + SiteAddress(options, path) + "</loc></url>\n";
  };
  add("index.html");
  add("search.html");
  add("new.html");
  // Takes in listings whose bytes never came: Finish makes an empty page for each, so the address
  // exists.
  for (const SiteDisc& disc : discs) {
    for (const SiteListing& listing : disc.listings) {
      add(ListingPagePath(disc.disc, listing.directory_no));
    }
  }
  out += "</urlset>\n";
  return out;
}

std::string RobotsText(const SiteOptions& options) {
  std::string out = "User-agent: *\nAllow: /\n";
  // A robot takes only a full address of the sitemap.
  if (!options.base_url.empty()) out += "Sitemap: " + SiteAddress(options, "sitemap.xml") + "\n";
  return out;
}

// The thread that constructs the builder becomes the one that writes, so the other calls should
// come from it too. The search's writer holds on to this object, which therefore must stay where
// it is.
SiteBuilder::SiteBuilder(SiteOptions options, std::array<std::uint8_t, 256> fold, SiteWriter write)
    : options_(std::move(options)),
      fold_(fold),
      write_(std::move(write)),
      caller_(std::this_thread::get_id()),
      words_(std::make_unique<SearchWords>(
          fold_,
          [this](std::string_view path, std::string_view content) { Write(path, content); })) {}

// Defined here because the header only declares SearchWords, and destroying the unique_ptr needs
// the whole type.
SiteBuilder::~SiteBuilder() = default;

// Files are written by the caller's thread only, which is where the archive
// reader, when it starts unzip, lowers the process's limit on file sizes for
// a moment: the other threads leave theirs to be written at the next call.
void SiteBuilder::Write(std::string_view path, std::string_view content) {
  if (std::this_thread::get_id() != caller_) {
    const std::lock_guard lock(outbox_mutex_);
    // The outbox holds strings of its own: the path and content are views that may be gone before
    // the caller's thread gets to them.
    outbox_.emplace_back(path, content);
    return;
  }
  // What the other threads left goes out first, so that the outbox is also emptied while the
  // caller is busy writing.
  WriteWaiting();
  write_(path, content);
}

// Needed before anything that may move discs_ or that reads what MakeListing leaves in a listing.
void SiteBuilder::DrainPages() {
  for (auto& thread : pages_) thread.Drain();
}

void SiteBuilder::WriteWaiting() {
  std::deque<std::pair<std::string, std::string>> waiting;
  {
    const std::lock_guard lock(outbox_mutex_);
    // Taking the whole queue at once keeps the lock short: the files are written after it is
    // released, and the workers can go on adding meanwhile.
    waiting.swap(outbox_);
  }
  for (const auto& [path, content] : waiting) write_(path, content);
}

void SiteBuilder::BeginDisc(std::int16_t disc,
                            const std::array<std::string, 100>& directory_table) {
  DrainPages();  // the pages being made hold on to the discs
  WriteWaiting();
  SiteDisc& site_disc = discs_.emplace_back();
  site_disc.disc = disc;
  site_disc.directory_table = directory_table;
  for (std::int16_t n = 1; n < static_cast<std::int16_t>(directory_table.size()); ++n) {
    const auto& name = directory_table[static_cast<std::size_t>(n)];
    if (!IsListedDirectory(name)) continue;
    // All of a disc's listings are made here and none are added later. The jobs can therefore hold
    // references to them, and a listing's index can be had from its address.
    SiteListing& listing = site_disc.listings.emplace_back();
    listing.directory_no = n;
    listing.name = name;
  }
}

// Needs a disc begun, as back() of an empty vector is undefined. The paths are read by the page
// jobs, so they have to be set before the disc's first listing is added.
void SiteBuilder::SetFolderPaths(const std::array<std::string, 100>& folder_paths) {
  discs_.back().folder_paths = folder_paths;
  discs_.back().has_folder_paths = true;
}

// Set before the disc's listings for the same reason: each job reads this table on its own thread
// without a lock.
void SiteBuilder::SetFileNames(const format::FileNameTable& names) {
  discs_.back().file_names = names;
}

void SiteBuilder::AddListing(std::int16_t directory_no, std::string_view bytes) {
  WriteWaiting();
  SiteDisc& disc = discs_.back();
  for (SiteListing& listing : disc.listings) {
    if (listing.directory_no != directory_no) continue;
    // Copied, because the job runs after this call may have returned and the caller's buffer may
    // be gone. A directory number with no listing on the disc matches nothing here and is ignored.
    listing.bytes = bytes;
    // Listings are made side by side, each on one of the threads in turn.
    pages_[next_page_thread_++ % pages_.size()].Run([this, &disc, &listing] {
      // A job changes only its own listing. Of the others it reads just the number and name, for
      // the neighbours' links, and those stay as BeginDisc set them.
      listing.entries = SiteEntries(listing.bytes, disc.file_names, listing.directory_no);
      MakeListing(disc, listing);
    });
    return;
  }
}

// The listing's place in the index page's order.
std::uint32_t SiteBuilder::Ordinal(const SiteDisc& disc, const SiteListing& listing) const {
  std::uint32_t ordinal = 0;
  // Counts the listings of the discs before this one, whether or not their bytes have come, so the
  // arrival order does not matter: with 40 on the first disc, the third listing of the second is
  // 42. The disc is found by address, so it must be an element of discs_ and not a copy.
  for (const SiteDisc& other : discs_) {
    if (&other == &disc) break;
    ordinal += static_cast<std::uint32_t>(other.listings.size());
  }
  return ordinal + static_cast<std::uint32_t>(&listing - disc.listings.data());
}

namespace {

ListingNeighbours NeighboursOf(const SiteDisc& disc, const SiteListing& listing) {
  ListingNeighbours around;
  const auto at = static_cast<std::size_t>(&listing - disc.listings.data());
  if (at > 0) {
    const auto& previous = disc.listings[at - 1];
    around.previous_page = ListingPagePath(disc.disc, previous.directory_no);
    around.previous_caption = DirectoryCaption(disc.disc, previous.directory_no, previous.name);
  }
  // Written as at + 1 rather than size() - 1, which would wrap for an empty vector. Neighbours are
  // sought within the disc only.
  if (at + 1 < disc.listings.size()) {
    const auto& next = disc.listings[at + 1];
    around.next_page = ListingPagePath(disc.disc, next.directory_no);
    around.next_caption = DirectoryCaption(disc.disc, next.directory_no, next.name);
  }
  return around;
}

// Each entry's file address: the directory's folder, or the sub-folder of
// the heading above it (a long path is broken over heading records that
// follow one another).
std::vector<std::string> Downloads(const SiteOptions& options, const SiteDisc& disc,
                                   const SiteListing& listing) {
  std::vector<std::string> downloads;
  // An empty result means no links at all; otherwise there is one element for each entry, empty
  // where the entry names no file.
  if (options.files_url.empty() || !disc.has_folder_paths) return downloads;
  const std::string& own = disc.folder_paths[static_cast<std::size_t>(listing.directory_no)];
  // Files above the first heading lie in the directory's own folder.
  std::string folder = own;
  bool in_heading = false;
  downloads.resize(listing.entries.size());
  for (std::size_t e = 0; e < listing.entries.size(); ++e) {
    const SiteEntry& entry = listing.entries[e];
    if (!entry.heading_path.empty()) {
      // The headings GAMES/ and ARCADE in a row join to GAMES/ARCADE, while a heading after some
      // other entry starts afresh. A heading's path replaces the directory's folder and is not
      // added to it.
      folder = in_heading ? folder + entry.heading_path : entry.heading_path;
      in_heading = true;
      continue;
    }
    // Any entry without a heading path ends the run, even one that names no file. The folder stays
    // in force for the entries that follow.
    in_heading = false;
    if (!entry.file_name.empty()) {
      downloads[e] = FileAddress(options.files_url, disc.disc, folder, entry.file_name);
    }
  }
  return downloads;
}

// Files of the same date keep the order of the index page and then of their listing, as the order
// number holds both. The result is thus the same whichever thread finished first.
bool Newer(const NewFile& a, const NewFile& b) {
  return a.date != b.date ? a.date > b.date : a.order < b.order;
}

}  // namespace

void SiteBuilder::Finish() {
  DrainPages();
  std::vector<SearchListingInfo> search_listings;
  std::vector<NewFile> newest;
  for (SiteDisc& disc : discs_) {
    for (SiteListing& listing : disc.listings) {
      // Made on the caller's own thread, so its files are written at once. With no bytes and no
      // entries the page has a header and nothing below it.
      if (!listing.made) MakeListing(disc, listing);  // one the archive lacks: empty
      // Goes through discs and listings in the order that Ordinal counts, so a listing's index
      // here equals the ordinal its words were added under.
      search_listings.push_back({ListingPagePath(disc.disc, listing.directory_no),
                                 DirectoryCaption(disc.disc, listing.directory_no, listing.name),
                                 TextPartName(disc.disc, listing.directory_no),
                                 listing.entry_count});
      newest.insert(newest.end(), listing.newest.begin(), listing.newest.end());
    }
  }
  // Each listing offers at most options_.newest files, so sorting them together and cutting again
  // loses none of the true newest.
  std::sort(newest.begin(), newest.end(), Newer);
  if (newest.size() > options_.newest) newest.resize(options_.newest);
  Write("site.css", StyleSheet());
  Write("search.js", SearchScript());
  Write("favicon.svg", FavIcon());
  Write("index.html", IndexPage(options_, discs_));
  Write("search.html", SearchPage(options_));
  Write("new.html", NewFilesPage(options_, newest));
  Write("feed.xml", AtomFeed(options_, newest));
  Write("sitemap.xml", Sitemap(options_, discs_));
  Write("robots.txt", RobotsText(options_));
  words_->Write(search_listings);
  // The search's own thread may have left files in the outbox, and no later call will come to
  // write them.
  WriteWaiting();
}

// Writes the listing's page and its part of the search, keeps what the
// index, the search and the new files need and lets go of the rest, so that
// only one listing is held at a time.
void SiteBuilder::MakeListing(const SiteDisc& disc, SiteListing& listing) {
  const auto downloads = Downloads(options_, disc, listing);
  Write(ListingPagePath(disc.disc, listing.directory_no),
        ListingPage(options_, disc, listing, NeighboursOf(disc, listing), downloads));
  const auto ordinal = Ordinal(disc, listing);
  listing.files = FileCount(listing);
  listing.entry_count = static_cast<std::int32_t>(listing.entries.size());
  listing.newest.clear();
  // Only the newest of each listing can be among the newest of all.
  std::vector<std::uint32_t> dated;
  for (std::uint32_t e = 0; e < listing.entries.size(); ++e) {
    if (!listing.entries[e].file_name.empty() && listing.entries[e].date != 0) dated.push_back(e);
  }
  const auto keep = std::min(dated.size(), options_.newest);
  // Sorts indices instead of entries, and only as far as needed. Equal dates go by index, which
  // keeps the listing's order.
  std::partial_sort(dated.begin(), dated.begin() + static_cast<std::ptrdiff_t>(keep), dated.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      const auto date_a = listing.entries[a].date, date_b = listing.entries[b].date;
                      return date_a != date_b ? date_a > date_b : a < b;
                    });
  const auto caption = DirectoryCaption(disc.disc, listing.directory_no, listing.name);
  for (std::size_t k = 0; k < keep; ++k) {
    const auto e = dated[k];
    const SiteEntry& entry = listing.entries[e];
    // The listing's ordinal stands above the low 15 bits and the entry's index within them:
    // ordinal 2 and entry 5 give 65541. The order holds while the index is below 32768.
    listing.newest.push_back({entry.date, disc.disc, listing.directory_no, ordinal << 15 | e,
                              caption, entry.anchor, entry.file_name, entry.size,
                              std::string(EntryDescription(entry)),
                              e < downloads.size() ? downloads[e] : std::string()});
  }
  const auto part = TextPartName(disc.disc, listing.directory_no);
  // Must come before the next call, which moves the entries away.
  Write("search/" + part + ".js", TextPart(part, listing.entries));
  words_->AddListing(ordinal, std::move(listing.entries));
  // Keeps Finish from making this listing a second time, as an empty one.
  listing.made = true;
  listing.bytes = std::string();
  listing.entries = std::vector<SiteEntry>();
}

void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write) {
  SiteBuilder builder(options, fold, write);
  for (const SiteDisc& disc : discs) {
    builder.BeginDisc(disc.disc, disc.directory_table);
    // Set ahead of the listings, whose jobs start as soon as they are added.
    if (disc.has_folder_paths) builder.SetFolderPaths(disc.folder_paths);
    for (const SiteListing& listing : disc.listings) {
      builder.AddListing(listing.directory_no, listing.bytes);
    }
  }
  // Has to be called outright, as the destructor does not write the index and the other closing
  // files.
  builder.Finish();
}

}  // namespace vellum::web

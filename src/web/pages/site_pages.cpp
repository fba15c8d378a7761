/*
 * Puts each page together as one string, in a fixed order: AppendHead, which leaves the head
 * element open, then AppendBanner, which closes it and opens the body and main elements, then the
 * page's own content, then kTail, which closes what the banner opened. Text from the discs is
 * CP437 and goes through AppendHtml, while titles and download addresses are UTF-8 and go through
 * AppendHtmlUtf8. A listing page lies one folder down, so its links to the rest of the site start
 * with "../".
 */
#include "web/pages/site_pages.hpp"

#include <algorithm>
#include <cstdio>

#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"
#include "web/base/html_text.hpp"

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
  out += kHead;
  out += "<title>";
  // The page title and the description are appended as they are, so a caller must have escaped
  // them already; the board's title is escaped here.
  out += page_title_html;
  // The index page passes an empty title and gets the board's title alone, without the dash.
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

void AppendBanner(std::string& out, const SiteOptions& options, std::string_view prefix) {
  // Whatever belongs in the head, such as the search page's scripts, must be appended before this.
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

std::string Thousands(int number) {
  std::string digits = std::to_string(number);
  // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
  // 1234,567 at 4, then 1,234,567 at 1. The position is signed because a number of one or two
  // digits makes it negative, which ends the loop; three digits give 0, so no comma leads.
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
  // Without the limit, substr would throw for a record that starts past the end; with it such a
  // record is an empty view. Records start kRecordSize bytes apart, but only the first kTextSize
  // bytes of each are taken. The view is valid only as long as the listing's bytes.
  const auto from = std::min(bytes.size(), index * format::kRecordSize);
  return bytes.substr(from, format::kTextSize);
}

void AppendHeaderBlock(std::string& out, const SiteOptions& options, const SiteDisc& disc,
                       const SiteListing& listing) {
  std::array<std::string, 6> header;
  format::BuildListingHeader(header, disc.disc, listing.directory_no, disc.directory_table,
                             options.board_name);
  out += "<pre class=\"viewer-header\">";
  // Element 0 of the header is not shown; rows 1 to 5 are.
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
    // The line break stands between entries, outside their spans, so the block has no empty line
    // at its end.
    if (e > 0) out += '\n';
    out += "<span id=\"";
    // This id is where the links made by NewFileLink land.
    AppendHtml(out, entry.anchor);
    out += "\">";
    for (std::int32_t r = 0; r < entry.records; ++r) {
      if (r > 0) out += '\n';
      // An entry's records follow one another: first_record 12 with 3 records reads 12, 13 and 14.
      const auto record_no =
          static_cast<std::size_t>(entry.first_record) + static_cast<std::size_t>(r);
      // A short last record's missing bytes read as NULs, which are not written.
      const auto shown = format::ScreenRecord(RecordText(listing.bytes, record_no));
      // This is only a view, so the row it was cut from is kept in a variable of its own until the
      // row is written.
      std::string_view rest = TrimTrailingBlanks(shown);
      // Only an entry's first row carries the name. The list of downloads may be shorter than the
      // entries; those past its end get no link.
      if (r == 0 && e < downloads.size() && !downloads[e].empty()) {
        // The file's name, in columns 1 on, is the link to the file.
        out += "<a href=\"";
        AppendHtmlUtf8(out, downloads[e]);
        out += "\">";
        AppendHtml(out, rest.substr(0, entry.shown_name_size));
        out += "</a>";
        // Trimming may leave the row shorter than the name's width. substr above stops at the end
        // by itself, but remove_prefix must not be asked for more than there is.
        rest.remove_prefix(std::min(rest.size(), entry.shown_name_size));
      }
      AppendHtml(out, rest);
    }
    out += "</span>";
  }
  out += "</pre>\n";
}

}  // namespace

namespace {

// The neighbours' page paths count from the top of the site, hence the "../" before them. They are
// appended without escaping, while the captions are escaped.
void AppendNeighbours(std::string& out, std::int16_t disc, const ListingNeighbours& around) {
  out += "<nav class=\"listings\" aria-label=\"Listings\">";
  if (!around.previous_page.empty()) {
    out += "<a rel=\"prev\" href=\"../" + around.previous_page + "\">Previous: ";
    AppendHtml(out, around.previous_caption);
    out += "</a> ";
  }
  // Leads to the heading with the id "cd1" or the like that IndexPage writes for the disc. This
  // link is there even when the listing has no neighbours.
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
  // Zero stands for no date found yet, as it does for an entry without a date.
  std::int32_t first = 0, last = 0;
  for (const auto& entry : listing.entries) {
    if (entry.file_name.empty() || entry.date == 0) continue;
    // Dates written as yyyymmdd compare as plain numbers. The earliest needs the test for zero,
    // since no real date is below it; the latest can simply grow from zero. Dates 19930314, 0 and
    // 19900119 give 19900119 and 19930314.
    if (first == 0 || entry.date < first) first = entry.date;
    if (entry.date > last) last = entry.date;
  }
  // Files without a date still count here, though they were passed over above. If no file has a
  // date, the summary is the count alone.
  std::string summary = CountOfFiles(FileCount(listing));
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
  // Room for the text, a quarter more for markup and 4096 bytes for the page around it: a listing
  // of 100,000 bytes reserves 129,096. This only saves regrowing; a longer page still fits.
  out.reserve(listing.bytes.size() + listing.bytes.size() / 4 + 4096);
  // Escaped once here and then used in the title, the description, the heading and the label, so
  // it must not be escaped again.
  const auto caption = Html(DirectoryCaption(disc.disc, listing.directory_no, listing.name));
  const auto summary = ListingSummary(listing);
  AppendHead(out, options, caption, "the file listing of " + caption, "../");
  AppendBanner(out, options, "../");
  AppendNeighbours(out, disc.disc, around);
  out += "<h1>";
  out += caption;
  out += "</h1>\n<p class=\"summary\">" + summary + "</p>\n";
  // The tabindex lets the keyboard focus this block, so that it can be scrolled without a mouse.
  out += "<section class=\"viewer\" tabindex=\"0\" aria-label=\"The listing of ";
  out += caption;
  out += ", as the viewer shows it\">\n";
  AppendHeaderBlock(out, options, disc, listing);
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
    // The listing pages' "Up" links point at this id, so the two must be spelled alike.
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
      // Takes the stored count rather than calling FileCount, so the entries need not be in memory
      // any more. The count must be set before the index is made, or the row shows 0.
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
  // These go in while the head is still open. Deferred scripts run in document order once the page
  // is parsed, so search/meta.js has set its data before search.js starts, and the form below
  // already exists.
  out +=
      "<script src=\"search/meta.js\" defer></script>\n"
      "<script src=\"search.js\" defer></script>\n";
  AppendBanner(out, options, "");
  // The policy in kHead allows no form to be sent anywhere, so the search depends on the scripts;
  // without them the noscript text points to the index. The buttons for pages of hits start
  // hidden.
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

std::string NewFilesPage(const SiteOptions& options, const std::vector<NewFile>& newest) {
  std::string out;
  // The number of files really in the list, which may be lower than options.newest.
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
  for (const NewFile& file : newest) {
    out += "<tr><td><time datetime=\"" + IsoDate(file.date) + "\">" + IsoDate(file.date) +
           "</time></td><td><a class=\"cp437\" href=\"" + NewFileLink(file) + "\">";
    AppendHtml(out, file.file_name);
    out += "</a>";
    // The name itself leads to the entry in its listing; a second link to the file is added only
    // where an address is known.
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

}  // namespace vellum::web

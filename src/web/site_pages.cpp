#include "web/site_pages.hpp"

#include <algorithm>

#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"
#include "web/html_text.hpp"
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

constexpr std::size_t kRowWidth = format::kDisplayWidth;

// Blanks and NULs (which show as blanks) at the end of a row are not written.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// `prefix` is "" for a page at the top of the site, "../" for a listing.
void AppendHead(std::string& out, const SiteOptions& options, std::string_view page_title_html,
                std::string_view prefix) {
  out += kHead;
  out += "<title>";
  out += page_title_html;
  if (!page_title_html.empty()) out += " - ";
  AppendHtmlUtf8(out, options.title);
  out += "</title>\n<link rel=\"stylesheet\" href=\"";
  out += prefix;
  out += "site.css\">\n";
}

void AppendBanner(std::string& out, const SiteOptions& options, std::string_view prefix) {
  out += "</head>\n<body>\n<header>\n<p class=\"board\">";
  AppendHtmlUtf8(out, options.title);
  out += "</p>\n<nav><a href=\"";
  out += prefix;
  out += "index.html\">Discs</a> <a href=\"";
  out += prefix;
  out += "search.html\">Search</a></nav>\n</header>\n<main>\n";
}

constexpr std::string_view kTail = "</main>\n</body>\n</html>\n";

// "CD-ROM-1 07 Communications", as HTML.
std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name) {
  return Html(format::DirectoryCaption(disc, directory_no, name));
}

// The record `index` (from 0) of a listing's bytes: a short last record reads
// NUL-filled, as the viewer reads it.
std::string_view RecordText(std::string_view bytes, std::size_t index) {
  const auto from = std::min(bytes.size(), index * format::kRecordSize);
  return bytes.substr(from, format::kTextSize);
}

void AppendHeaderBlock(std::string& out, const SiteDisc& disc, const SiteListing& listing) {
  std::array<std::string, 6> header;
  format::BuildListingHeader(header, disc.disc, listing.directory_no, disc.directory_table);
  out += "<pre class=\"viewer-header\">";
  for (std::size_t i = 1; i < header.size(); ++i) {
    if (i > 1) out += '\n';
    // Placed as the header window places it (format::ScreenHeaderRow).
    AppendHtml(out, WithoutTrailingBlanks(format::ScreenHeaderRow(header[i])));
  }
  out += "</pre>\n";
}

void AppendListingBlock(std::string& out, const SiteListing& listing) {
  out += "<pre class=\"viewer-listing\">";
  for (std::size_t e = 0; e < listing.entries.size(); ++e) {
    const SiteEntry& entry = listing.entries[e];
    if (e > 0) out += '\n';
    out += "<span id=\"";
    AppendHtml(out, entry.anchor);
    out += "\">";
    for (std::int32_t r = 0; r < entry.records; ++r) {
      if (r > 0) out += '\n';
      const auto record_no =
          static_cast<std::size_t>(entry.first_record) + static_cast<std::size_t>(r);
      // A short last record's missing bytes read as NULs, which are not written.
      AppendHtml(out,
                 WithoutTrailingBlanks(format::ScreenRecord(RecordText(listing.bytes, record_no))));
    }
    out += "</span>";
  }
  out += "</pre>\n";
}

}  // namespace

bool IsListedDirectory(std::string_view name) { return !WithoutTrailingBlanks(name).empty(); }

int FileCount(const SiteListing& listing) {
  return static_cast<int>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                        [](const SiteEntry& e) { return !e.file_name.empty(); }));
}

std::string ListingPagePath(std::int16_t disc, std::int16_t directory_no) {
  return std::string("cd") + format::DiscDigit(disc) + "/" +
         format::ListingFileName(directory_no).substr(0, 2) + ".html";
}

std::string ListingPage(const SiteOptions& options, const SiteDisc& disc,
                        const SiteListing& listing) {
  std::string out;
  out.reserve(listing.bytes.size() + listing.bytes.size() / 4 + 2048);
  const auto caption = DirectoryCaption(disc.disc, listing.directory_no, listing.name);
  AppendHead(out, options, caption, "../");
  AppendBanner(out, options, "../");
  out += "<h1>";
  out += caption;
  out += "</h1>\n<div class=\"viewer\">\n";
  AppendHeaderBlock(out, disc, listing);
  AppendListingBlock(out, listing);
  out += "</div>\n";
  out += kTail;
  return out;
}

std::string IndexPage(const SiteOptions& options, const std::vector<SiteDisc>& discs) {
  std::string out;
  AppendHead(out, options, "", "");
  AppendBanner(out, options, "");
  out += "<h1>The CD-ROM catalogue</h1>\n";
  for (const SiteDisc& disc : discs) {
    out += "<section>\n<h2>" + format::DiscName(disc.disc) + "</h2>\n";
    out +=
        "<table class=\"directories\">\n<thead><tr><th>No.</th><th>Directory</th>"
        "<th>Files</th></tr></thead>\n<tbody>\n";
    for (const SiteListing& listing : disc.listings) {
      const auto number = format::ListingFileName(listing.directory_no).substr(0, 2);
      out += "<tr><td>" + number + "</td><td><a class=\"cp437\" href=\"" +
             ListingPagePath(disc.disc, listing.directory_no) + "\">";
      AppendHtml(out, WithoutTrailingBlanks(listing.name));
      out += "</a></td><td>" + std::to_string(listing.files) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n</section>\n";
  }
  out += kTail;
  return out;
}

std::string SearchPage(const SiteOptions& options) {
  std::string out;
  AppendHead(out, options, "Search", "");
  out +=
      "<script src=\"search-index.js\" defer></script>\n"
      "<script src=\"search.js\" defer></script>\n";
  AppendBanner(out, options, "");
  out +=
      "<h1>Search both discs</h1>\n"
      "<form id=\"search-form\" role=\"search\">\n"
      "<label for=\"search-text\">Text</label>\n"
      "<input id=\"search-text\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\">\n"
      "<button type=\"submit\">Search</button>\n"
      "</form>\n"
      "<p id=\"search-status\" aria-live=\"polite\">Letter case aside, a text is found "
      "wherever the catalogue broke its line.</p>\n"
      "<ol id=\"search-results\"></ol>\n";
  out += kTail;
  return out;
}

std::string ListingSearchPart(const SiteDisc& disc, const SiteListing& listing) {
  std::string out = std::string("[") + format::DiscDigit(disc.disc) + ", \"" +
                    ListingPagePath(disc.disc, listing.directory_no) + "\", ";
  AppendScriptString(out, format::DirectoryCaption(disc.disc, listing.directory_no, listing.name));
  out += ", [";
  for (std::size_t e = 0; e < listing.entries.size(); ++e) {
    out += e == 0 ? "\n[" : ",\n[";
    AppendScriptString(out, listing.entries[e].anchor);
    out += ", ";
    AppendScriptString(out, listing.entries[e].shown_text);
    out += ']';
  }
  out += "]]";
  return out;
}

std::string SearchIndexScript(const std::vector<SiteDisc>& discs,
                              const std::array<std::uint8_t, 256>& fold) {
  std::string glyphs, folded;
  for (std::size_t b = 0; b < fold.size(); ++b) {
    glyphs += static_cast<char>(b);
    folded += static_cast<char>(fold[b]);
  }
  std::size_t size = 4096;
  for (const SiteDisc& disc : discs) {
    for (const SiteListing& listing : disc.listings) size += listing.search_part.size() + 2;
  }
  std::string out;
  out.reserve(size);
  out +=
      "\"use strict\";\n// Written by vellumtracker export-html.\n"
      "window.vellumSearchIndex = {\n\"glyphs\": ";
  AppendScriptString(out, glyphs);
  out += ",\n\"folded\": ";
  AppendScriptString(out, folded);
  out += ",\n\"directories\": [";
  bool first = true;
  for (const SiteDisc& disc : discs) {
    for (const SiteListing& listing : disc.listings) {
      out += first ? "\n" : ",\n";
      first = false;
      out += listing.search_part;
    }
  }
  out += "\n]\n};\n";
  return out;
}

SiteBuilder::SiteBuilder(SiteOptions options, std::array<std::uint8_t, 256> fold, SiteWriter write)
    : options_(std::move(options)), fold_(fold), write_(std::move(write)) {}

void SiteBuilder::BeginDisc(std::int16_t disc,
                            const std::array<std::string, 100>& directory_table) {
  SiteDisc& site_disc = discs_.emplace_back();
  site_disc.disc = disc;
  site_disc.directory_table = directory_table;
  for (std::int16_t n = 1; n < static_cast<std::int16_t>(directory_table.size()); ++n) {
    const auto& name = directory_table[static_cast<std::size_t>(n)];
    if (!IsListedDirectory(name)) continue;
    SiteListing& listing = site_disc.listings.emplace_back();
    listing.directory_no = n;
    listing.name = name;
  }
}

void SiteBuilder::AddListing(std::int16_t directory_no, std::string_view bytes) {
  SiteDisc& disc = discs_.back();
  for (SiteListing& listing : disc.listings) {
    if (listing.directory_no != directory_no) continue;
    listing.bytes = bytes;
    listing.entries = SiteEntries(listing.bytes);
    MakeListing(disc, listing);
    return;
  }
}

void SiteBuilder::RestartDisc() {
  for (SiteListing& listing : discs_.back().listings) {
    listing.made = false;
    listing.search_part.clear();
  }
}

void SiteBuilder::Finish() {
  for (SiteDisc& disc : discs_) {
    for (SiteListing& listing : disc.listings) {
      if (!listing.made) MakeListing(disc, listing);  // one the archive lacks: empty
    }
  }
  write_("site.css", StyleSheet());
  write_("search.js", SearchScript());
  write_("index.html", IndexPage(options_, discs_));
  write_("search.html", SearchPage(options_));
  write_("search-index.js", SearchIndexScript(discs_, fold_));
}

// Writes the listing's page, keeps what the index and the search need and
// lets go of the rest, so that only one listing is held at a time.
void SiteBuilder::MakeListing(const SiteDisc& disc, SiteListing& listing) {
  write_(ListingPagePath(disc.disc, listing.directory_no), ListingPage(options_, disc, listing));
  listing.files = FileCount(listing);
  listing.search_part = ListingSearchPart(disc, listing);
  listing.made = true;
  listing.bytes = std::string();
  listing.entries = std::vector<SiteEntry>();
}

void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write) {
  SiteBuilder builder(options, fold, write);
  for (const SiteDisc& disc : discs) {
    builder.BeginDisc(disc.disc, disc.directory_table);
    for (const SiteListing& listing : disc.listings) {
      builder.AddListing(listing.directory_no, listing.bytes);
    }
  }
  builder.Finish();
}

}  // namespace vellum::web

/*
 * Shared rules for addresses, dates and counts, kept in one place so that a link made by a feed or
 * a page leads to the path of the listing's page.
 */
#include "web/pages/site_model.hpp"

#include <algorithm>
#include <cstdio>

#include "format/listing_header.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "web/base/html_text.hpp"

namespace vellum::web {

bool IsListedDirectory(std::string_view name) { return !format::TrimTrailingBlanks(name).empty(); }

int FileCount(const SiteListing& listing) {
  return static_cast<int>(std::count_if(listing.entries.begin(), listing.entries.end(),
                                        [](const SiteEntry& e) { return !e.file_name.empty(); }));
}

std::string ListingPagePath(std::int16_t disc, std::int16_t directory_no) {
  // The first two characters of the listing file's name become the page's name.
  return std::string("cd") + format::DiscDigit(disc) + "/" +
         format::ListingFileName(directory_no).substr(0, 2) + ".html";
}

std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name) {
  return format::DirectoryCaption(disc, directory_no, name);
}

// "1993-03-14" of 19930314.
std::string IsoDate(std::int32_t date) {
  char text[16];
  // For 19930314 the parts are 1993, then 199303 % 100 = 3, padded to "03", then 14. A date of 0
  // would read "0000-00-00", so ListingSummary skips it.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return text;
}

std::string NewFileLink(const NewFile& file) {
  // Only the anchor is encoded; the "#" must stay a plain separator.
  std::string out = ListingPagePath(file.disc, file.directory_no) + "#";
  AppendUrlPart(out, file.anchor);
  return out;
}

}  // namespace vellum::web

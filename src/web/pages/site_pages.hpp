// The catalogue's web pages, built from what the builder has read off the
// discs. Every page is UTF-8 HTML that needs nothing from elsewhere: one
// style sheet and, on the search page only, two scripts of the site's own,
// as a Content-Security-Policy in each page says.
//
//   index.html          both discs: their directories, file counts, links
//   cd1/07.html         one listing: the header lines and the records as the
//                       viewer shows them, an anchor per entry (#XWING.ZIP),
//                       the listings beside it, its count of files and dates
//   search.html         the search over both discs, offline, from file://
//   new.html            the newest files by the listings' dates
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "web/pages/site_model.hpp"

namespace vellum::web {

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
// The newest files, newest first.
std::string NewFilesPage(const SiteOptions& options, const std::vector<NewFile>& newest);

}  // namespace vellum::web

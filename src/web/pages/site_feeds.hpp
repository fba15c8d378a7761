// What the site gives feed readers, robots and search engines: the Atom feed
// of the newest files, robots.txt and the sitemap. Addresses and the title
// are escaped as XML wants them.
//
//   feed.xml     the newest files, newest first
//   sitemap.xml  the pages' full addresses: only with a base URL
//   robots.txt   everything allowed; the sitemap, where there is one
#pragma once

#include <string>
#include <vector>

#include "web/pages/site_model.hpp"

namespace vellum::web {

std::string AtomFeed(const SiteOptions& options, const std::vector<NewFile>& newest);
// The pages at their full addresses; for a site with options.base_url.
std::string Sitemap(const SiteOptions& options, const std::vector<SiteDisc>& discs);
std::string RobotsText(const SiteOptions& options);

}  // namespace vellum::web

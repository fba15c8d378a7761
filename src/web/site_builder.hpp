// The catalogue's web site, made as the discs are read: the pages (web/pages),
// the search's parts (web/search), the feeds and the site's own files.
//
//   index.html, cd1/07.html, search.html, new.html   (web/pages/site_pages.hpp)
//   search/                what the search reads, in parts (web/search)
//   search.js, site.css    the site's own script and style
//   feed.xml, sitemap.xml, robots.txt                (web/pages/site_feeds.hpp)
//   favicon.svg, favicon.ico
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "web/base/job_thread.hpp"
#include "web/base/site_writer.hpp"
#include "web/pages/site_model.hpp"

namespace vellum::web {

class SearchWords;

// The site made as the discs are read, one listing at a time: each listing's
// page and its part of the search are written as soon as it comes, in
// whatever order, on threads of their own (pages, search) while the caller
// reads on, and written from there (`write` is called from those threads,
// one call at a time); what failed there is thrown by the next call but
// AddListing; the index, the search, the new files, the feed and the sitemap
// when all have come.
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
  // The same, taking the bytes over rather than copying them.
  void AddListing(std::int16_t directory_no, std::string&& bytes);
  // Writes the pages of listed directories that never came (empty), then the
  // rest of the site.
  void Finish();

 private:
  void MakeListing(const SiteDisc& disc, SiteListing& listing);
  // write_, from any thread (see the .cpp).
  void Write(std::string_view path, std::string_view content);
  void DrainPages();
  std::uint32_t Ordinal(const SiteDisc& disc, const SiteListing& listing) const;

  SiteOptions options_;
  std::array<std::uint8_t, 256> fold_;
  SiteWriter write_;
  std::mutex write_mutex_;  // one file at a time through write_
  std::vector<SiteDisc> discs_;
  std::unique_ptr<SearchWords> words_;  // its thread writes through write_
  std::size_t next_page_thread_ = 0;
  // Each makes one listing at a time with none queued: the reader waits for
  // a free one, so that few listings are held at once.
  std::array<JobThread, 3> pages_{JobThread(1), JobThread(1),
                                  JobThread(1)};  // last: their jobs use all the above
};

// The whole site of discs already read, through a SiteBuilder.
void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write);

}  // namespace vellum::web

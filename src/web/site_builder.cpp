#include "web/site_builder.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "web/entries/site_entries.hpp"

#include "web/file_links.hpp"
#include "web/pages/site_assets.hpp"
#include "web/pages/site_feeds.hpp"
#include "web/pages/site_pages.hpp"
#include "web/search/search_index.hpp"
#include "web/search/search_script.hpp"

namespace vellum::web {

SiteBuilder::SiteBuilder(SiteOptions options, std::array<std::uint8_t, 256> fold, SiteWriter write)
    : options_(std::move(options)),
      fold_(fold),
      write_(std::move(write)),
      words_(std::make_unique<SearchWords>(
          fold_,
          [this](std::string_view path, std::string_view content) { Write(path, content); })) {}

SiteBuilder::~SiteBuilder() = default;

// Files are written from whichever thread made them, one at a time: the
// writer need not take several at once.
void SiteBuilder::Write(std::string_view path, std::string_view content) {
  const std::lock_guard lock(write_mutex_);
  write_(path, content);
}

void SiteBuilder::DrainPages() {
  for (auto& thread : pages_) thread.Drain();
}

void SiteBuilder::BeginDisc(std::int16_t disc,
                            const std::array<std::string, 100>& directory_table) {
  DrainPages();  // the pages being made hold on to the discs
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

void SiteBuilder::SetFolderPaths(const std::array<std::string, 100>& folder_paths) {
  discs_.back().folder_paths = folder_paths;
  discs_.back().has_folder_paths = true;
}

void SiteBuilder::SetFileNames(const format::FileNameTable& names) {
  discs_.back().file_names = names;
}

void SiteBuilder::AddListing(std::int16_t directory_no, std::string_view bytes) {
  AddListing(directory_no, std::string(bytes));
}

void SiteBuilder::AddListing(std::int16_t directory_no, std::string&& bytes) {
  SiteDisc& disc = discs_.back();
  for (SiteListing& listing : disc.listings) {
    if (listing.directory_no != directory_no) continue;
    listing.bytes = std::move(bytes);
    std::function<void()> job = [this, &disc, &listing] {
      listing.entries = SiteEntries(listing.bytes, disc.file_names, listing.directory_no);
      MakeListing(disc, listing);
    };
    // Listings are made side by side: on the first thread free, or else on
    // the next one in turn once it is.
    for (std::size_t tried = 0; tried < pages_.size(); ++tried) {
      if (pages_[next_page_thread_++ % pages_.size()].TryRun(job)) return;
    }
    pages_[next_page_thread_++ % pages_.size()].Run(std::move(job));
    return;
  }
}

// The listing's place in the index page's order.
std::uint32_t SiteBuilder::Ordinal(const SiteDisc& disc, const SiteListing& listing) const {
  std::uint32_t ordinal = 0;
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
  if (at + 1 < disc.listings.size()) {
    const auto& next = disc.listings[at + 1];
    around.next_page = ListingPagePath(disc.disc, next.directory_no);
    around.next_caption = DirectoryCaption(disc.disc, next.directory_no, next.name);
  }
  return around;
}

bool Newer(const NewFile& a, const NewFile& b) {
  return a.date != b.date ? a.date > b.date : a.order < b.order;
}

}  // namespace

void SiteBuilder::Finish() {
  DrainPages();
  std::vector<SearchListingInfo> search_listings;
  std::vector<const NewFile*> candidates;  // each listing's newest
  for (SiteDisc& disc : discs_) {
    for (SiteListing& listing : disc.listings) {
      if (!listing.made) MakeListing(disc, listing);  // one the archive lacks: empty
      search_listings.push_back({ListingPagePath(disc.disc, listing.directory_no),
                                 DirectoryCaption(disc.disc, listing.directory_no, listing.name),
                                 TextPartName(disc.disc, listing.directory_no),
                                 listing.entry_count});
      for (const NewFile& file : listing.newest) candidates.push_back(&file);
    }
  }
  // Only the newest of all are sorted and copied.
  const auto keep = std::min(candidates.size(), options_.newest);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep),
                    candidates.end(),
                    [](const NewFile* a, const NewFile* b) { return Newer(*a, *b); });
  std::vector<NewFile> newest;
  for (std::size_t k = 0; k < keep; ++k) newest.push_back(*candidates[k]);
  Write("site.css", StyleSheet());
  Write("search.js", SearchScript());
  Write("favicon.svg", FavIcon());
  Write("favicon.ico", FavIconIco());
  Write("index.html", IndexPage(options_, discs_));
  Write("search.html", SearchPage(options_));
  Write("new.html", NewFilesPage(options_, newest));
  Write("feed.xml", AtomFeed(options_, newest));
  // A sitemap takes full addresses: only with the site's.
  if (!options_.base_url.empty()) Write("sitemap.xml", Sitemap(options_, discs_));
  Write("robots.txt", RobotsText(options_));
  words_->Write(search_listings);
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
  std::partial_sort(dated.begin(), dated.begin() + static_cast<std::ptrdiff_t>(keep), dated.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      const auto date_a = listing.entries[a].date, date_b = listing.entries[b].date;
                      return date_a != date_b ? date_a > date_b : a < b;
                    });
  const auto caption = DirectoryCaption(disc.disc, listing.directory_no, listing.name);
  for (std::size_t k = 0; k < keep; ++k) {
    const auto e = dated[k];
    const SiteEntry& entry = listing.entries[e];
    listing.newest.push_back({entry.date, disc.disc, listing.directory_no, ordinal << 15 | e,
                              caption, entry.anchor, entry.file_name, entry.size,
                              std::string(EntryDescription(entry)),
                              e < downloads.size() ? downloads[e] : std::string()});
  }
  const auto part = TextPartName(disc.disc, listing.directory_no);
  Write("search/" + part + ".js", TextPart(part, listing.entries));
  words_->AddListing(ordinal, listing.entries);
  listing.made = true;
  // Swapped out, not assigned: a string assigned an empty one keeps its
  // buffer, and the listing's bytes would stay held until the end.
  std::string().swap(listing.bytes);
  listing.entries = std::vector<SiteEntry>();
}

void WriteSite(const SiteOptions& options, const std::vector<SiteDisc>& discs,
               const std::array<std::uint8_t, 256>& fold, const SiteWriter& write) {
  SiteBuilder builder(options, fold, write);
  for (const SiteDisc& disc : discs) {
    builder.BeginDisc(disc.disc, disc.directory_table);
    if (disc.has_folder_paths) builder.SetFolderPaths(disc.folder_paths);
    for (const SiteListing& listing : disc.listings) {
      builder.AddListing(listing.directory_no, listing.bytes);
    }
  }
  builder.Finish();
}

}  // namespace vellum::web

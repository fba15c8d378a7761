#include "web/search/search_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "web/entries/site_entries.hpp"

namespace vellum::web {
namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// Listing `l` of `kListings`: entries whose words recur across listings in
// a different order in each, and one word of the listing's own.
constexpr std::uint32_t kListings = 6;
std::vector<SiteEntry> EntriesOf(std::uint32_t l) {
  static const char* const kWords[] = {"modem", "game", "editor", "viewer", "sound"};
  std::vector<SiteEntry> entries;
  for (std::uint32_t e = 0; e < 4; ++e) {
    SiteEntry& entry = entries.emplace_back();
    entry.shown_text = std::string(kWords[(l + e) % 5]) + " " + kWords[(l * 3 + e) % 5];
    if (e == 2) entry.shown_text += " only" + std::string(1, static_cast<char>('a' + l));
  }
  return entries;
}

Files SearchOfListingsIn(const std::vector<std::uint32_t>& order) {
  Files files;
  std::vector<SearchListingInfo> listings;
  {
    SearchWords words(SearchFoldTable(), [&](std::string_view path, std::string_view content) {
      files[std::string(path)] = content;
    });
    for (std::uint32_t l = 0; l < kListings; ++l) {
      listings.push_back({"cd1/0" + std::to_string(l + 1) + ".html", "Directory",
                          TextPartName(1, static_cast<std::int16_t>(l + 1)), 4});
    }
    for (const auto l : order) words.AddListing(l, EntriesOf(l));
    words.Write(listings);
  }
  return files;
}

// The listings come from the page threads as each is made: the search they
// make must not depend on the order, as neither the words' order in a part
// nor their entries (kept as steps from one listing to another, back as
// well as forward).
TEST(SearchIndex, TheWordsAreTheSameWhateverOrderTheListingsComeIn) {
  std::vector<std::uint32_t> order(kListings);
  std::iota(order.begin(), order.end(), 0U);
  const Files in_order = SearchOfListingsIn(order);
  ASSERT_TRUE(in_order.contains("search/w-000.js"));
  // "onlyc" is entry 2 of listing 2: entry 4 * 2 + 2.
  EXPECT_NE(in_order.at("search/w-000.js").find("\"a\""), std::string::npos);
  std::reverse(order.begin(), order.end());
  EXPECT_EQ(SearchOfListingsIn(order), in_order);
  order = {3, 0, 5, 1, 4, 2};
  EXPECT_EQ(SearchOfListingsIn(order), in_order);
}

}  // namespace
}  // namespace vellum::web

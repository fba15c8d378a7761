// find's search, apart from what is made of its results: it reads a disc's
// catalogue and gives every matching entry, as a hit, to a sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/listing_search.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::app {

// One matching entry. Its views hold only while the sink is given it.
struct FindHit {
  std::int16_t disc = 0;
  std::int16_t directory_no = 0;
  std::string_view directory_name;            // CP437, without trailing blanks
  std::span<const std::string_view> records;  // the entry's record texts, CP437
  // CP437, the file's whole name (catalogue::EntryFileName); empty for a
  // heading, rule or banner.
  std::string_view file_name;
  // What matched (catalogue::JoinedShownText) and where; only for a sink
  // that wants them (HitSink::WantsMatches), else empty.
  std::string_view shown_text;
  std::span<const catalogue::MatchSpan> spans;
};

// Where the hits go. Within a listing they come in listing order; listings
// come in any order.
class HitSink {
 public:
  virtual ~HitSink() = default;
  virtual void Take(const FindHit& hit) = 0;
  // Whether hits need their shown text and spans, which cost a little.
  virtual bool WantsMatches() const = 0;
};

// Searches the catalogue of disc `disc` in the archive at `archive_path`,
// giving each hit to `sink`, and returns what could not be read, one line
// each (catalogue::ReadDiscCatalogue). A FatalError of the reader goes on up.
std::vector<std::string> SearchDisc(platform::ArchiveReader& reader, std::int16_t disc,
                                    const std::string& archive_path,
                                    const catalogue::EntryMatcher& matcher, HitSink& sink);

}  // namespace vellum::app

// How find writes its hits: each printer makes a hit's text for one form of
// output, in the output's character set. None of them lets a catalogue byte
// out as a control code.
#pragma once

#include <memory>
#include <string>

#include "app/find_search.hpp"
#include "text/charset.hpp"

namespace vellum::app {

class HitPrinter {
 public:
  virtual ~HitPrinter() = default;
  // Appends the hit's lines to `out`.
  virtual void Print(const FindHit& hit, std::string& out) const = 0;
  // Whether it prints what matched (FindHit::shown_text and spans).
  virtual bool PrintsMatches() const { return false; }
};

// The entry: its first record after the disc, the directory number and name
// ("CD-ROM-1 07 Communications: "), its continuations under it indented by
// as much; each record in its display form without trailing blanks.
std::unique_ptr<HitPrinter> MakeEntryPrinter(const text::Charset& charset);

// One line of the disc, directory and file name; a hit without a file name
// prints nothing.
std::unique_ptr<HitPrinter> MakeFileNamePrinter(const text::Charset& charset);

// One JSON object a line:
//   {"disc":1,"directory":7,"directory_name":"Communications",
//    "file":"TELIX35.ZIP","records":["TELIX35.ZIP ...","sorts of services"],
//    "text":"TELIX35.ZIP ... sorts of services","spans":[[40,45]]}
// "file" is null for a heading, rule or banner; "records" are as the entry
// printer shows them, "text" is what the search matched (the records joined
// by one blank at each break), and "spans" are the [start, end) characters
// of "text" that matched. UTF-8 when `charset` is Unicode; otherwise every
// character past ASCII is written as a \u escape, so the line stays
// printable ASCII.
std::unique_ptr<HitPrinter> MakeJsonPrinter(const text::Charset& charset);

}  // namespace vellum::app

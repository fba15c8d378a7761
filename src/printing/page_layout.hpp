// The printed page layout: a listing printed as numbered 66-line pages. Each
// page has a seven-line header from the listing header, 52 listing lines and
// a seven-line footer block with the page number; no form feed is ever sent,
// the page exists only as this count of lines. This file decides what goes on
// which printer line and when a job stops; where the lines go is the printer
// channel's business, and opening, counting and closing the listing file is
// the print command's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/listing_record.hpp"
#include "printing/printer_channel.hpp"
#include "screen/key_source.hpp"

namespace vellum::printing {

inline constexpr int kLinesPerPage = 66;
inline constexpr int kListingLinesPerPage = 52;

// Page lines 1 to 7: an empty line, ListingHeader slots 1 to 5 each centred
// on 80 columns (slot 0 is not printed), and 78 "-".
void PrintPageHeader(PrinterChannel& printer, const std::array<std::string, 6>& ListingHeader);

// Prints records 1 to RecordCount as pages: the first page header, one line
// per record (its display form), the footer of every full page followed by
// the next page's header, and the last page completed with empty lines and
// its footer. A listing without records prints one empty page 1.
//
// Before each listing line one key is polled from `keys` (never waiting): Esc
// stops the job after that line; other keys are consumed and ignored.
// `read_record` is called with 1, 2, ... and never past RecordCount.
// platform::PrinterFault from the channel is passed on; the job is over then.
void PrintListing(std::int16_t RecordCount,
                  const std::function<format::ListingRecord(int record_no)>& read_record,
                  const std::array<std::string, 6>& ListingHeader, PrinterChannel& printer,
                  screen::KeySource& keys);

}  // namespace vellum::printing

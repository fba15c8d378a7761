#include "printing/page_layout.hpp"

#include <optional>
#include <string_view>

#include "format/listing_header.hpp"
#include "format/shown_text.hpp"
#include "screen/key.hpp"

namespace vellum::printing {
namespace {

constexpr int kFooterGapLines = 3;  // empty lines on each side of the footer

// The printer column, counted from 1, at which `text` starts when centred on
// the 80 columns.
int PrinterColumn(std::string_view text) {
  return format::CentreColumn(1, kPrinterColumns, static_cast<int>(text.size()));
}

// A header line centred as format::PrintedHeaderIndent places it, its bytes
// as shown: a CR or LF in a directory name cannot break the printed line.
void PrintCentredHeaderLine(PrinterChannel& printer, std::string_view text) {
  const std::size_t indent = format::PrintedHeaderIndent(text);
  if (indent > 0) printer.Print(std::string(indent, ' '));
  printer.PrintLine(format::ShownBytes(text));
}

void PrintEmptyLines(PrinterChannel& printer, int count) {
  for (int i = 0; i < count; ++i) printer.EndLine();
}

// Page lines 60 to 66. The page number takes its standard decimal form, with
// the blank that stands for its sign.
void PrintFooter(PrinterChannel& printer, int page_no) {
  const std::string text = "Page - " + std::to_string(page_no);
  PrintEmptyLines(printer, kFooterGapLines);
  printer.Print(std::string(PrinterColumn(text) - 1, ' '));
  printer.PrintLine(text);
  PrintEmptyLines(printer, kFooterGapLines);
}

// One key, if one is waiting: Esc stops the job after this line; any other
// key, extended keys and mouse events included, is consumed and changes
// nothing.
bool EscWasRead(screen::KeySource& keys) {
  const std::optional<screen::Key> key = keys.Poll();
  return key && key->IsChar(screen::ch::kEsc);
}

}  // namespace

void PrintPageHeader(PrinterChannel& printer, const std::array<std::string, 6>& ListingHeader) {
  printer.EndLine();
  for (int slot = 1; slot <= 5; ++slot) PrintCentredHeaderLine(printer, ListingHeader[slot]);
  printer.PrintLine(std::string(format::kDisplayWidth, '-'));
}

void PrintListing(std::int16_t RecordCount,
                  const std::function<format::ListingRecord(int record_no)>& read_record,
                  const std::array<std::string, 6>& ListingHeader, PrinterChannel& printer,
                  screen::KeySource& keys) {
  PrintPageHeader(printer, ListingHeader);

  // The line number is wider than 16 bits: after record 32767 it must still
  // count one more.
  int printed = 0;
  bool stop = false;
  while (!stop && printed < RecordCount) {
    stop = EscWasRead(keys);
    const int record_no = ++printed;
    printer.PrintLine(format::ShownRecord(read_record(record_no).text()));
    if (record_no % kListingLinesPerPage == 0) {
      PrintFooter(printer, record_no / kListingLinesPerPage);
      PrintPageHeader(printer, ListingHeader);
    }
  }

  // A last page that is not full, or the one empty page of a job without
  // records, is completed; after a full last page the next header ends it.
  const int on_last_page = printed % kListingLinesPerPage;
  if (on_last_page != 0 || printed == 0) {
    PrintEmptyLines(printer, kListingLinesPerPage - on_last_page);
    PrintFooter(printer, printed / kListingLinesPerPage + 1);
  }
}

}  // namespace vellum::printing

/*
 * Builds the header lines of a listing, works out where a centred line starts, and makes the
 * caption of a directory. The header slots hold raw CP437 text; bytes that show as blanks are
 * replaced only when ScreenHeaderRow lays a line out. Screen and print both take their column from
 * HeaderLineColumn, but the screen drops a line too long to centre, while print starts it at the
 * left edge.
 */
#include "format/listing_header.hpp"

#include <algorithm>
#include <cmath>

#include "format/listing_record.hpp"
#include "format/member_names.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"

namespace vellum::format {
namespace {

// 0xF0 is the CP437 "≡".
constexpr const char* kBoardLine = "-=\xF0 Quilmarsh BBS \xF0=-";
constexpr const char* kColumnHeading = "File Name        Size   Date   D e s c r i p t i o n";
// The header window's outer columns are the screen's 1 and 80; a printed
// page has 80 columns.
constexpr int kPageColumns = 80;

}  // namespace

std::string BoardNameLine(std::string_view board_name, std::size_t name_cells) {
  std::string name = text::Utf8ToCp437(board_name);
  // Cutting after the conversion counts one byte a cell and cannot split a UTF-8 sequence.
  if (name.size() > name_cells) name.resize(name_cells);
  return "-=\xF0 " + name + " \xF0=-";
}

void BuildListingHeader(std::array<std::string, 6>& ListingHeader, std::int16_t disc,
                        std::int16_t directory_no,
                        const std::array<std::string, 100>& DirectoryTable,
                        std::string_view board_name) {
  // Also guards the table index below, since slot 0 and numbers past 99 name no directory.
  const bool in_table = directory_no >= 1 && directory_no <= kDirectories;
  ListingHeader[1] =
      board_name.empty() ? kBoardLine : BoardNameLine(board_name, kHeaderBoardNameCells);
  ListingHeader[2] = "Selected : " + DiscName(disc);
  ListingHeader[3] =
      "Directory:" + (in_table ? DirectoryTable[static_cast<std::size_t>(directory_no)]
                               : std::string(kTaggedLinesName));
  ListingHeader[4] = "    ";
  ListingHeader[5] = kColumnHeading;
  // Padded to the full 78 columns, the heading centres at 39 - 39 = 0 and so starts at the row's
  // left edge.
  ListingHeader[5].resize(static_cast<std::size_t>(kDisplayWidth), ' ');
}

int CentreColumn(int left, int right, int length) {
  // Single precision, as the column arithmetic has always been done; the
  // default rounding mode takes an exact half to the even neighbour.
  const float half_span = static_cast<float>(right - left - 1) / 2.0f;
  const float half_length = static_cast<float>(length) / 2.0f;
  // Each half is rounded on its own. Between 1 and 80, length 5 gives 39 - 2 = 37 (2.5 goes to 2),
  // and length 7 gives 39 - 4 = 35 (3.5 goes to 4).
  return static_cast<int>(std::nearbyint(half_span)) -
         static_cast<int>(std::nearbyint(half_length));
}

int HeaderLineColumn(std::size_t length) {
  return CentreColumn(1, kPageColumns, static_cast<int>(length));
}

std::string ScreenHeaderRow(std::string_view line) {
  const int column = HeaderLineColumn(line.size());
  // 79 characters give 39 - 40 = -1, which would become a huge blank count in the cast below.
  if (column < 0) return {};
  std::string row(static_cast<std::size_t>(column), ' ');
  row += ScreenBytes(line);
  if (row.size() > static_cast<std::size_t>(kDisplayWidth)) row.resize(kDisplayWidth);
  return row;
}

std::size_t PrintedHeaderIndent(std::string_view line) {
  const int column = HeaderLineColumn(line.size());
  // A line of 72 characters has column 3 and gets 2 blanks. The test is made on the signed column,
  // before the cast.
  return column > 2 ? static_cast<std::size_t>(column - 1) : 0;
}

std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name) {
  const std::string shown = ShownBytes(name);
  return DiscName(disc) + " " + ListingFileName(directory_no).substr(0, 2) + " " +
         std::string(TrimTrailingBlanks(shown));
}

}  // namespace vellum::format

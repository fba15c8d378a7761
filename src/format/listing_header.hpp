// The five lines that stand above every listing, on the screen, on every
// printed page and on the web pages: the board, the disc, the directory, a
// spacer and the column heading (CP437 bytes); where a centred line starts;
// and the caption that names a directory in find's output and on the site.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::format {

// The directory line's text for the tagged lines, which belong to no one
// directory: "Directory:" followed by this.
inline constexpr const char* kTaggedLinesName = "Tagged lines";

// The most of a board's name that the header's first line holds: the line
// "-=\xF0 NAME \xF0=-" then fits the 78 columns of the header's row.
inline constexpr std::size_t kHeaderBoardNameCells = 70;

// "-=\xF0 NAME \xF0=-" for the board's own name (UTF-8 as the sysop set it):
// CP437 bytes as text::Utf8ToCp437 gives them, the name cut at `name_cells`.
std::string BoardNameLine(std::string_view board_name, std::size_t name_cells);

// Fills slots 1 to 5 of `ListingHeader` for disc `disc` and directory
// `directory_no`; slot 0 is not touched. A directory number outside 1..99
// (the tagged lines pass 0) names the tagged lines instead of a table slot.
// `board_name` (UTF-8) names the board on the first line; empty: the
// program's own board line.
void BuildListingHeader(std::array<std::string, 6>& ListingHeader, std::int16_t disc,
                        std::int16_t directory_no,
                        const std::array<std::string, 100>& DirectoryTable,
                        std::string_view board_name);

// The column at which a text of `length` starts when centred between `left`
// and `right`: RoundEven((right - left - 1) / 2) - RoundEven(length / 2), an
// exact half going to the even neighbour. With a window's outer columns it is
// an interior column counted from 0; with 1 and 80 a printer column from 1.
int CentreColumn(int left, int right, int length);

// Where a header line of `length` starts: on the screen's 78-column row
// (counted from 0; the header window's interior, and the web page's row)
// and on the printed page (counted from 1), the same number. A line of 79
// characters or more gets a column left of the row.
int HeaderLineColumn(std::size_t length);

// The header line as the screen's row shows it (ScreenBytes): placed at
// HeaderLineColumn and cut at the row's end; empty when its column falls
// left of the row, as the window refuses such a line.
std::string ScreenHeaderRow(std::string_view line);

// The blanks a printed header line starts with: none when its column is 2
// or less, so such a line prints from column 1, whole.
std::size_t PrintedHeaderIndent(std::string_view line);

// "CD-ROM-1 07 Communications": the disc, the directory's number and its
// name as shown (ShownBytes), without trailing blanks or NULs.
std::string DirectoryCaption(std::int16_t disc, std::int16_t directory_no, std::string_view name);

}  // namespace vellum::format

// The five lines that stand above every listing, on the screen and on every
// printed page: the board, the disc, the directory, a spacer and the column
// heading. Callers centre them; this only makes the texts (CP437 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vellum::catalogue {

// The directory line's text for the tagged lines, which belong to no one
// directory: "Directory:" followed by this.
inline constexpr const char* kTaggedLinesName = "Tagged lines";

// Fills slots 1 to 5 of `ListingHeader` for disc `disc` and directory
// `directory_no`; slot 0 is not touched. A directory number outside 1..99
// (the tagged lines pass 0) names the tagged lines instead of a table slot.
void BuildListingHeader(std::array<std::string, 6>& ListingHeader, std::int16_t disc,
                        std::int16_t directory_no,
                        const std::array<std::string, 100>& DirectoryTable);

}  // namespace vellum::catalogue

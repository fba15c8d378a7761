/*
 * Builds the heading texts from the disc number, the directory number and the loaded directory
 * table.
 */
#include "catalogue/listing_header.hpp"

#include "catalogue/member_names.hpp"

namespace vellum::catalogue {
namespace {

// 0xF0 is the CP437 "≡".
constexpr const char* kBoardLine = "-=\xF0 Quilmarsh BBS \xF0=-";
constexpr const char* kColumnHeading = "File Name        Size   Date   D e s c r i p t i o n";
constexpr std::size_t kHeadingWidth = 78;

}  // namespace

void BuildListingHeader(std::array<std::string, 6>& ListingHeader, std::int16_t disc,
                        std::int16_t directory_no,
                        const std::array<std::string, 100>& DirectoryTable) {
  // Tested before the cast to an index: -1 would become a huge subscript, and 0 would pick the
  // table's unused slot.
  const bool in_table = directory_no >= 1 && directory_no <= 99;
  ListingHeader[1] = kBoardLine;
  ListingHeader[2] = std::string("Selected : CD-ROM-") + DiscDigit(disc);
  ListingHeader[3] =
      "Directory:" + (in_table ? DirectoryTable[static_cast<std::size_t>(directory_no)]
                               : std::string(kTaggedLinesName));
  ListingHeader[4] = "    ";
  ListingHeader[5] = kColumnHeading;
  // Pads the 52 characters to 78, so centring by length leaves the heading towards the left.
  ListingHeader[5].resize(kHeadingWidth, ' ');
}

}  // namespace vellum::catalogue

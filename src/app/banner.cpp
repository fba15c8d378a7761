/*
 * Builds six strings of equal width, a box with four fixed lines of text, then writes them to the
 * screen one below the other.
 */
#include "app/banner.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vellum::app {
namespace {

// CP437 bytes of the single-line box and of the "≡" sign.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';

// The space and the "=" end the two hex escapes; a hex digit there would be read as part of them.
constexpr std::string_view kBoardLine = "     -=\xF0 Quillmarsh BBS \xF0=-     ";
constexpr std::string_view kContactLine = "   Node 1: (555) 014-2286 24h   ";
constexpr std::string_view kTitleLine = "  Vellumtracker CD-ROM Catalog  ";
constexpr std::string_view kCreditLine = "  Catalogue kept by the SysOp   ";
constexpr std::size_t kInnerWidth = 32;
// Sizes count bytes, one per column in CP437; a line of another length would put its right edge
// out of line with the corners.
static_assert(kBoardLine.size() == kInnerWidth && kContactLine.size() == kInnerWidth &&
              kTitleLine.size() == kInnerWidth && kCreditLine.size() == kInnerWidth);

constexpr int kFirstRow = 2;
constexpr int kColumn = 23;
constexpr int kCyan = 3, kBlack = 0;

std::string Boxed(std::string_view inner) {
  return std::string(1, kVertical) + std::string(inner) + std::string(1, kVertical);
}

std::string Rule(char left, char right) {
  return std::string(1, left) + std::string(kInnerWidth, kHorizontal) + std::string(1, right);
}

}  // namespace

void ShowBanner(screen::Screen& screen) {
  const std::array<std::string, 6> lines = {
      Rule(kTopLeft, kTopRight), Boxed(kBoardLine),  Boxed(kContactLine),
      Boxed(kTitleLine),         Boxed(kCreditLine), Rule(kBottomLeft, kBottomRight),
  };
  screen.SetColor(kCyan, kBlack);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each row is placed anew, 2 to 7, so nothing rests on where WriteLine leaves the cursor.
    screen.Locate(kFirstRow + static_cast<int>(i), kColumn);
    screen.WriteLine(lines[i]);
  }
}

}  // namespace vellum::app

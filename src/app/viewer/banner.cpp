#include "app/banner.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "format/listing_header.hpp"
#include "text/cp437.hpp"

namespace vellum::app {
namespace {

// CP437 bytes of the single-line box and of the "≡" sign.
constexpr char kTopLeft = '\xDA', kTopRight = '\xBF', kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';

constexpr std::string_view kBoardLine = "     -=\xF0 Quillmarsh BBS \xF0=-     ";
constexpr std::string_view kContactLine = "   Node 1: (555) 014-2286 24h   ";
constexpr std::string_view kTitleLine = "  Vellumtracker CD-ROM Catalog  ";
constexpr std::string_view kCreditLine = "  Catalogue kept by the SysOp   ";
constexpr std::size_t kInnerWidth = 32;
// A board's name with the frame around it ("-=\xF0 NAME \xF0=-") fits the row.
constexpr std::size_t kBoardNameCells = kInnerWidth - 8;
static_assert(kBoardLine.size() == kInnerWidth && kContactLine.size() == kInnerWidth &&
              kTitleLine.size() == kInnerWidth && kCreditLine.size() == kInnerWidth);

constexpr int kFirstRow = 2;
constexpr int kColumn = 23;
constexpr int kCyan = 3, kBlack = 0;

std::string Boxed(std::string_view inner) {
  std::string line(1, kVertical);
  line.append(inner);
  line.push_back(kVertical);
  return line;
}

std::string Rule(char left, char right) {
  return std::string(1, left) + std::string(kInnerWidth, kHorizontal) + std::string(1, right);
}

std::string Centred(std::string cells) {
  if (cells.size() > kInnerWidth) cells.resize(kInnerWidth);
  const std::size_t left = (kInnerWidth - cells.size()) / 2;
  return std::string(left, ' ') + cells + std::string(kInnerWidth - left - cells.size(), ' ');
}

// One of the board's lines as 32 CP437 cells: controls blanked, cut, centred.
std::string BoardLine(std::string_view text) { return Centred(text::Utf8ToCp437(text)); }

// Row 3: the board's name in our frame, or our board's.
std::string NameLine(const std::string& board_name) {
  if (board_name.empty()) return std::string(kBoardLine);
  return Centred(format::BoardNameLine(board_name, kBoardNameCells));
}

// Rows 4 to 6: ours, or as many of the board's as it gives; the caller's
// credit line where the board gives no third line.
std::array<std::string, 3> MiddleLines(const std::string& board_name,
                                       const std::optional<std::string>& board_lines,
                                       const std::optional<std::string>& caller_credit) {
  std::array<std::string, 3> lines = {std::string(kContactLine), std::string(kTitleLine),
                                      std::string(kCreditLine)};
  if (!board_name.empty()) lines[0] = std::string(kInnerWidth, ' ');
  std::size_t given = 0;
  if (board_lines) {
    std::string_view rest = *board_lines;
    for (std::string& line : lines) {
      const std::size_t bar = rest.find('|');
      line = BoardLine(rest.substr(0, bar));
      ++given;
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  }
  if (caller_credit && given < lines.size()) lines.back() = BoardLine(*caller_credit);
  return lines;
}

}  // namespace

void ShowBanner(screen::Screen& screen, const ProgramState& state) {
  const std::array<std::string, 3> middle =
      MiddleLines(state.board_name, state.board_banner, state.caller_credit);
  const std::array<std::string, 6> lines = {
      Rule(kTopLeft, kTopRight), Boxed(NameLine(state.board_name)),
      Boxed(middle[0]),          Boxed(middle[1]),
      Boxed(middle[2]),          Rule(kBottomLeft, kBottomRight),
  };
  screen.SetColor(kCyan, kBlack);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    screen.Locate(kFirstRow + static_cast<int>(i), kColumn);
    screen.WriteLine(lines[i]);
  }
}

}  // namespace vellum::app

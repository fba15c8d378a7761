// The banner above the main menu: six rows of direct screen output at column
// 23, in cyan on black. Not a window: nothing saves what it covers.
//
// A board can give its own contact, title and credit lines (rows 4 to 6):
// up to three lines separated by "|", UTF-8 or ASCII text. Each is centred in
// the banner's 32 columns and cut at 32; a character without a CP437 form
// shows as "?", a control character as a blank. Lines not given stay ours.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "screen/screen.hpp"

namespace vellum::app {

// `caller_credit` (UTF-8, from the board's drop file) is the credit line
// where `board_lines` gives fewer than three lines.
void ShowBanner(screen::Screen& screen,
                const std::optional<std::string>& board_lines = std::nullopt,
                const std::optional<std::string>& caller_credit = std::nullopt);

}  // namespace vellum::app

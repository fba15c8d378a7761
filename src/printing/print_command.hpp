// "Print a Directory": a two-item sub-menu, then one of two sources printed
// as pages. " Directory " prints the listing of a directory chosen in the
// picker, and offers the picker again after every job until Esc there;
// " Cancel " prints every line tagged so far, through "User.lst", once.
//
// Each job: the print file in the scratch directory (the unpacked listing,
// or "User.lst" written from TaggedList), the page header rebuilt, the
// "Print Directory" window (window 3) asking to align the paper, the pages
// sent to the printer, then the window closed and the print file closed and
// deleted. The page layout itself is page_layout's business.
#pragma once

#include <string_view>

#include "catalogue/catalogue.hpp"
#include "platform/printer.hpp"
#include "screen/key_source.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::printing {

inline constexpr std::string_view kAlignPaperPrompt = "Align paper, hit key when ready";
inline constexpr std::string_view kNowPrintingNotice = "Now printing - {Esc} aborts";

// Runs the command to its end. Sets MenuFrameColor and MenuItemColor to the
// print window's pair (110/96 in colour, 15/7 in monochrome) at the first job
// and leaves them so. Leaves TaggedList as it was.
//
// A printer fault (platform::PrinterFault) does not end the program: the job
// stops, the window shows the fault's text until a key is pressed, and the
// command goes on as after a finished job. Every other failure is passed on
// (FatalError, platform::StopSignalReceived); on the way out the window is closed and
// the print file deleted all the same. On return no window of its own is
// open and no print file is left; the directory source leaves
// DirectoryNumber at the picker's last result, 0.
void PrintCommand(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                  catalogue::Catalogue& catalogue, platform::Printer& printer);

}  // namespace vellum::printing

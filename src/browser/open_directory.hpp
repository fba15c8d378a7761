// "Open a Directory": pick a directory, unpack its listing into the scratch
// directory, show the five header lines in the "File Browser" window (window
// 1) and browse the listing under it, then delete the listing and offer the
// picker again, until Esc there. Between passes no window and no file is
// open, and no unpacked listing is left.
#pragma once

#include "catalogue/catalogue.hpp"
#include "screen/key_source.hpp"
#include "screen/window_kit.hpp"
#include "state/program_state.hpp"

namespace vellum::browser {

// Sets DirectoryNumber on every pass; it is 0 when the command returns.
// A listing that could not be unpacked shows as an empty one. File-system
// failures are fatal.
void OpenDirectoryCommand(ProgramState& state, screen::WindowKit& kit, screen::KeySource& keys,
                          catalogue::Catalogue& catalogue);

}  // namespace vellum::browser

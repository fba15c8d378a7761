// The lines vellumtracker-mkcat prints once a catalogue is written: what it
// holds, what of the disc it leaves out and why, which folders it could not
// read, and which description files it read as UTF-8. Names come from the
// disc: the caller makes them safe for a terminal.
#pragma once

#include <string>
#include <vector>

#include "mkcat/catalogue_builder.hpp"

namespace vellum::mkcat {

// How many UTF-8 files, and how many folders that could not be read, the
// summary names before it only counts the rest.
inline constexpr std::size_t kNamesShown = 10;

std::vector<std::string> SummaryLines(const BuildReport& report);

}  // namespace vellum::mkcat

// The lines vellumtracker-mkcat prints once a catalogue is written: on
// standard output the summary, what the catalogue holds, what of the disc
// it leaves out and why, which columns it took off which lists and which
// description files it read as UTF-8; on standard error what it could not
// read (folders, lists, archives, lists too large), so that it shows when
// the summary goes elsewhere. Names come from the disc: the caller makes
// them safe for a terminal.
#pragma once

#include <string>
#include <vector>

#include "mkcat/catalogue_builder.hpp"

namespace vellum::mkcat {

// How many UTF-8 files, and how many folders that could not be read, the
// summary names before it only counts the rest.
inline constexpr std::size_t kNamesShown = 10;

std::vector<std::string> SummaryLines(const BuildReport& report);
std::vector<std::string> UnreadLines(const BuildReport& report);

}  // namespace vellum::mkcat

// The program's settings from the environment: the one place that reads
// them, for the platform and every layer above it, and that changes them for
// the programs and the door's viewer that this program starts.
#pragma once

#include <optional>
#include <string>

namespace vellum::platform {

// The variables the program reads (README, Settings).
inline constexpr const char* kPrinterVariable = "VELLUMTRACKER_PRINTER";
inline constexpr const char* kPrinterCharsetVariable = "VELLUMTRACKER_PRINTER_CHARSET";
inline constexpr const char* kTerminalCharsetVariable = "VELLUMTRACKER_TERMINAL_CHARSET";
inline constexpr const char* kBannerVariable = "VELLUMTRACKER_BANNER";
inline constexpr const char* kBoardVariable = "VELLUMTRACKER_BOARD";
inline constexpr const char* kLogVariable = "VELLUMTRACKER_LOG";
inline constexpr const char* kCatalogueVariable = "VELLUMTRACKER_CATALOGUE";
inline constexpr const char* kIdleLimitVariable = "VELLUMTRACKER_IDLE_LIMIT";
inline constexpr const char* kTermVariable = "TERM";
// The sysop's one terminal type for every caller of a door session.
inline constexpr const char* kDoorTermVariable = "VELLUMTRACKER_TERM";
inline constexpr const char* kLinesVariable = "LINES";
inline constexpr const char* kColumnsVariable = "COLUMNS";
inline constexpr const char* kHomeVariable = "HOME";
inline constexpr const char* kTmpdirVariable = "TMPDIR";
inline constexpr const char* kDropFileVariable = "VELLUMTRACKER_DROPFILE";
inline constexpr const char* kEscDelayVariable = "ESCDELAY";
// systemd's socket activation: the sockets it hands over, and to whom.
inline constexpr const char* kListenFdsVariable = "LISTEN_FDS";
inline constexpr const char* kListenPidVariable = "LISTEN_PID";

// The value of environment variable `name`; nullopt when it is unset.
std::optional<std::string> Setting(const char* name);

// Sets variable `name` to `value` for this process and what it starts;
// nullopt removes it.
void ChangeSetting(const char* name, const std::optional<std::string>& value);

}  // namespace vellum::platform

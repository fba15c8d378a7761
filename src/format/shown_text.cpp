#include "format/shown_text.hpp"

#include "format/listing_record.hpp"

namespace vellum::format {
namespace {

// The bytes of `text`, with those `blank` picks as blanks; `skip_hidden`
// leaves out a record's hidden columns on the way. One pass: a printout or a
// page turn does this for every record.
template <bool (*blank)(char)>
std::string Shown(std::string_view text, bool skip_hidden) {
  std::string shown(text.size(), ' ');
  std::size_t to = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (skip_hidden && IsHiddenColumn(i)) continue;
    shown[to++] = blank(text[i]) ? ' ' : text[i];
  }
  shown.resize(to);
  return shown;
}

}  // namespace

std::string_view TrimTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(std::string_view(" \0", 2));
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string ShownBytes(std::string_view text) { return Shown<ShowsAsBlank>(text, false); }
std::string ScreenBytes(std::string_view text) { return Shown<ShowsAsBlankOnScreen>(text, false); }
std::string ShownRecord(std::string_view record_text) {
  return Shown<ShowsAsBlank>(record_text, true);
}
std::string ScreenRecord(std::string_view record_text) {
  return Shown<ShowsAsBlankOnScreen>(record_text, true);
}

}  // namespace vellum::format

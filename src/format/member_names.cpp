/*
 * Derives disc and member names from numbers, all through DecimalText, and pairs them as unzip's
 * arguments.
 */
#include "format/member_names.hpp"

namespace vellum::format {
namespace {

// A number's decimal text, with a leading blank when it is not negative.
std::string DecimalText(int n) {
  // The blank makes every text at least two characters long, which ListingFileName relies on.
  std::string text = n >= 0 ? " " : "";
  text += std::to_string(n);
  return text;
}

}  // namespace

char DiscDigit(std::int16_t disc) { return DecimalText(disc).back(); }

std::string DiscName(std::int16_t disc) { return std::string("CD-ROM-") + DiscDigit(disc); }

std::string ArchiveName(std::int16_t disc) { return std::string("ROM") + DiscDigit(disc) + ".DTA"; }

std::string ListingFileName(std::int16_t directory_no) {
  const std::string text = DecimalText(directory_no);
  std::string name =
      text.size() == 2 ? std::string(1, '0') + text.back() : text.substr(text.size() - 2);
  name += ".CDR";
  return name;
}

UnzipArguments IndexUnzipArguments(std::int16_t disc) {
  return {ArchiveName(disc), std::string(kIndexMember)};
}

UnzipArguments ListingUnzipArguments(std::int16_t disc, std::int16_t directory_no) {
  return {ArchiveName(disc), ListingFileName(directory_no)};
}

}  // namespace vellum::format

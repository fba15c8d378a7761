/*
 * Builds each name from the end of a number's decimal text, so a number too wide for its place
 * loses leading digits instead of lengthening the name.
 */
#include "catalogue/member_names.hpp"

namespace vellum::catalogue {
namespace {

// A number's decimal text, with a leading blank when it is not negative.
std::string DecimalText(int n) { return (n >= 0 ? " " : "") + std::to_string(n); }

}  // namespace

char DiscDigit(std::int16_t disc) { return DecimalText(disc).back(); }

std::string ArchiveName(std::int16_t disc) { return std::string("ROM") + DiscDigit(disc) + ".DTA"; }

std::string ListingFileName(std::int16_t directory_no) {
  const std::string text = DecimalText(directory_no);
  // 7 gives " 7", two characters, and becomes "07"; 123 gives " 123" and keeps "23".
  const std::string digits = text.size() == 2 ? "0" + text.substr(1) : text.substr(text.size() - 2);
  return digits + ".CDR";
}

UnzipArguments IndexUnzipArguments(std::int16_t disc) {
  return {ArchiveName(disc), std::string(kIndexMember)};
}

UnzipArguments ListingUnzipArguments(std::int16_t disc, std::int16_t directory_no) {
  return {ArchiveName(disc), ListingFileName(directory_no)};
}

}  // namespace vellum::catalogue

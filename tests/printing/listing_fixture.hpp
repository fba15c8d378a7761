// Listings and expected printouts for the printing tests, built from the page
// rules: 66 lines a page, a 7-line header, 52 listing lines, 3 empty lines,
// the centred footer, 3 empty lines.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/listing_record.hpp"

namespace vellum::printing::testing {

inline const std::string kCrLf = "\r\n";
inline const std::string kBoardLine = "-=\xF0 Quilmarsh BBS \xF0=-";  // 0xF0 is "≡"
inline const std::string kHeading =
    "File Name        Size   Date   D e s c r i p t i o n" + std::string(26, ' ');

inline std::string Blanks(int count) { return std::string(count, ' '); }

inline std::array<std::string, 6> ListingHeader(const std::string& directory_name) {
  return {"slot 0 is never printed",     kBoardLine, "Selected : CD-ROM-1",
          "Directory:" + directory_name, "    ",     kHeading};
}

// The seven header lines as printed, given how line 3 prints.
inline std::string PrintedHeader(const std::string& printed_directory_line) {
  return kCrLf + Blanks(28) + kBoardLine + kCrLf + Blanks(28) + "Selected : CD-ROM-1" + kCrLf +
         printed_directory_line + kCrLf + Blanks(40) + kCrLf + kHeading + kCrLf +
         std::string(78, '-') + kCrLf;
}

// The display form of record `record_no`: 78 characters that name it.
inline std::string DisplayLine(int record_no) {
  char text[80];
  std::snprintf(text, sizeof text, "FILE%05d.ZIP    %5d  01-02-93  Record %d of the listing ~",
                record_no, record_no * 7, record_no);
  std::string line = text;
  line.resize(78, ' ');
  return line;
}

// A record whose display form is `display`: columns 23 and 32 hold
// characters that must never be printed.
inline format::ListingRecord RecordShowing(const std::string& display) {
  const std::string text =
      display.substr(0, 22) + '#' + display.substr(22, 8) + '$' + display.substr(30) + "\r\n";
  return format::ListingRecord::FromBytes(text);
}

inline std::string Footer(int page_no) {
  const std::string text = "Page - " + std::to_string(page_no);
  const int blanks = page_no < 100 ? 34 : 33;
  return kCrLf + kCrLf + kCrLf + Blanks(blanks) + text + kCrLf + kCrLf + kCrLf + kCrLf;
}

// The whole printout of a job that printed `printed` listing lines.
inline std::string ExpectedPrintout(int printed, const std::string& header) {
  std::string out = header;
  for (int n = 1; n <= printed; ++n) {
    out += DisplayLine(n) + kCrLf;
    if (n % 52 == 0) out += Footer(n / 52) + header;
  }
  const int on_last_page = printed % 52;
  if (on_last_page != 0 || printed == 0) {
    for (int i = on_last_page; i < 52; ++i) out += kCrLf;
    out += Footer(printed / 52 + 1);
  }
  return out;
}

inline int LineCount(const std::string& bytes) {
  int lines = 0;
  for (std::size_t at = bytes.find(kCrLf); at != std::string::npos; at = bytes.find(kCrLf, at + 2))
    ++lines;
  return lines;
}

}  // namespace vellum::printing::testing

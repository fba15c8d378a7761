// The printer channel: the program's one way to a printer job. Like the PC's
// printer channel it is 80 columns wide and counts the characters of the
// current printer line, starting a new line by itself right after every 80th
// character. So a line of exactly 80 characters is followed by an empty
// printer line, and a longer one goes on on the next.
#pragma once

#include <string>
#include <string_view>

#include "platform/printer.hpp"

namespace vellum::printing {

inline constexpr int kPrinterColumns = 80;

class PrinterChannel {
 public:
  explicit PrinterChannel(platform::PrinterJob& job) : job_(job) {}

  // Sends `text` (CP437) on the current printer line. Throws
  // platform::PrinterFault.
  void Print(std::string_view text);
  // Ends the current printer line with CR LF.
  void EndLine();
  void PrintLine(std::string_view text) {
    Print(text);
    EndLine();
  }

 private:
  platform::PrinterJob& job_;
  std::string line_;  // the current printer line, fewer than 80 characters
};

}  // namespace vellum::printing

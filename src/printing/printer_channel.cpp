/*
 * Collects text into printer lines of at most 80 characters and hands each to the job when it
 * fills or is ended.
 */
#include "printing/printer_channel.hpp"

namespace vellum::printing {

void PrinterChannel::Print(std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = kPrinterColumns - line_.size();
    const std::string_view part = text.substr(0, room);
    line_ += part;
    text.remove_prefix(part.size());
    if (line_.size() == kPrinterColumns) EndLine();
  }
}

void PrinterChannel::EndLine() {
  job_.PrintLine(line_);
  line_.clear();
}

}  // namespace vellum::printing

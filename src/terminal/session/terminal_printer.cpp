#include "terminal/terminal_printer.hpp"

#include <string>
#include <string_view>

namespace vellum::terminal {
namespace {

constexpr std::string_view kUnavailable = "Device unavailable";
// A job goes to the caller's printer in pieces of about this size, each
// between its own on and off sequences, so Esc is read between them.
constexpr std::size_t kPieceBytes = 4 * 1024;

class TerminalJob final : public platform::PrinterJob {
 public:
  TerminalJob(TerminalSession& session, platform::PrinterCharset charset)
      : session_(session), charset_(charset) {}

  void PrintLine(std::string_view cp437_text) override {
    platform::AppendPrinterText(pending_, cp437_text, charset_);
    pending_ += "\r\n";
    if (pending_.size() >= kPieceBytes) Flush();
  }
  void End() override { Flush(); }

 private:
  void Flush() {
    if (pending_.empty()) return;
    const bool taken = session_.PrintThrough(pending_);
    pending_.clear();
    if (!taken) throw platform::PrinterFault(kUnavailable);
  }

  TerminalSession& session_;
  platform::PrinterCharset charset_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<platform::PrinterJob> TerminalPrinter::StartJob(platform::AbandonCheck) {
  if (!session_.can_print()) throw platform::PrinterFault(kUnavailable);
  return std::make_unique<TerminalJob>(session_, charset_);
}

std::unique_ptr<platform::PrinterJob> NoPrinter::StartJob(platform::AbandonCheck) {
  throw platform::PrinterFault(kUnavailable);
}

}  // namespace vellum::terminal

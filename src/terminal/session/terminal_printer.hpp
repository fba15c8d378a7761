// Printing for a board's callers: each job goes to the printer attached to
// the caller's own terminal program, through the terminal's printer
// controller (the bytes between its "printer on" and "printer off"
// sequences), never to a printer of the board's machine. The job's lines are
// the printer's bytes as platform/printer.hpp makes them (control bytes never
// reach the printer as control codes).
#pragma once

#include <memory>

#include "platform/printer.hpp"
#include "terminal/terminal.hpp"

namespace vellum::terminal {

class TerminalPrinter final : public platform::Printer {
 public:
  // `session` must outlive the printer and its jobs.
  TerminalPrinter(TerminalSession& session, platform::PrinterCharset charset)
      : session_(session), charset_(charset) {}

  // A terminal without a printer controller: PrinterFault "Device
  // unavailable".
  [[nodiscard]] std::unique_ptr<platform::PrinterJob> StartJob(
      platform::AbandonCheck abandon) override;

 private:
  TerminalSession& session_;
  platform::PrinterCharset charset_;
};

// A printer that is switched off (VELLUMTRACKER_PRINTER=off): every job is
// "Device unavailable".
class NoPrinter final : public platform::Printer {
 public:
  [[nodiscard]] std::unique_ptr<platform::PrinterJob> StartJob(platform::AbandonCheck) override;
};

}  // namespace vellum::terminal

// Where printed lines go. The user names the destination once, in the
// environment: a file or device that every job's bytes are appended to, or a
// command that each job is piped to. This file turns printer lines into the
// destination's bytes and reports the destination's failures as printer
// faults; it knows nothing of pages or listings.
//
// Text arrives as CP437 lines. Bytes below 0x20 and 0x7F never reach a
// printer as control codes: in utf-8 they print as their CP437 glyphs (NUL as
// a blank), in cp437 as blanks. Only the CR LF that ends each line is sent as
// a control code.
//
// Faults, by the OS error behind them:
//   opening a path:   EAGAIN, EBUSY, ETIMEDOUT "Device timeout"; ENOSPC "Out of
//                     paper"; EIO "Device I/O error"; any other (ENOENT,
//                     ENXIO, ENODEV, EACCES, EISDIR ...) "Device unavailable"
//   writing:          EAGAIN, ETIMEDOUT "Device timeout"; ENOSPC "Out of paper"
//                     (the Linux lp driver's out-of-paper report, and a full
//                     disk for a file); EIO "Device I/O error"; ENXIO, ENODEV
//                     "Device unavailable"; any other (EPIPE ...) "Device fault"
//   a command:        one that cannot be started, exits non-zero or is killed
//                     by a signal: "Device fault", with the first line the
//                     command wrote to its standard error as the detail
//   a path that does not open within kOpenTimeoutMs (a FIFO without a
//   reader):          "Device timeout"
//
// A job never waits on its destination blindly: while it waits (for a full
// pipe, a FIFO's reader, a command still at work) it looks for a stop signal
// and asks its AbandonCheck at least every kWaitSliceMs, so Esc ends a job
// whose printer has stopped taking bytes.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/child_group.hpp"

namespace vellum::platform {

// A printer that failed. message() is the fault's text: "Device unavailable",
// "Device timeout", "Out of paper", "Device fault" or "Device I/O error". The
// print job stops; the program goes on.
class PrinterFault : public std::runtime_error {
 public:
  explicit PrinterFault(std::string_view message, std::string detail = {});
  const std::string& message() const { return message_; }
  // What the destination said about it, as UTF-8 text from outside the
  // program (a command's first line of error output), or "".
  const std::string& detail() const { return detail_; }

 private:
  std::string message_;
  std::string detail_;
};

inline constexpr int kOpenTimeoutMs = 3000;

// A job's AbandonCheck (child_group.hpp) is asked while it waits on its
// destination; true abandons the job, which then throws PrintAbandoned and is
// dropped as after a fault.
struct PrintAbandoned {};

enum class PrinterFaultStep { kOpen, kWrite };

// The fault text for an OS error number met while opening or writing.
std::string_view PrinterFaultMessage(int error_no, PrinterFaultStep step);

enum class PrinterCharset { kCp437, kUtf8 };

struct PrinterSettings {
  bool is_command = true;
  std::string target = "lp";  // the command line, or the path with "~/" expanded
  PrinterCharset charset = PrinterCharset::kUtf8;

  friend bool operator==(const PrinterSettings&, const PrinterSettings&) = default;
};

// The settings for the values of VELLUMTRACKER_PRINTER,
// VELLUMTRACKER_PRINTER_CHARSET and HOME (nullptr when unset):
//   printer unset or empty: the command "lp"; "|command": that command;
//   anything else: a path, a leading "~/" taken from `home`.
//   charset "cp437" or "utf-8" (also "utf8", any letter case); unset or any
//   other value: cp437 for a path, utf-8 for a command.
PrinterSettings ParsePrinterSettings(const char* printer, const char* charset, const char* home);

// ParsePrinterSettings of this process's environment. The program calls it
// once at start.
PrinterSettings PrinterSettingsFromEnvironment();

// The bytes one line of CP437 text becomes for a printer, without its line end.
void AppendPrinterText(std::string& out, std::string_view cp437_text, PrinterCharset charset);

// One print job. A command's job destroyed without End() (after a fault, an
// interruption) is killed with every process it started, so that a spooler
// never prints it in part; a path keeps what was already written to it.
class PrinterJob {
 public:
  virtual ~PrinterJob() = default;

  // Sends `cp437_text` and then CR LF. Output may be buffered. Throws
  // PrinterFault.
  virtual void PrintLine(std::string_view cp437_text) = 0;

  // Sends what is buffered and ends the job: a path is closed, a command's
  // input is closed and the command waited for. Throws PrinterFault.
  virtual void End() = 0;
};

// Where jobs go; tests put a capturing printer in its place.
class Printer {
 public:
  virtual ~Printer() = default;
  // Throws PrinterFault when the destination cannot be opened or started,
  // PrintAbandoned when `abandon` says so while the destination is waited
  // for. The job keeps `abandon` for its own waits.
  [[nodiscard]] virtual std::unique_ptr<PrinterJob> StartJob(AbandonCheck abandon) = 0;
};

// The destination the settings name. A path is opened for appending (created
// with mode 0644) at every job, without blocking; a command runs as /bin/sh -c
// COMMAND, in a process group of its own, with the job's bytes on its
// standard input, its standard output on /dev/null and its standard error on
// a pipe the job reads, so that it never writes over the screen. The program ignores SIGPIPE
// (InstallSignalHandlers), so a command that dies early shows as a failed write.
class PrinterDestination final : public Printer {
 public:
  explicit PrinterDestination(PrinterSettings settings) : settings_(std::move(settings)) {}
  const PrinterSettings& settings() const { return settings_; }

  [[nodiscard]] std::unique_ptr<PrinterJob> StartJob(AbandonCheck abandon) override;

 private:
  PrinterSettings settings_;
};

}  // namespace vellum::platform

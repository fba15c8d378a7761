// A Printer that keeps what reaches it: one string per job, holding every
// printer line as the program sent it (CP437 text, CR LF after each line),
// before any charset conversion. It can be told to fail like a real printer.
//
//   CapturePrinter printer;
//   printer.fail_after_lines = 10;  // the 11th line throws "Out of paper"
//   ... run the code ...
//   EXPECT_EQ(printer.jobs.at(0), expected_bytes);
//   EXPECT_EQ(printer.ended, 1);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.hpp"

namespace vellum::fakes {

class CapturePrinter : public platform::Printer {
 public:
  // StartJob throws this fault when set.
  std::optional<std::string> fail_on_start;
  // Once this many lines were taken, the next line throws `fault`.
  std::optional<int> fail_after_lines;
  // End throws `fault` when set (the command failed).
  bool fail_on_end = false;
  std::string fault = "Out of paper";
  std::string fault_detail;  // what the printer said, if anything

  std::vector<std::string> jobs;  // one entry per started job
  int ended = 0;                  // jobs whose End() returned

  std::unique_ptr<platform::PrinterJob> StartJob(platform::AbandonCheck) override {
    if (fail_on_start) throw platform::PrinterFault(*fail_on_start, fault_detail);
    jobs.emplace_back();
    return std::make_unique<Job>(*this, jobs.size() - 1);
  }

  // The lines of one job, without their CR LF.
  std::vector<std::string> Lines(std::size_t job = 0) const {
    std::vector<std::string> lines;
    std::string_view rest = jobs.at(job);
    for (auto end = rest.find("\r\n"); end != std::string_view::npos; end = rest.find("\r\n")) {
      lines.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end + 2);
    }
    return lines;
  }

 private:
  class Job : public platform::PrinterJob {
   public:
    Job(CapturePrinter& printer, std::size_t index) : printer_(printer), index_(index) {}
    void PrintLine(std::string_view cp437_text) override {
      if (printer_.fail_after_lines && lines_ == *printer_.fail_after_lines)
        throw platform::PrinterFault(printer_.fault, printer_.fault_detail);
      ++lines_;
      printer_.jobs[index_].append(cp437_text).append("\r\n");
    }
    void End() override {
      if (printer_.fail_on_end) throw platform::PrinterFault(printer_.fault, printer_.fault_detail);
      ++printer_.ended;
    }

   private:
    CapturePrinter& printer_;
    std::size_t index_;
    int lines_ = 0;
  };
};

}  // namespace vellum::fakes

#include "printing/page_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/capture_printer.hpp"
#include "fakes/scripted_keys.hpp"
#include "printing/listing_fixture.hpp"

namespace vellum::printing {
namespace {

using fakes::CapturePrinter;
using fakes::ScriptedKeys;
using namespace printing::testing;

const std::string kName9 = "UTILITIES";  // 9 characters: line 3 gets 28 blanks
const std::string kHeader9 = PrintedHeader(Blanks(28) + "Directory:" + kName9);

ScriptedKeys NoKeys(int polls) {
  ScriptedKeys keys;
  for (int i = 0; i < polls; ++i) keys.Add({fakes::NoKey()});
  return keys;
}

// Runs one job over records that show DisplayLine(n); fails the test when a
// record outside 1..count is read or one is read twice.
struct Job {
  CapturePrinter printer;
  std::vector<int> records_read;

  std::string Run(int count, ScriptedKeys& keys, const std::string& name = kName9) {
    auto job = printer.StartJob({});
    PrinterChannel channel(*job);
    PrintListing(
        static_cast<std::int16_t>(count),
        [&](int record_no) {
          EXPECT_GE(record_no, 1);
          EXPECT_LE(record_no, count);
          records_read.push_back(record_no);
          return RecordShowing(DisplayLine(record_no));
        },
        ListingHeader(name), channel, keys);
    job->End();
    return printer.jobs.at(0);
  }
};

std::vector<int> OneTo(int last) {
  std::vector<int> numbers;
  for (int n = 1; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

TEST(PrintListing, ThreeRecordsPrintTheSixtySixLinesOfOnePage) {
  std::vector<std::string> expected = {
      "",
      Blanks(28) + "-=\xF0 Quilmarsh BBS \xF0=-",
      Blanks(28) + "Selected : CD-ROM-1",
      Blanks(28) + "Directory:UTILITIES",
      Blanks(40),
      "File Name        Size   Date   D e s c r i p t i o n" + Blanks(26),
      std::string(78, '-'),
      DisplayLine(1),
      DisplayLine(2),
      DisplayLine(3),
  };
  expected.resize(62);  // 49 empty lines under the listing, then 3 more
  expected.push_back(Blanks(34) + "Page - 1");
  expected.resize(66);

  Job job;
  ScriptedKeys keys = NoKeys(3);
  job.Run(3, keys);
  std::string expected_bytes;
  for (const std::string& line : expected) expected_bytes += line + "\r\n";
  EXPECT_EQ(job.printer.jobs[0], expected_bytes);
}

TEST(PrintListing, EveryRecordCountGivesWholePages) {
  struct Case {
    int count;
    int printer_lines;
  };
  const Case cases[] = {
      {0, 66},     // one empty page 1, and the job never reads a record
      {1, 66},     // one line, then 51 empty ones
      {3, 66},     //
      {51, 66},    // one empty line completes the page
      {52, 73},    // a full page, then the next page's header ends the job
      {53, 132},   // page 2 holds one line
      {60, 132},   //
      {100, 132},  //
      {104, 139},  // two full pages and a third header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("RecordCount " + std::to_string(c.count));
    Job job;
    ScriptedKeys keys = NoKeys(c.count);  // one poll per listing line, no more
    const std::string bytes = job.Run(c.count, keys);
    EXPECT_EQ(bytes, ExpectedPrintout(c.count, kHeader9));
    EXPECT_EQ(LineCount(bytes), c.printer_lines);
    EXPECT_TRUE(keys.AllUsed());
    EXPECT_EQ(job.records_read, OneTo(c.count));
  }
}

TEST(PrintListing, FooterOfPageTwoNamesIt) {
  Job job;
  ScriptedKeys keys = NoKeys(53);
  job.Run(53, keys);
  const std::vector<std::string> lines = job.printer.Lines();
  ASSERT_EQ(lines.size(), 132u);
  EXPECT_EQ(lines[62], Blanks(34) + "Page - 1");
  EXPECT_EQ(lines[66 + 7], DisplayLine(53));
  EXPECT_EQ(lines[66 + 62], Blanks(34) + "Page - 2");
}

TEST(PrintListing, LargestListingPrintsAllItsPages) {
  Job job;
  ScriptedKeys keys = NoKeys(32767);
  const std::string bytes = job.Run(32767, keys);
  EXPECT_EQ(LineCount(bytes), 631 * 66);
  const std::vector<std::string> lines = job.printer.Lines();
  EXPECT_EQ(lines[630 * 66 + 7 + 6], DisplayLine(32767));
  EXPECT_EQ(lines[630 * 66 + 62], Blanks(33) + "Page - 631");
  EXPECT_EQ(lines[99 * 66 + 62], Blanks(33) + "Page - 100");
  EXPECT_EQ(lines[98 * 66 + 62], Blanks(34) + "Page - 99");
}

TEST(PrintListing, EscStopsTheJobAfterTheLineWhoseTurnItIs) {
  struct Case {
    const char* what;
    int esc_before_line;
  };
  const Case cases[] = {
      {"typed ahead before the job", 1},
      {"before line 10", 10},
      {"before line 52: its footer and the next header still print", 52},
      {"before line 53", 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    ScriptedKeys keys = NoKeys(c.esc_before_line - 1);
    keys.Add({fakes::Esc(), fakes::Esc()});  // the second Esc is never read
    const std::string bytes = job.Run(100, keys);
    EXPECT_EQ(bytes, ExpectedPrintout(c.esc_before_line, kHeader9));
    EXPECT_EQ(keys.used(), static_cast<std::size_t>(c.esc_before_line));
    EXPECT_EQ(job.records_read, OneTo(c.esc_before_line));
  }
}

TEST(PrintListing, OtherKeysAreConsumedAndIgnored) {
  // Scan code 27 is not Esc: an extended key never ends the job.
  ScriptedKeys keys{fakes::Char('x'),
                    fakes::Ext(27),
                    fakes::Ext(screen::scan::kDown),
                    fakes::Press(3, 4),
                    fakes::Enter(),
                    fakes::Char(0),
                    fakes::Release(3, 4),
                    fakes::Ext(screen::scan::kF1)};
  Job job;
  const std::string bytes = job.Run(8, keys);
  EXPECT_EQ(bytes, ExpectedPrintout(8, kHeader9));
  EXPECT_TRUE(keys.AllUsed());
}

TEST(PageHeader, LinesStartWhereCentringPutsThemOrAtColumnOne) {
  struct Case {
    int name_length;
    int blanks;  // before "Directory:" and the name
  };
  const Case cases[] = {
      {0, 33},   // "Directory:" alone: column 34
      {8, 29},   // column 30
      {9, 28},   // column 29
      {10, 28},  // column 29
      {11, 28},  // column 29
      {13, 26},  // column 27
      {64, 0},   // column 2 prints from column 1
      {65, 0},   // column 1
      {68, 0},   // 78 characters: column 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.name_length));
    const std::string name(c.name_length, 'N');
    CapturePrinter printer;
    auto job = printer.StartJob({});
    PrinterChannel channel(*job);
    PrintPageHeader(channel, ListingHeader(name));
    EXPECT_EQ(printer.jobs[0], PrintedHeader(Blanks(c.blanks) + "Directory:" + name));
  }
}

// CR and LF in a directory name or a record print as blanks, so that a
// printed line stays one line; "~" prints as itself.
TEST(PrintListing, CrAndLfPrintAsBlanksAndTildeAsItself) {
  const std::string display = "A\rB\nC~D" + Blanks(71);
  CapturePrinter printer;
  auto job = printer.StartJob({});
  PrinterChannel channel(*job);
  ScriptedKeys keys = NoKeys(1);
  PrintListing(
      1, [&](int) { return RecordShowing(display); }, ListingHeader("X\rY\nZ~"), channel, keys);
  job->End();
  const std::string& printed = printer.jobs.at(0);
  EXPECT_NE(printed.find("Directory:X Y Z~\r\n"), std::string::npos);
  EXPECT_NE(printed.find("\r\nA B C~D" + Blanks(71) + "\r\n"), std::string::npos);
}

TEST(PageHeader, LinesOfEightyCharactersOrMoreGrowThePage) {
  struct Case {
    int name_length;
    std::vector<int> printed_lengths;  // of the printer lines that line 3 takes
  };
  const Case cases[] = {
      {69, {79}},
      {70, {80, 0}},  // after the 80th character the channel starts a new line
      {75, {80, 5}},
      {150, {80, 80, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name of " + std::to_string(c.name_length));
    std::string name;
    for (int i = 0; i < c.name_length; ++i) name += static_cast<char>('a' + i % 26);
    const std::string line3 = "Directory:" + name;
    std::string printed;
    for (std::size_t at = 0; const int length : c.printed_lengths) {
      if (!printed.empty()) printed += kCrLf;
      printed += line3.substr(at, length);
      at += length;
    }
    const int grown_by = static_cast<int>(c.printed_lengths.size()) - 1;

    Job job;
    ScriptedKeys keys = NoKeys(52);
    const std::string bytes = job.Run(52, keys, name);
    EXPECT_EQ(bytes, ExpectedPrintout(52, PrintedHeader(printed)));
    EXPECT_EQ(LineCount(bytes), 73 + 2 * grown_by);
  }
}

TEST(PrintListing, PrinterFaultEndsTheJobAndIsPassedOn) {
  Job job;
  job.printer.fail_after_lines = 7 + 12;  // the header and 12 listing lines went out
  ScriptedKeys keys = NoKeys(13);
  try {
    job.Run(40, keys);
    FAIL() << "no fault";
  } catch (const platform::PrinterFault& fault) {
    EXPECT_EQ(fault.message(), "Out of paper");
  }
  EXPECT_TRUE(keys.AllUsed());
  EXPECT_EQ(job.printer.ended, 0);
  EXPECT_EQ(LineCount(job.printer.jobs[0]), 19);
}

}  // namespace
}  // namespace vellum::printing

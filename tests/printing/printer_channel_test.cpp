/*
 * Checks where PrinterChannel breaks lines, by printing pieces of text into a captured job and
 * comparing all that arrived with a table of expected strings.
 */
#include "printing/printer_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/capture_printer.hpp"

namespace vellum::printing {
namespace {

std::string Printout(const std::vector<std::string>& pieces, bool end_line) {
  fakes::CapturePrinter printer;
  auto job = printer.StartJob({});
  PrinterChannel channel(*job);
  for (const std::string& piece : pieces) channel.Print(piece);
  if (end_line) channel.EndLine();
  return printer.jobs[0];
}

TEST(PrinterChannel, StartsANewLineAfterEveryEightiethCharacter) {
  const std::string a79(79, 'a'), a80(80, 'a'), b(1, 'b');
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    bool end_line;
    std::string expected;
  };
  // The break follows the 80th character at once and does not wait for an 81st. So 80 characters
  // and an EndLine give two line ends, and in a79 followed by "bc" the b fills column 80 and the c
  // starts the next line.
  const Case cases[] = {
      {"empty line", {}, true, "\r\n"},
      {"79 characters", {a79}, true, a79 + "\r\n"},
      {"80 characters, then an empty line", {a80}, true, a80 + "\r\n\r\n"},
      {"81 characters", {a80 + b}, true, a80 + "\r\nb\r\n"},
      {"160 characters", {a80 + a80}, true, a80 + "\r\n" + a80 + "\r\n\r\n"},
      {"the count goes on across pieces", {a79, "bc"}, true, a79 + "b\r\nc\r\n"},
      {"80 characters without a line end of its own", {a80}, false, a80 + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Printout(c.pieces, c.end_line), c.expected);
  }
}

}  // namespace
}  // namespace vellum::printing

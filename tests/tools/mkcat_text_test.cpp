#include "base/text.hpp"

#include <gtest/gtest.h>

namespace vellum::mkcat {
namespace {

TEST(MkcatTextTest, ConvertsToPrintableCp437AndCountsWhatCannotBe) {
  struct Case {
    std::string input;
    std::string expected;
    std::size_t replaced;
    const char* why;
  } cases[] = {
      {"README.TXT", "README.TXT", 0, "ASCII is unchanged"},
      {"Caf\xC3\xA9 \xE2\x95\x90", "Caf\x82 \xCD", 0, "UTF-8 letters and box drawing"},
      {"Caf\x82 \xCD\xCD", "Caf\x82 \xCD\xCD", 0, "not UTF-8: taken as CP437 bytes"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt", 2, "no CP437 form"},
      {"smile \xE2\x98\xBA", "smile ?", 1, "a PC glyph whose byte is a control code"},
      {"a\tb\x1B[2Jc\x7F", "a b [2Jc ", 0, "control characters become blanks"},
      {"\x1A\r\n\x0C", "    ", 0, "Ctrl-Z, CR, LF and form feed too"},
      {"x\xC2\x85y", "x y", 0, "a C1 control in UTF-8"},
      {"\xED\xA0\x80", "\xED\xA0\x80", 0, "an encoded surrogate is not UTF-8"},
  };
  for (const auto& c : cases) {
    std::size_t replaced = 0;
    EXPECT_EQ(ToCp437(c.input, &replaced), c.expected) << c.why;
    EXPECT_EQ(replaced, c.replaced) << c.why;
  }
}

TEST(MkcatTextTest, Cp437ControlRangeIsOnlyC0AndDel) {
  // 0x80..0x9F are letters in CP437 (Ç ü é ...), not C1 controls.
  std::string bytes;
  // An int counter, since the loop must pass 0x9F and a signed char cannot hold these values.
  for (int b = 0x80; b <= 0x9F; ++b) bytes.push_back(static_cast<char>(b));
  EXPECT_EQ(ToCp437(bytes, Encoding::kCp437), bytes);
}

TEST(MkcatTextTest, AutoKeepsCp437ThatIsValidUtf8ByAccident) {
  struct Case {
    std::string bytes;
    Encoding expected;
    const char* why;
  } cases[] = {
      {"\xCD\xBB", Encoding::kCp437, "\"═╗\" spells U+037B"},
      {"\xC9\xCD\xCD\xBB", Encoding::kCp437, "\"╔══╗\" is not UTF-8 at all"},
      {"Tool \xDB\xB2\xB1", Encoding::kCp437, "\"█▓▒\": U+06F2, an Arabic-Indic digit"},
      {"\xC2\x80", Encoding::kCp437, "\"┬Ç\": a C1 control"},
      {"Caf\xC3\xA9", Encoding::kUtf8, "a Latin-1 letter"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", Encoding::kUtf8, "box drawing in UTF-8"},
      {"\xD0\x9C\xD0\xB8\xD1\x80", Encoding::kUtf8, "Cyrillic"},
      {"plain", Encoding::kCp437, "ASCII reads the same either way"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseEncoding(c.bytes, Charset::kAuto), c.expected) << c.why;
    // ASCII on both sides must not sway the choice.
    EXPECT_EQ(ChooseEncoding("x " + c.bytes + " y", Charset::kAuto), c.expected) << c.why;
    // A charset that is named outright wins over any guess, even for bytes that do not fit it.
    EXPECT_EQ(ChooseEncoding(c.bytes, Charset::kCp437), Encoding::kCp437) << c.why;
    EXPECT_EQ(ChooseEncoding(c.bytes, Charset::kUtf8), Encoding::kUtf8) << c.why;
  }
  std::size_t replaced = 0;
  EXPECT_EQ(ToCp437("\xCD\xBB", ChooseEncoding("\xCD\xBB", Charset::kAuto), &replaced), "\xCD\xBB");
  EXPECT_EQ(replaced, 0u);
}

TEST(MkcatTextTest, MessagesCarryNoTerminalControls) {
  // The literals are split after \x9B because a hex escape takes in every hex digit that follows,
  // so "\x9B2J" would read the 2 as part of it.
  EXPECT_EQ(PrintableForTerminal("caf\xC3\xA9/\x1B]0;pwned\x07/\xC2\x9B"
                                 "2J/\x9B"
                                 "2J"),
            "caf\xC3\xA9/?]0;pwned?/?2J/?2J");
}

}  // namespace
}  // namespace vellum::mkcat

// Every byte a catalogue can hold, at every edge where catalogue text leaves
// the program: the terminal in each character set, the printer in each
// charset, find's output and the web site's pages and search index. What
// the other end reads never holds a control code: no C0 control, no DEL,
// and no C1 control (0x80-0x9F as bytes where the output is not UTF-8 or
// CP437, as code points where it is UTF-8). The line ends each output makes
// itself are the only exceptions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/find_command.hpp"
#include "fakes/archive_fixture.hpp"
#include "platform/printer.hpp"
#include "platform/unzip_runner.hpp"
#include "terminal/terminal_charset.hpp"
#include "text/cp437.hpp"
#include "web/entries/site_entries.hpp"
#include "web/site_builder.hpp"

namespace vellum {
namespace {

using testing::TempDir;

// How the receiving end reads the bytes.
enum class Reading {
  kUtf8,      // code points: C0, DEL and C1 are controls; malformed text fails too
  kCp437,     // bytes: C0 and DEL are controls; 0x80-0x9F are CP437's letters
  kEightBit,  // bytes of another 8-bit set: C0, DEL and C1 are controls
};

bool IsControl(char32_t c, Reading reading) {
  if (c < 0x20 || c == 0x7F) return true;
  return reading != Reading::kCp437 && c >= 0x80 && c < 0xA0;
}

// The controls in `out`, as "U+001B" each, but those in `allowed`.
std::string ControlsIn(std::string_view out, Reading reading, std::u32string_view allowed = {}) {
  std::string found;
  while (!out.empty()) {
    char32_t c = static_cast<unsigned char>(out.front());
    std::size_t length = 1;
    if (reading == Reading::kUtf8) {
      const auto decoded = text::DecodeUtf8(out);
      if (!decoded) return found + " malformed UTF-8";
      c = decoded->code_point;
      length = decoded->length;
    }
    out.remove_prefix(length);
    if (IsControl(c, reading) && allowed.find(c) == std::u32string_view::npos) {
      char name[16];
      std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(c));
      found += name;
    }
  }
  return found;
}

std::string AllBytes() {
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<char>(b);
  return bytes;
}

// A listing whose records show every byte: the 78 shown columns of each
// record filled in turn, CR LF after each; then a file whose name holds
// CP437 letters from 0x80-0x9F.
std::string ListingOfAllBytes() {
  const std::string all = AllBytes();
  std::string listing;
  std::size_t next = 0;
  while (next < all.size()) {
    std::string text(80, ' ');
    for (std::size_t column = 0; column < text.size() && next < all.size(); ++column) {
      if (column != 22 && column != 31) text[column] = all[next++];
    }
    listing += text + "\r\n";
  }
  std::string file(80, ' ');
  file.replace(0, 8, "\x80\x9A\x9F\xA5.ZIP");
  listing += file + "\r\n";
  return listing;
}

// A directory name of every byte that an index line can hold (a CR ends the
// line, a Ctrl-Z the file; NULs are dropped).
std::string NameOfAllBytes() {
  std::string name;
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != 0x1A) name += static_cast<char>(b);
  }
  return name;
}

std::optional<std::uint8_t> EncodeWith(const char* set, char32_t c) {
  iconv_t convert = iconv_open(set, "UTF-32LE");
  char32_t in_char = c;
  char out_byte = 0;
  char* in = reinterpret_cast<char*>(&in_char);
  char* out = &out_byte;
  std::size_t in_left = sizeof in_char, out_left = 1;
  const bool ok = iconv(convert, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!ok || out_left != 0) return std::nullopt;
  return static_cast<std::uint8_t>(out_byte);
}

std::optional<char32_t> DecodeWith(const char* set, std::uint8_t byte) {
  iconv_t convert = iconv_open("UTF-32LE", set);
  char in_byte = static_cast<char>(byte);
  char32_t out_char = 0;
  char* in = &in_byte;
  char* out = reinterpret_cast<char*>(&out_char);
  std::size_t in_left = 1, out_left = sizeof out_char;
  const bool ok = iconv(convert, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  if (!ok) return std::nullopt;
  return out_char;
}

terminal::TerminalCharset EightBitSet(const char* set) {
  return terminal::EightBitCharset(
      set, [set](char32_t c) { return EncodeWith(set, c); },
      [set](std::uint8_t b) { return DecodeWith(set, b); });
}

// What the terminal is sent for a screen of every cell byte, in each set.
TEST(ControlBytesTest, TheTerminalGetsNoControlInAnyCharacterSet) {
  const std::pair<terminal::TerminalCharset, Reading> sets[] = {
      {terminal::Utf8Charset(), Reading::kUtf8},
      {terminal::Cp437Charset(), Reading::kCp437},
      {terminal::AsciiCharset(), Reading::kEightBit},
      {EightBitSet("ISO-8859-1"), Reading::kEightBit},
      {EightBitSet("KOI8-R"), Reading::kEightBit},
      {EightBitSet("ISO-8859-5"), Reading::kEightBit},
  };
  for (const auto& [set, reading] : sets) {
    std::string sent;
    for (const char32_t glyph : set.glyphs) {
      if (set.unicode) {
        text::AppendUtf8(sent, glyph);
      } else {
        ASSERT_LT(glyph, 0x100u) << set.name;
        sent += static_cast<char>(glyph);
      }
    }
    EXPECT_EQ(ControlsIn(sent, reading), "") << set.name;
  }
}

// A line of every byte printed to a file in each charset: only the line's
// own CR LF.
TEST(ControlBytesTest, ThePrinterGetsNoControlInEitherCharset) {
  const std::pair<const char*, Reading> charsets[] = {{"cp437", Reading::kCp437},
                                                      {"utf-8", Reading::kUtf8}};
  for (const auto& [charset, reading] : charsets) {
    TempDir dir;
    const std::string path = dir / "printout";
    platform::PrinterDestination printer(platform::ParsePrinterSettings(path.c_str(), charset, ""));
    auto job = printer.StartJob({});
    job->PrintLine(AllBytes());
    job->End();
    const std::string printed = testing::ReadFile(path);
    ASSERT_TRUE(printed.ends_with("\r\n")) << charset;
    EXPECT_EQ(ControlsIn(printed.substr(0, printed.size() - 2), reading), "") << charset;
  }
}

class CatalogueOfAllBytes : public ::testing::Test {
 protected:
  CatalogueOfAllBytes() {
    std::string index = NameOfAllBytes() + "\r\n";
    for (int line = 2; line <= 99; ++line) index += "\r\n";
    testing::MakeZip(dir_ / "ROM1.DTA", {{"INDEX.CDR", index}, {"01.CDR", ListingOfAllBytes()}});
  }
  TempDir dir_;
};

// Every entry (an empty text matches all), and every file name.
TEST_F(CatalogueOfAllBytes, FindWritesNoControl) {
  for (const bool files_only : {false, true}) {
    SCOPED_TRACE(files_only ? "-l" : "entries");
    platform::UnzipRunner reader;
    std::ostringstream out, err;
    app::FindOptions options;
    options.files_only = files_only;
    options.only_disc = 1;
    EXPECT_EQ(app::FindCommand(options, {reader, dir_.path().string(), out, err}),
              app::kFindMatched)
        << err.str();
    EXPECT_FALSE(out.str().empty());
    EXPECT_EQ(ControlsIn(out.str(), Reading::kUtf8, U"\n"), "");
  }
}

// Every text file of the site: the listing page, the index, the search page
// and the parts of its index, the feed, with a title that holds controls too
// (the icon, favicon.ico, is an image).
TEST_F(CatalogueOfAllBytes, TheWebSiteHoldsNoControl) {
  std::map<std::string, std::string> files;
  web::SiteBuilder site({"Board \x01\x1B[2J\x1F\x7F"}, web::SearchFoldTable(),
                        [&](std::string_view path, std::string_view content) {
                          files[std::string(path)] = std::string(content);
                        });
  std::array<std::string, 100> table{};
  table[1] = NameOfAllBytes();
  site.BeginDisc(1, table);
  site.AddListing(1, ListingOfAllBytes());
  site.Finish();
  ASSERT_TRUE(files.contains("cd1/01.html"));
  ASSERT_TRUE(files.contains("search/meta.js"));
  ASSERT_TRUE(files.contains("search/t-1-01.js"));
  ASSERT_TRUE(files.contains("favicon.ico"));
  for (const auto& [path, content] : files) {
    if (path.ends_with(".ico")) continue;
    EXPECT_EQ(ControlsIn(content, Reading::kUtf8, U"\n"), "") << path;
  }
}

}  // namespace
}  // namespace vellum

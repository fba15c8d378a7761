/*
 * Turns search hits into output text in one of three forms: whole entries, one line per file name,
 * or JSON. Each printer builds a 256-entry table from the character set when it is made, and its
 * Print then only looks bytes up and appends to the caller's string. Since the tables don't change
 * after construction, Print keeps no state between hits. Record texts are first cut to their
 * display form in a buffer on Print's stack.
 */
#include "app/find_printers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "catalogue/listing_search.hpp"
#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"

namespace vellum::app {
namespace {

// A record as every output shows it (format::ShownRecord), without trailing
// blanks, made in `shown`; CP437. (Bytes past a short record's end would be
// NULs, which the trim drops.)
std::string_view ShownRecord(std::string_view text, std::array<char, format::kTextSize>& shown) {
  // `i` counts columns of the record and `to` counts characters kept, so each hidden column moves
  // the rest one place left. Capping `i` at kTextSize keeps `to` inside the buffer. The result is
  // a view into `shown`, good only until that buffer is filled again.
  std::size_t to = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), format::kTextSize); ++i) {
    if (format::IsHiddenColumn(i)) continue;
    shown[to++] = format::ShowsAsBlank(text[i]) ? ' ' : text[i];
  }
  return format::TrimTrailingBlanks(std::string_view(shown.data(), to));
}

// The bytes that each CP437 byte becomes in an output, worked out once by
// `encode` (which appends them): a printer writes many.
class ByteTable {
 public:
  // Bounds both the table's rows and the room Append sets aside per character; a longer encoding
  // would be cut off at this length.
  static constexpr std::size_t kMaxBytes = 6;  // "\\u2550"

  template <typename Encode>
  explicit ByteTable(Encode encode) {
    // `encode` is called only here, so what it captures by reference need not outlive the
    // constructor.
    for (std::size_t b = 0; b < 256; ++b) {
      std::string one;
      encode(one, static_cast<char>(b));
      length_[b] = static_cast<std::uint8_t>(std::min(one.size(), kMaxBytes));
      std::copy_n(one.begin(), length_[b], bytes_[b].begin());
    }
  }

  void Append(std::string& out, std::string_view cp437) const {
    const std::size_t start = out.size();
    // Makes room for the longest case first, so that the loop can copy a fixed kMaxBytes per
    // character and step on by the real length. The surplus bytes are overwritten by the next
    // character or cut by the last resize. Three characters of 1, 3 and 1 bytes reserve 18 and
    // keep 5.
    out.resize(start + cp437.size() * kMaxBytes);
    char* to = out.data() + start;
    for (const char c : cp437) {
      const auto b = static_cast<std::uint8_t>(c);
      std::memcpy(to, bytes_[b].data(), kMaxBytes);
      to += length_[b];
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
  }

 private:
  std::array<std::array<char, kMaxBytes>, 256> bytes_{};
  std::array<std::uint8_t, 256> length_{};
};

// Each byte in the output's character set (text::AppendInCharset).
ByteTable GlyphBytes(const text::Charset& charset) {
  return ByteTable([&charset](std::string& out, char c) {
    text::AppendInCharset(out, std::string_view(&c, 1), charset);
  });
}

class EntryPrinter final : public HitPrinter {
 public:
  explicit EntryPrinter(const text::Charset& charset) : glyphs_(GlyphBytes(charset)) {}

  void Print(const FindHit& hit, std::string& out) const override {
    std::array<char, format::kTextSize> shown;
    for (std::size_t i = 0; i < hit.records.size(); ++i) {
      // For the caption "CD-ROM-1 07 Communications: " each continuation starts with 28 blanks.
      if (i == 0) {
        glyphs_.Append(out, hit.caption);
      } else {
        // Every CP437 byte is one character wide in any set.
        out.append(hit.caption.size(), ' ');
      }
      // Append copies the view out before the next record reuses `shown`.
      glyphs_.Append(out, ShownRecord(hit.records[i], shown));
      out.push_back('\n');
    }
  }

 private:
  ByteTable glyphs_;
};

class FileNamePrinter final : public HitPrinter {
 public:
  explicit FileNamePrinter(const text::Charset& charset) : glyphs_(GlyphBytes(charset)) {}

  void Print(const FindHit& hit, std::string& out) const override {
    // Tested before the caption goes out, so a skipped hit leaves no partial line.
    if (hit.file_name.empty()) return;
    glyphs_.Append(out, hit.caption);
    glyphs_.Append(out, hit.file_name);
    out.push_back('\n');
  }

 private:
  ByteTable glyphs_;
};

class JsonPrinter final : public HitPrinter {
 public:
  explicit JsonPrinter(const text::Charset& charset)
      : string_bytes_([ascii_only = !charset.unicode](std::string& out, char c) {
          AppendStringByte(out, c, ascii_only);
        }) {}

  // Print reads shown_text and spans, which SearchRecords fills only for a sink whose WantsMatches
  // is true.
  bool PrintsMatches() const override { return true; }
  void Print(const FindHit& hit, std::string& out) const override {
    out += "{\"disc\":";
    AppendNumber(out, static_cast<std::size_t>(hit.disc));
    out += ",\"directory\":";
    AppendNumber(out, static_cast<std::size_t>(hit.directory_no));
    out += ",\"directory_name\":";
    AppendString(out, format::ShownBytes(hit.directory_name));
    out += ",\"file\":";
    if (hit.file_name.empty()) {
      out += "null";
    } else {
      AppendString(out, hit.file_name);
    }
    out += ",\"records\":[";
    for (std::size_t i = 0; i < hit.records.size(); ++i) {
      if (i > 0) out.push_back(',');
      std::array<char, format::kTextSize> shown;
      AppendString(out, ShownRecord(hit.records[i], shown));
    }
    out += "],\"text\":";
    AppendString(out, hit.shown_text);
    out += ",\"spans\":[";
    for (std::size_t i = 0; i < hit.spans.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.push_back('[');
      // The offsets need no conversion: each CP437 byte of the text decodes to one JSON character,
      // however many bytes its escape takes.
      AppendNumber(out, hit.spans[i].start);
      out.push_back(',');
      AppendNumber(out, hit.spans[i].end);
      out.push_back(']');
    }
    out += "]}\n";
  }

 private:
  static void AppendNumber(std::string& out, std::size_t number) {
    // A 64-bit number has at most 20 digits. to_chars writes no terminating NUL, so the end
    // pointer gives the length.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.append(digits.data(), end);
  }

  // A JSON string of CP437 text, each byte as its glyph (never a control).
  void AppendString(std::string& out, std::string_view cp437) const {
    out.push_back('"');
    string_bytes_.Append(out, cp437);
    out.push_back('"');
  }

  static void AppendStringByte(std::string& out, char c, bool ascii_only) {
    const char32_t glyph = text::Cp437ToUnicode(static_cast<std::uint8_t>(c));
    if (glyph == U'"' || glyph == U'\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(glyph));
    } else if (glyph >= 0x80 && ascii_only) {
      char escape[12];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(glyph));
      out += escape;
    } else {
      text::AppendUtf8(out, glyph);
    }
  }

  ByteTable string_bytes_;
};

}  // namespace

std::unique_ptr<HitPrinter> MakeEntryPrinter(const text::Charset& charset) {
  return std::make_unique<EntryPrinter>(charset);
}

std::unique_ptr<HitPrinter> MakeFileNamePrinter(const text::Charset& charset) {
  return std::make_unique<FileNamePrinter>(charset);
}

std::unique_ptr<HitPrinter> MakeJsonPrinter(const text::Charset& charset) {
  return std::make_unique<JsonPrinter>(charset);
}

}  // namespace vellum::app

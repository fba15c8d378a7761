#include "web/base/html_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/cp437.hpp"

namespace vellum::web {
namespace {

// What one byte becomes, kept inline: the export appends one for every
// byte of the catalogue, twice.
struct Piece {
  std::array<char, 7> bytes{};
  std::uint8_t size = 0;
};
using GlyphTable = std::array<Piece, 256>;

Piece PieceOf(std::string_view text) {
  Piece piece;
  std::copy(text.begin(), text.end(), piece.bytes.begin());
  piece.size = static_cast<std::uint8_t>(text.size());
  return piece;
}

std::string HtmlEscapeOf(char32_t glyph) {
  switch (glyph) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      break;
  }
  std::string utf8;
  text::AppendUtf8(utf8, glyph);
  return utf8;
}

std::string ScriptEscapeOf(char32_t glyph) {
  switch (glyph) {
    case '\\':
      return "\\\\";
    case '"':
      return "\\\"";
    case '<':
      return "\\u003c";
    default:
      break;
  }
  std::string utf8;
  text::AppendUtf8(utf8, glyph);
  return utf8;
}

// One table per use, made once: the export runs these for every byte.
template <typename Escape>
GlyphTable MakeTable(Escape escape) {
  GlyphTable table;
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = PieceOf(escape(text::Cp437ToUnicode(static_cast<std::uint8_t>(b))));
  }
  return table;
}

const GlyphTable& HtmlTable() {
  static const GlyphTable table = MakeTable(HtmlEscapeOf);
  return table;
}

const GlyphTable& ScriptTable() {
  static const GlyphTable table = MakeTable(ScriptEscapeOf);
  return table;
}

}  // namespace

void AppendHtml(std::string& out, std::string_view cp437) {
  const auto& table = HtmlTable();
  for (const char c : cp437) {
    const Piece& piece = table[static_cast<std::uint8_t>(c)];
    out.append(piece.bytes.data(), piece.size);
  }
}

std::string Html(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  AppendHtml(out, cp437);
  return out;
}

namespace {

// A character that no page or feed may hold: the controls, C0 and C1 (tab
// and line breaks too: the title stands on one line), and the
// noncharacters, which XML does not allow at all (U+FFFE, U+FFFF) and HTML
// calls errors.
bool IsUnfitCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

void AppendHtmlUtf8(std::string& out, std::string_view utf8) {
  while (!utf8.empty()) {
    const auto decoded = text::DecodeUtf8(utf8);
    const char32_t c = decoded ? decoded->code_point : U'\uFFFD';
    utf8.remove_prefix(decoded ? decoded->length : 1);
    out += IsUnfitCharacter(c) ? HtmlEscapeOf(U'\uFFFD') : HtmlEscapeOf(c);
  }
}

void AppendScriptString(std::string& out, std::string_view cp437) {
  const auto& table = ScriptTable();
  out += '"';
  for (const char c : cp437) {
    const Piece& piece = table[static_cast<std::uint8_t>(c)];
    out.append(piece.bytes.data(), piece.size);
  }
  out += '"';
}

void AppendUrlPart(std::string& out, std::string_view cp437) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string utf8;
  for (const char c : cp437)
    text::AppendUtf8(utf8, text::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  for (const char c : utf8) {
    const auto byte = static_cast<std::uint8_t>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = text::DecodeUtf8(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

}  // namespace vellum::web

// Catalogue text (CP437 bytes) and the board's title (UTF-8) made safe for
// HTML, for an address and for the search index's script: every byte becomes the glyph it
// shows on the PC screen, and the characters that mean something to HTML or
// to a script string are escaped. No catalogue byte ever reaches a page as
// markup or as a control character.
#pragma once

#include <string>
#include <string_view>

namespace vellum::web {

// Appends `cp437` as UTF-8 glyphs, with & < > " ' as character references.
// Fit for text and for quoted attribute values alike.
void AppendHtml(std::string& out, std::string_view cp437);
std::string Html(std::string_view cp437);

// The same for text that is UTF-8 already (the title from the command line).
// Control characters and noncharacters (U+FFFE ...) become U+FFFD, so that
// the text is fit for XML too. The caller has checked the UTF-8.
void AppendHtmlUtf8(std::string& out, std::string_view utf8);

// Appends `cp437` as the glyphs' UTF-8 inside a double-quoted script string:
// backslash and quote escaped, and "<" written as \u003c so that no text can
// close a script element or open a comment.
void AppendScriptString(std::string& out, std::string_view cp437);

// Appends `cp437` as a part of an address: its glyphs' UTF-8, percent-escaped
// but for letters, digits and "-._~" (so "/", "?" and "#" are escaped too).
void AppendUrlPart(std::string& out, std::string_view cp437);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace vellum::web

/*
 * Turns a search hit into text in one of three forms: the entry's records beside a caption, the
 * caption with the file name, or one JSON object on a line. Print appends to the caller's string
 * and writes to no stream, so hits put in one string keep the order they came in. Print changes no
 * member of a printer, and the disc threads of find share one, each appending to strings of its
 * own.
 */
#include "app/find_printers.hpp"

#include <cstdio>

#include "catalogue/listing_search.hpp"
#include "format/listing_header.hpp"
#include "format/listing_record.hpp"
#include "format/shown_text.hpp"
#include "text/cp437.hpp"

namespace vellum::app {
namespace {

// A record as every output shows it (format::ShownRecord), without trailing
// blanks; CP437.
std::string ShownRecord(std::string_view text) {
  const auto record = format::ListingRecord::FromBytes(text);
  return std::string(format::TrimTrailingBlanks(format::ShownRecord(record.text())));
}

// "CD-ROM-1 07 Communications: ", CP437.
std::string Caption(const FindHit& hit) {
  return format::DirectoryCaption(hit.disc, hit.directory_no, hit.directory_name) + ": ";
}

class EntryPrinter final : public HitPrinter {
 public:
  explicit EntryPrinter(const text::Charset& charset) : charset_(charset) {}

  void Print(const FindHit& hit, std::string& out) const override {
    const std::string caption = Caption(hit);
    // Every CP437 byte is one character wide in any set.
    const std::string indent(caption.size(), ' ');
    for (std::size_t i = 0; i < hit.records.size(); ++i) {
      // The caption stands before the first record only; later ones start with as many blanks, 28
      // for "CD-ROM-1 07 Communications: ", so the records line up.
      text::AppendInCharset(out, i == 0 ? caption : indent, charset_);
      text::AppendInCharset(out, ShownRecord(hit.records[i]), charset_);
      out.push_back('\n');
    }
  }

 private:
  // Held by reference, so the Charset given to MakeEntryPrinter must outlive the printer.
  const text::Charset& charset_;
};

class FileNamePrinter final : public HitPrinter {
 public:
  explicit FileNamePrinter(const text::Charset& charset) : charset_(charset) {}

  void Print(const FindHit& hit, std::string& out) const override {
    // A caption with no name after it would be a useless line, so headings, rules and banners add
    // nothing.
    if (hit.file_name.empty()) return;
    text::AppendInCharset(out, Caption(hit), charset_);
    text::AppendInCharset(out, hit.file_name, charset_);
    out.push_back('\n');
  }

 private:
  const text::Charset& charset_;
};

class JsonPrinter final : public HitPrinter {
 public:
  // Only the flag is kept, so this printer doesn't need the Charset after construction.
  explicit JsonPrinter(const text::Charset& charset) : ascii_only_(!charset.unicode) {}

  // DiscOutput::WantsMatches passes this on to SearchRecords; without it "text" and "spans" would
  // come out empty.
  bool PrintsMatches() const override { return true; }
  void Print(const FindHit& hit, std::string& out) const override {
    out += "{\"disc\":" + std::to_string(hit.disc);
    out += ",\"directory\":" + std::to_string(hit.directory_no);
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
      AppendString(out, ShownRecord(hit.records[i]));
    }
    out += "],\"text\":";
    AppendString(out, hit.shown_text);
    out += ",\"spans\":[";
    // Each span becomes a pair: start 4 and end 9 give [4,9].
    for (std::size_t i = 0; i < hit.spans.size(); ++i) {
      if (i > 0) out.push_back(',');
      out.push_back('[');
      out += std::to_string(hit.spans[i].start);
      out.push_back(',');
      out += std::to_string(hit.spans[i].end);
      out.push_back(']');
    }
    out += "]}\n";
  }

 private:
  // A JSON string of CP437 text, each byte as its glyph (never a control).
  void AppendString(std::string& out, std::string_view cp437) const {
    out.push_back('"');
    for (const char c : cp437) {
      const char32_t glyph = text::Cp437ToUnicode(static_cast<std::uint8_t>(c));
      // Only these two need a backslash, since control bytes have already become glyphs.
      if (glyph == U'"' || glyph == U'\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(glyph));
      } else if (glyph >= 0x80 && ascii_only_) {
        char escape[12];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(glyph));
        out += escape;
      } else {
        text::AppendUtf8(out, glyph);
      }
    }
    out.push_back('"');
  }

  bool ascii_only_;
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

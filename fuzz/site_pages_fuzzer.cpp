// The web site's pages from arbitrary directory names, listings and titles,
// as a hostile catalogue may hold them. Whatever the catalogue says:
//  - every page and script is well-formed UTF-8 with no control character
//    but the line break;
//  - every "<" of a page opens one of the site's own elements, with only the
//    site's own attributes, each value quoted and free of quotes; every "&"
//    starts a character reference; no link leaves the site;
//  - a download link is the files' address and escaped parts;
//  - the search's parts have no "<", and a script string of any bytes is one
//    string: its quotes and backslashes escaped, no line break.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "web/base/html_text.hpp"
#include "web/entries/site_entries.hpp"
#include "web/site_builder.hpp"

namespace {

using namespace vellum::web;

const std::set<std::string_view> kElements = {
    "a",      "body",     "button", "div",   "form",  "h1",     "h2",      "head",
    "header", "html",     "input",  "label", "li",    "link",   "main",    "meta",
    "nav",    "noscript", "ol",     "p",     "pre",   "script", "section", "span",
    "table",  "tbody",    "td",     "th",    "thead", "time",   "title",   "tr"};
const std::set<std::string_view> kAttributes = {
    "aria-label", "aria-live", "autocomplete", "charset", "class", "content",
    "datetime",   "defer",     "for",          "hidden",  "href",  "http-equiv",
    "id",         "lang",      "name",         "rel",     "role",  "spellcheck",
    "src",        "tabindex",  "title",        "type"};
// The files' address the site is given; a link there is escaped part by part.
constexpr std::string_view kFilesUrl = "https://files.example/";

bool IsEscapedPath(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '%') {
      if (i + 2 >= path.size()) return false;
      i += 2;
    } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/')) {
      return false;
    }
  }
  return true;
}

bool IsNameByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

std::string_view NameAt(std::string_view page, std::size_t& at) {
  const std::size_t start = at;
  while (at < page.size() && IsNameByte(page[at])) ++at;
  return page.substr(start, at - start);
}

// Reads the tag that starts at `at` (a "<"); `at` ends after its ">".
void CheckTag(std::string_view page, std::size_t& at) {
  constexpr std::string_view kDoctype = "<!DOCTYPE html>";
  if (page.substr(at).starts_with(kDoctype)) {
    at += kDoctype.size();
    return;
  }
  ++at;
  if (at < page.size() && page[at] == '/') ++at;
  FUZZ_CHECK(kElements.contains(NameAt(page, at)));
  for (;;) {
    FUZZ_CHECK(at < page.size());
    if (page[at] == '>') break;
    FUZZ_CHECK(page[at] == ' ');
    ++at;
    const auto attribute = NameAt(page, at);
    FUZZ_CHECK(kAttributes.contains(attribute));
    if (at < page.size() && page[at] == '=') {
      FUZZ_CHECK(at + 1 < page.size() && page[at + 1] == '"');
      const auto end = page.find('"', at + 2);
      FUZZ_CHECK(end != std::string_view::npos);
      const auto value = page.substr(at + 2, end - at - 2);
      FUZZ_CHECK(value.find('<') == std::string_view::npos);
      if ((attribute == "href" || attribute == "src") && value.starts_with(kFilesUrl)) {
        FUZZ_CHECK(IsEscapedPath(value.substr(kFilesUrl.size())));
      } else if (attribute == "href" || attribute == "src") {
        FUZZ_CHECK(value.substr(0, value.find('#')).find(':') == std::string_view::npos);
      }
      at = end + 1;
    }
  }
  ++at;
}

void CheckReference(std::string_view page, std::size_t at) {
  const auto end = page.find(';', at);
  FUZZ_CHECK(end != std::string_view::npos && end - at <= 10);
  const auto body = page.substr(at + 1, end - at - 1);
  FUZZ_CHECK(!body.empty());
  for (const char c : body.substr(body[0] == '#' ? 1 : 0))
    FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

void CheckText(std::string_view file) {
  FUZZ_CHECK(IsUtf8(file));
  for (const char c : file) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte == '\n' || (byte >= 0x20 && byte != 0x7F));
  }
}

void CheckPage(std::string_view page) {
  CheckText(page);
  for (std::size_t at = 0; at < page.size();) {
    if (page[at] == '<') {
      CheckTag(page, at);
      continue;
    }
    FUZZ_CHECK(page[at] != '>' && page[at] != '"');
    if (page[at] == '&') CheckReference(page, at);
    ++at;
  }
}

void CheckScriptString(std::string_view cp437) {
  std::string out;
  AppendScriptString(out, cp437);
  CheckText(out);
  FUZZ_CHECK(out.size() >= 2 && out.front() == '"' && out.back() == '"');
  const std::string_view inner = std::string_view(out).substr(1, out.size() - 2);
  FUZZ_CHECK(inner.find('<') == std::string_view::npos);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    FUZZ_CHECK(inner[i] != '"');
    if (inner[i] == '\\') ++i;  // the escaped character, whatever it is
    FUZZ_CHECK(i < inner.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  SiteOptions options;
  options.title = input.ConsumeRandomLengthString(40);
  if (!IsUtf8(options.title)) options.title.clear();
  options.files_url = std::string(kFilesUrl);
  std::array<std::string, 100> table, folders;
  const auto named = input.ConsumeIntegralInRange<int>(1, 3);
  for (int i = 1; i <= named; ++i) {
    table[static_cast<std::size_t>(i)] = input.ConsumeRandomLengthString(31);
    folders[static_cast<std::size_t>(i)] = input.ConsumeRandomLengthString(31);
  }
  const std::string listing = input.ConsumeRemainingBytesAsString();
  CheckScriptString(listing);

  SiteBuilder site(options, SearchFoldTable(), [](std::string_view path, std::string_view content) {
    if (path.ends_with(".html")) CheckPage(content);
    if (path.starts_with("search/")) {  // the parts of the index: data, not code
      CheckText(content);
      FUZZ_CHECK(content.find('<') == std::string_view::npos);
    }
    if (path.ends_with(".xml") || path.ends_with(".txt")) CheckText(content);
  });
  site.BeginDisc(1, table);
  site.SetFolderPaths(folders);
  for (int i = 1; i <= named; ++i) site.AddListing(static_cast<std::int16_t>(i), listing);
  site.Finish();
  return 0;
}

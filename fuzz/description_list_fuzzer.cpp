// The catalogue builder's readers of description lists on arbitrary bytes, as
// a disc of unknown origin may hold them:
//  - every name a list gives is found again by its key;
//  - every description line, once CP437, holds no control byte;
//  - a whole-disc index's sections lie within the text;
//  - the line reader's name and text, and the description left after the
//    columns, are parts of the line it was given; display codes never make a
//    line longer;
//  - a FILE_ID.DIZ keeps at most kMaxDescriptionLines lines, no blank one at
//    either end, each no longer than the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives/file_id_diz.hpp"
#include "base/text.hpp"
#include "fuzz_check.hpp"
#include "lists/descriptions.hpp"
#include "lists/list_layout.hpp"
#include "lists/list_lines.hpp"

namespace {

using namespace vellum::mkcat;

bool Within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

bool Printable(const std::string& cp437) {
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void CheckDescriptions(const Descriptions& list) {
  for (const auto& name : list.names) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(list.FindKey(DescriptionKey(name, list.encoding)) != nullptr);
  }
  for (const auto& [key, lines] : list.by_name) {
    for (const auto& line : lines) FUZZ_CHECK(Printable(ToCp437(line, list.encoding)));
  }
}

bool IsBlankLine(const std::string& line) { return line.find_first_not_of(" \t") == line.npos; }

void CheckDiz(const DizText& diz, std::string_view content) {
  FUZZ_CHECK(diz.lines.size() <= kMaxDescriptionLines);
  if (diz.lines.empty()) return;
  for (const auto& line : diz.lines) FUZZ_CHECK(line.size() <= content.size());
  FUZZ_CHECK(!IsBlankLine(diz.lines.front()) && !IsBlankLine(diz.lines.back()));
}

void CheckOneLine(std::string_view line, Encoding encoding, const ListLayout& layout) {
  std::string buffer;
  const auto cleaned = StripDisplayCodes(line, buffer);
  FUZZ_CHECK(cleaned.size() <= line.size());
  const auto read = ReadListLine(cleaned, encoding);
  FUZZ_CHECK(Within(read.name, cleaned) && Within(read.text, cleaned));
  FUZZ_CHECK(read.kind != LineKind::kEntry || !read.name.empty());
  FUZZ_CHECK(Within(TakeListColumns(cleaned, layout), cleaned));
  FUZZ_CHECK(Within(TakeOwnColumns(cleaned), cleaned));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto charset = input.PickValueInArray({Charset::kAuto, Charset::kCp437, Charset::kUtf8});
  const std::string content = input.ConsumeRemainingBytesAsString();

  CheckDescriptions(ParseFilesBbs(content, charset));
  CheckDescriptions(ParseDescriptIon(content, charset));
  for (const auto& [folder, range] : FindPathSections(content, charset).by_folder) {
    FUZZ_CHECK(range.offset <= content.size() && range.length <= content.size() - range.offset);
  }
  FUZZ_CHECK(FirstDizLine(content).size() <= content.size());
  CheckDiz(DizLines(content, ListEncoding(content, charset)), content);

  const auto encoding = ListEncoding(content, charset);
  std::vector<std::string_view> lines;
  for (std::string_view rest = content; !rest.empty();) {
    const auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  const auto layout = LearnListLayout(lines);
  std::string_view rest = content;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    CheckOneLine(rest.substr(0, end), encoding, layout);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return 0;
}

#include "lists/descriptions.hpp"

#include <deque>
#include <optional>
#include <tuple>
#include <utility>

#include "lists/list_layout.hpp"
#include "lists/list_lines.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

constexpr char kCtrlD = '\x04';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A NUL shows as a blank, and ends a name as one does.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-delimited word of `text` and what follows it, trimmed.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), TrimSpace(text.substr(end))};
}

// The file's encoding from the text its entries hold: a byte-order mark says
// UTF-8 unless the user says CP437. `content` is left without the mark and
// without what follows a Ctrl-Z.
Descriptions StartParse(std::string_view& content, std::string_view text, Charset charset) {
  const bool marked = content.starts_with(kByteOrderMark);
  content = DosText(content);
  Descriptions result;
  result.encoding =
      marked && charset != Charset::kCp437 ? Encoding::kUtf8 : ChooseEncoding(text, charset);
  return result;
}

void AddLine(Descriptions& result, std::string_view name, std::string_view text) {
  auto& lines = result.by_name[DescriptionKey(name, result.encoding)];
  if (!text.empty()) lines.emplace_back(text);
}

// Reads the entries of a list line by line; `current` is the entry that
// continuation lines go to (none after a blank line, a rule or a banner).
// Rules indented as continuations are part of the description (a frame
// around an archive's FILE_ID.DIZ that the board put in its list), as in
// the FILE_ID.DIZ itself: all but one that would be the description's
// first line and one that is its last; before anything else a rule is a
// separator.
class ListReader {
 public:
  // `texts`, where given, holds each entry's text once its columns are off,
  // in the list's order.
  ListReader(Descriptions& result, const ListLayout& layout, const ContinuationMarks& marks,
             const std::vector<std::string_view>* texts)
      : result_(result), layout_(layout), marks_(marks), texts_(texts) {}

  void Take(const ListLine& read) {
    switch (read.kind) {
      case LineKind::kEntry:
        EndEntry();
        StartEntry(read.name, texts_ != nullptr && entries_ < texts_->size()
                                  ? (*texts_)[entries_]
                                  : TakeListColumns(read.text, layout_));
        ++entries_;
        break;
      case LineKind::kContinuation:
        if (const auto text = ContinuationText(read, marks_);
            current_ != nullptr && !text.empty()) {
          for (const auto rule : pending_rules_) current_->emplace_back(rule);
          current_->emplace_back(text);
        }
        pending_rules_.clear();
        break;
      case LineKind::kRule:
        if (current_ != nullptr && read.indented) {
          if (!current_->empty() || !pending_rules_.empty() || first_rule_dropped_) {
            pending_rules_.push_back(read.text);
          } else {
            first_rule_dropped_ = true;
          }
          break;
        }
        EndEntry();
        break;
      case LineKind::kBlank:
      case LineKind::kPath:
        EndEntry();
        break;
    }
  }

  // The rules before the end but the last are the description's.
  void EndEntry() {
    if (current_ != nullptr && !current_->empty() && pending_rules_.size() > 1) {
      for (std::size_t i = 0; i + 1 < pending_rules_.size(); ++i) {
        current_->emplace_back(pending_rules_[i]);
      }
    }
    current_ = nullptr;
    pending_rules_.clear();
    first_rule_dropped_ = false;
  }

 private:
  void StartEntry(std::string_view name, std::string_view text) {
    auto [it, added] = result_.by_name.try_emplace(DescriptionKey(name, result_.encoding));
    if (!added) {
      ++result_.duplicates;
      return;
    }
    result_.names.emplace_back(name);
    current_ = &it->second;
    if (!text.empty()) current_->emplace_back(text);
  }

  Descriptions& result_;
  const ListLayout& layout_;
  const ContinuationMarks& marks_;
  const std::vector<std::string_view>* texts_;
  std::size_t entries_ = 0;
  std::vector<std::string>* current_ = nullptr;
  std::vector<std::string_view> pending_rules_;
  bool first_rule_dropped_ = false;
};

// A list's lines, read, with the display codes taken out of those that
// had them.
struct ReadList {
  std::deque<std::string> cleaned;
  std::vector<ListLine> lines;
};

ReadList ReadLines(std::string_view text, Encoding encoding) {
  ReadList list;
  for (const auto line : SplitLines(text)) {
    std::string buffer;
    auto clean = StripDisplayCodes(line, buffer);
    if (clean.data() == buffer.data()) clean = list.cleaned.emplace_back(std::move(buffer));
    list.lines.push_back(ReadListLine(clean, encoding));
  }
  return list;
}

ListLayout LayoutOf(const std::vector<ListLine>& lines,
                    std::vector<std::string_view>* texts = nullptr) {
  std::vector<std::string_view> rests;
  for (const auto& line : lines) {
    if (line.kind == LineKind::kEntry) rests.push_back(line.text);
  }
  return LearnListLayout(rests, texts);
}

// A 4DOS / Total Commander entry: text, then Ctrl-D and the writer's data.
// With the data 0xC2, a literal "\n" in the text is a line break.
std::vector<std::string_view> DescriptIonLines(std::string_view text) {
  const auto ctrl_d = text.find(kCtrlD);
  const bool multi_line = ctrl_d != text.npos && ctrl_d + 1 < text.size() &&
                          static_cast<unsigned char>(text[ctrl_d + 1]) == 0xC2;
  text = text.substr(0, ctrl_d);
  std::vector<std::string_view> lines;
  while (multi_line && text.find("\\n") != text.npos) {
    const auto at = text.find("\\n");
    lines.push_back(TrimSpace(text.substr(0, at)));
    text.remove_prefix(at + 2);
  }
  lines.push_back(TrimSpace(text));
  return lines;
}

}  // namespace

const std::vector<std::string>* Descriptions::Find(std::string_view file_name) const {
  return FindKey(DescriptionKey(file_name, DetectEncoding(file_name)));
}

const std::vector<std::string>* Descriptions::FindKey(const std::string& key) const {
  const auto it = by_name.find(key);
  return it == by_name.end() ? nullptr : &it->second;
}

std::string DescriptionKey(std::string_view name, Encoding encoding) {
  auto key = ToCp437(name, encoding);
  for (char& c : key) c = text::UpperCase(c);  // in place: made for every entry and file
  return key;
}

std::string FolderKey(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  std::string key;
  for (char c : path) key.push_back(c == '\\' ? '/' : c);
  const auto first = key.find_first_not_of('/');
  if (first == std::string::npos) return {};
  key = key.substr(first, key.find_last_not_of('/') - first + 1);
  return text::UpperCase(key);
}

Encoding ListEncoding(std::string_view content, Charset charset) {
  return StartParse(content, DosText(content), charset).encoding;
}

Descriptions ParseDescriptionList(std::string_view content, Encoding encoding,
                                  const ListLayout* layout) {
  Descriptions result;
  result.encoding = encoding;
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  // The list's columns and marks are seen from all of its lines before any
  // entry is taken apart.
  const auto list = ReadLines(DosText(content), encoding);
  std::vector<std::string_view> texts;
  const auto own_layout = layout != nullptr ? ListLayout{} : LayoutOf(list.lines, &texts);
  const auto& used = layout != nullptr ? *layout : own_layout;
  const auto marks = LearnContinuationMarks(list.lines);
  ListReader reader(result, used, marks, layout != nullptr ? nullptr : &texts);
  for (const auto& line : list.lines) reader.Take(line);
  reader.EndEntry();
  if (layout == nullptr) result.columns = used.Describe();
  return result;
}

Descriptions ParseFilesBbs(std::string_view content, Charset charset) {
  return ParseDescriptionList(content, ListEncoding(content, charset));
}

ListSections FindPathSections(std::string_view content, Charset charset) {
  ListSections sections;
  sections.encoding = ListEncoding(content, charset);
  const std::string_view text = DosText(content);
  std::string key;
  std::size_t section_start = 0;
  std::string buffer;
  // Offsets count from the start of `content`, byte-order mark included.
  const auto base = static_cast<std::size_t>(text.data() - content.data());
  const auto close_section = [&](std::size_t end) {
    auto& range = sections.by_folder[key];
    if (range.length == 0) range = {base + section_start, end - section_start};
  };
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const auto line =
        ReadListLine(StripDisplayCodes(text.substr(at, end - at), buffer), sections.encoding);
    if (line.kind == LineKind::kPath) {
      close_section(at);
      key = FolderKey(line.text);
      section_start = end;
    }
    at = end + 1;
  }
  close_section(text.size());
  sections.layout = LayoutOf(ReadLines(text, sections.encoding).lines);
  return sections;
}

Descriptions ParseDescriptIon(std::string_view content, Charset charset) {
  // What follows a Ctrl-D is binary data of the program that wrote the line.
  std::string entry_text;
  for (std::string_view line : SplitLines(DosText(content))) {
    entry_text.append(line.substr(0, line.find(kCtrlD))).push_back('\n');
  }
  Descriptions result = StartParse(content, entry_text, charset);
  for (std::string_view line : SplitLines(content)) {
    std::string_view name;
    std::string_view rest;
    if (line.starts_with('"')) {
      const auto close = line.find('"', 1);
      if (close == line.npos) continue;
      name = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    } else {
      std::tie(name, rest) = SplitWord(line);
    }
    if (name.empty()) continue;
    for (const auto text : DescriptIonLines(rest)) AddLine(result, name, text);
  }
  return result;
}

std::string FirstDizLine(std::string_view content) {
  std::string buffer;
  for (std::string_view line : SplitLines(DosText(content))) {
    const auto text = TrimSpace(StripDisplayCodes(line, buffer));
    if (!text.empty()) return std::string(text);
  }
  return {};
}

}  // namespace vellum::mkcat

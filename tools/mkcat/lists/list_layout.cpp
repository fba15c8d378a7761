#include "lists/list_layout.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "lists/list_words.hpp"
#include "text/cp437.hpp"
#include "text/letter_case.hpp"

namespace vellum::mkcat {
namespace {

using namespace list_words;
using Shape = ListDateForm::Shape;
using Order = ListDateForm::Order;

// The most columns an entry is looked at for, before and after its text.
constexpr std::size_t kMostColumns = 8;

// ---- Words that may be columns ----

constexpr std::array<std::string_view, 12> kMonths = {
    "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// The month (1 to 12) that `word` names, Jan, jan, January or Sept; 0
// for none.
int MonthNumber(std::string_view word) {
  if (word.size() < 3 || word.size() > 9 || !IsAsciiLetter(word[0])) return 0;
  const auto initial = static_cast<char>(word[0] & ~0x20);
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    const auto month = kMonths[i];
    if (month[0] != initial) continue;
    if (text::SameIgnoringCase(word, month) || text::SameIgnoringCase(word, month.substr(0, 3)) ||
        (i == 8 && text::SameIgnoringCase(word, "SEPT")))
      return static_cast<int>(i) + 1;
  }
  return 0;
}

bool IsMonthName(std::string_view word) { return MonthNumber(word) != 0; }

// 16189, 16,189 or 1.234.567.
bool IsPlainSize(std::string_view word) {
  if (AllDigits(word)) return word.size() <= 12;
  const auto first_sep = word.find_first_of(",.");
  if (first_sep == std::string_view::npos || first_sep < 1 || first_sep > 3) return false;
  if (!AllDigits(word.substr(0, first_sep))) return false;
  for (std::size_t i = first_sep; i < word.size(); i += 4) {
    if ((word[i] != ',' && word[i] != '.') || i + 4 > word.size() ||
        !AllDigits(word.substr(i + 1, 3)))
      return false;
  }
  return true;
}

// 16K, 340k, 1.2M, 1,2M, 720KB, 1,024K: a number and K, M or G, with or
// without B, in any case.
bool IsUnitSize(std::string_view word) {
  if (word.size() >= 2 && (word.back() == 'B' || word.back() == 'b')) word.remove_suffix(1);
  if (word.size() < 2) return false;
  const auto unit = static_cast<char>(word.back() & ~0x20);
  if (unit != 'K' && unit != 'M' && unit != 'G') return false;
  word.remove_suffix(1);
  if (IsPlainSize(word)) return true;
  const auto point = word.find_first_of(",.");
  return point != std::string_view::npos && point >= 1 && point <= 4 &&
         AllDigits(word.substr(0, point)) && word.size() - point - 1 >= 1 &&
         word.size() - point - 1 <= 2 && AllDigits(word.substr(point + 1));
}

bool IsSize(std::string_view word) { return IsPlainSize(word) || IsUnitSize(word); }

// The unit word after a size: "11258 Bytes", "11 KB".
bool IsSizeUnitWord(std::string_view word) {
  for (const auto unit : {"BYTES", "BYTE", "B", "KB", "MB"}) {
    if (text::SameIgnoringCase(word, unit)) return true;
  }
  return false;
}

// A new-file mark straight after a column: one character that is not a
// letter or digit, in CP437 (0xFB, the check mark) or UTF-8 ("√").
bool IsAttachedMark(std::string_view text) {
  if (text.size() == 1) return !IsDigit(text[0]) && !IsAsciiLetter(text[0]);
  const auto decoded = text::DecodeUtf8(text);
  return decoded && decoded->length == text.size();
}

// A new-file mark standing as a word of its own: "*", "+", "!", "#", the
// check mark of CP437 or of UTF-8.
bool IsLoneMark(std::string_view word) {
  if (word.size() == 1) {
    const char c = word[0];
    return c == '*' || c == '+' || c == '!' || c == '#' || c == '~' || c == '^' ||
           Byte(word[0]) == 0xFB;
  }
  return word == "\xE2\x88\x9A";
}

// `word` without a mark straight after it, where `bare` reads it so.
template <typename Bare>
std::optional<std::string_view> WithoutMark(std::string_view word, Bare bare, bool& marked) {
  if (word.empty()) return std::nullopt;
  // A word that ends in a letter or digit has no mark to try.
  const bool may_have_mark = !IsDigit(word.back()) && !IsAsciiLetter(word.back());
  for (std::size_t mark = 0; mark <= 4 && mark < word.size(); ++mark) {
    if (mark > 0 && !may_have_mark) break;
    if (mark > 0 && !IsAttachedMark(word.substr(word.size() - mark))) continue;
    if (bare(word.substr(0, word.size() - mark))) {
      marked = mark > 0;
      return word.substr(0, word.size() - mark);
    }
  }
  return std::nullopt;
}

// H:MM, HH:MM or HH:MM:SS, then a, p, am or pm (any case) or nothing.
bool IsBareTime(std::string_view word) {
  std::size_t letters = 0;
  while (letters < word.size() && letters < 2 && IsAsciiLetter(word[word.size() - 1 - letters]))
    ++letters;
  const auto suffix = word.substr(word.size() - letters);
  const auto is = [&](std::string_view form) { return text::SameIgnoringCase(suffix, form); };
  if (!suffix.empty() && !is("A") && !is("P") && !is("AM") && !is("PM")) return false;
  word.remove_suffix(letters);
  const auto colon = word.find(':');
  if (colon < 1 || colon > 2 || !AllDigits(word.substr(0, colon))) return false;
  const int hours = Number(word.substr(0, colon));
  if (!(suffix.empty() ? InRange(hours, 0, 23) : InRange(hours, 1, 12))) return false;
  for (auto rest = word.substr(colon); !rest.empty(); rest.remove_prefix(3)) {
    if (rest.size() < 3 || rest[0] != ':' || !AllDigits(rest.substr(1, 2)) ||
        Number(rest.substr(1, 2)) > 59)
      return false;
    if (rest.size() > 3 && rest.size() != 6) return false;
  }
  return true;
}

bool IsMeridiem(std::string_view word) {
  return text::SameIgnoringCase(word, "AM") || text::SameIgnoringCase(word, "PM");
}

// ---- Dates ----

// A date as written: its form, and its three numbers in the order written
// (a month's name counts as its number).
struct DateWord {
  ListDateForm form;
  std::array<int, 3> parts;
  std::array<std::uint8_t, 3> widths;
};

bool IsYear(std::string_view digits) {
  return AllDigits(digits) &&
         (digits.size() == 2 || (digits.size() == 4 && InRange(Number(digits), 1900, 2099)));
}

bool IsDayOrMonth(std::string_view digits) {
  return AllDigits(digits) && digits.size() <= 2 && Number(digits) >= 1;
}

// Month and day of `date` under `order`, or nothing.
bool ValidUnder(const DateWord& date, Order order) {
  const auto [a, b, c] = date.parts;
  switch (order) {
    case Order::kMonthFirst:
      return InRange(a, 1, 12) && InRange(b, 1, 31);
    case Order::kDayFirst:
      return InRange(a, 1, 31) && InRange(b, 1, 12);
    case Order::kYearFirst:
      return InRange(b, 1, 12) && InRange(c, 1, 31);
  }
  return false;
}

// The orders a shape may be written in; the first is taken where the list
// does not tell.
std::vector<Order> OrdersOf(const ListDateForm& form) {
  switch (form.shape) {
    case Shape::kNumeric:
      if (form.separator == '.') return {Order::kDayFirst, Order::kMonthFirst, Order::kYearFirst};
      return {Order::kMonthFirst, Order::kDayFirst, Order::kYearFirst};
    case Shape::kYearLast:
      if (form.separator == '.') return {Order::kDayFirst, Order::kMonthFirst};
      return {Order::kMonthFirst, Order::kDayFirst};
    case Shape::kCompact:
      return {Order::kYearFirst, Order::kMonthFirst, Order::kDayFirst};
    case Shape::kYearFirst:
      return {Order::kYearFirst};
    case Shape::kDayMonthName:
      return {Order::kDayFirst};
    case Shape::kMonthNameDay:
      return {Order::kMonthFirst};
  }
  return {};
}

bool ValidInSomeOrder(const DateWord& date) {
  for (const auto order : OrdersOf(date.form)) {
    if (ValidUnder(date, order)) return true;
  }
  return false;
}

bool SameForm(const ListDateForm& a, const ListDateForm& b) {
  return a.shape == b.shape && a.separator == b.separator && a.comma == b.comma &&
         a.long_year == b.long_year;
}

DateWord MakeDate(Shape shape, char separator, std::array<std::string_view, 3> parts) {
  DateWord date;
  date.form.shape = shape;
  date.form.separator = separator;
  for (std::size_t i = 0; i < 3; ++i) {
    date.widths[i] = static_cast<std::uint8_t>(std::min<std::size_t>(parts[i].size(), 9));
    date.parts[i] = AllDigits(parts[i]) ? Number(parts[i]) : MonthNumber(parts[i]);
  }
  date.form.long_year = (shape == Shape::kYearFirst ? parts[0] : parts[2]).size() == 4;
  date.form.order = OrdersOf(date.form).front();
  return date;
}

// YYMMDD, or A-B-C with "-", "/" or "."; with "." only two-digit days and
// months, so that a version number (1.2.10) stays.
std::optional<DateWord> OneWordDate(std::string_view word) {
  if (word.size() == 6 && AllDigits(word)) {
    auto date =
        MakeDate(Shape::kCompact, '\0', {word.substr(0, 2), word.substr(2, 2), word.substr(4)});
    if (ValidInSomeOrder(date)) return date;
    return std::nullopt;
  }
  const auto sep_at = word.find_first_of("-/.");
  if (sep_at == std::string_view::npos || sep_at == 0) return std::nullopt;
  const char sep = word[sep_at];
  const auto second_at = word.find(sep, sep_at + 1);
  if (second_at == std::string_view::npos) return std::nullopt;
  const auto a = word.substr(0, sep_at);
  const auto b = word.substr(sep_at + 1, second_at - sep_at - 1);
  const auto c = word.substr(second_at + 1);
  std::optional<DateWord> date;
  if (a.size() == 4 && IsYear(a) && IsDayOrMonth(b) && IsDayOrMonth(c)) {
    date = MakeDate(Shape::kYearFirst, sep, {a, b, c});
  } else if (IsDayOrMonth(a) && IsMonthName(b) && IsYear(c)) {
    date = MakeDate(Shape::kDayMonthName, sep, {a, b, c});
  } else if (IsDayOrMonth(a) && AllDigits(b) && b.size() <= 2 && IsYear(c)) {
    if (sep == '.' && (a.size() != 2 || b.size() != 2)) return std::nullopt;
    date = MakeDate(c.size() == 4 ? Shape::kYearLast : Shape::kNumeric, sep, {a, b, c});
  }
  if (!date || !ValidInSomeOrder(*date)) return std::nullopt;
  return date;
}

// ---- Cells: one reading of the words at the start of a text ----

enum class CellKind : std::uint8_t { kSize, kDate, kTime, kSizeWords, kCounter, kMark };

// Its members are set where it is made: a list of them is made often, and
// only the cells put in it are read.
struct Cell {
  CellKind kind;
  std::string_view rest;  // what follows, trimmed
  bool strong;            // a description would not begin so: a date, a bracketed size, a counter
  bool marked;            // a mark straight after it
  DateWord date;
};

// The readings of one place: a few at most, kept without allocating.
class CellList {
 public:
  void push_back(const Cell& cell) {
    if (size_ < items_.size()) items_[size_++] = cell;
  }
  const Cell* begin() const { return items_.data(); }
  const Cell* end() const { return items_.data() + size_; }

 private:
  std::array<Cell, 8> items_;
  std::size_t size_ = 0;
};

constexpr std::string_view kOpenBrackets = "([{<";
constexpr std::string_view kCloseBrackets = ")]}>";
constexpr std::size_t kLongestBracketed = 14;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         text::SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// "[12]", "(12)", "<12>", "{12}", "[ 3]": a counter; "(16,189)", "[ 340k]":
// a size.
void BracketedCell(std::string_view text, CellList& cells) {
  const char front = text.front();
  if (front != '(' && front != '[' && front != '{' && front != '<') return;
  const auto open = kOpenBrackets.find(front);
  const auto close = text.find(kCloseBrackets[open]);
  if (close == std::string_view::npos || close > kLongestBracketed) return;
  const auto inner = TrimSpace(text.substr(1, close - 1));
  const auto rest = TrimSpace(text.substr(close + 1));
  if (AllDigits(inner)) {
    cells.push_back({CellKind::kCounter, rest, true, false, {}});
  } else if (IsSize(inner)) {
    cells.push_back({CellKind::kSize, rest, true, false, {}});
  }
}

// "3 Oct 89", "Oct 3 1989", "October 3, 1989" (a mark may follow).
void ThreeWordDate(const Split& first, CellList& cells) {
  if (!IsDayOrMonth(first.word) && !IsMonthName(first.word)) return;
  const auto second = SplitWord(first.rest);
  const auto third = SplitWord(second.rest);
  if (second.word.empty() || third.word.empty()) return;
  bool marked = false;
  const auto year = WithoutMark(third.word, IsYear, marked);
  if (!year) return;
  std::optional<DateWord> date;
  if (IsDayOrMonth(first.word) && IsMonthName(second.word)) {
    date = MakeDate(Shape::kDayMonthName, ' ', {first.word, second.word, *year});
  } else if (IsMonthName(first.word)) {
    auto day = second.word;
    const bool comma = day.ends_with(',');
    if (comma) day.remove_suffix(1);
    if (!IsDayOrMonth(day)) return;
    date = MakeDate(Shape::kMonthNameDay, ' ', {first.word, day, *year});
    date->form.comma = comma;
  }
  if (!date || !ValidInSomeOrder(*date)) return;
  cells.push_back({CellKind::kDate, third.rest, true, marked, *date});
}

// "Dl:12", "DL: 12".
void DownloadCounter(const Split& first, CellList& cells) {
  const auto count =
      first.word.size() > 3 ? Split{first.word.substr(3), first.rest} : SplitWord(first.rest);
  if (AllDigits(count.word)) cells.push_back({CellKind::kCounter, count.rest, true, false, {}});
}

void WordCells(std::string_view text, CellList& cells) {
  const auto first = SplitWord(text);
  // A word that begins with a letter is at most a month's name or "Dl:".
  if (IsAsciiLetter(first.word.front())) {
    ThreeWordDate(first, cells);
    if (StartsWithNoCase(first.word, "DL:")) DownloadCounter(first, cells);
    return;
  }
  if (IsSize(first.word)) {
    cells.push_back({CellKind::kSize, first.rest, false, false, {}});
    const auto unit = SplitWord(first.rest);
    if (IsPlainSize(first.word) && IsSizeUnitWord(unit.word)) {
      cells.push_back({CellKind::kSizeWords, unit.rest, false, false, {}});
    }
  }
  bool marked = false;
  std::optional<DateWord> date;
  if (const auto bare = WithoutMark(
          first.word,
          [&](std::string_view w) {
            date = OneWordDate(w);
            return date.has_value();
          },
          marked)) {
    cells.push_back({CellKind::kDate, first.rest, true, marked, *date});
  }
  ThreeWordDate(first, cells);
  if (WithoutMark(first.word, IsBareTime, marked)) {
    auto rest = first.rest;
    if (IsMeridiem(SplitWord(rest).word)) rest = SplitWord(rest).rest;
    cells.push_back({CellKind::kTime, rest, false, marked, {}});
  }
  if (IsLoneMark(first.word)) cells.push_back({CellKind::kMark, first.rest, false, false, {}});
}

// Every reading of the words at the start of `text` (trimmed) as a cell.
CellList CellsAt(std::string_view text) {
  CellList cells;
  text = TrimSpace(text);
  if (text.empty()) return cells;
  BracketedCell(text, cells);
  WordCells(text, cells);
  return cells;
}

bool IsColumnKind(CellKind kind) {
  return kind == CellKind::kSize || kind == CellKind::kDate || kind == CellKind::kTime ||
         kind == CellKind::kSizeWords;
}

ListColumn ColumnOf(CellKind kind) {
  switch (kind) {
    case CellKind::kDate:
      return ListColumn::kDate;
    case CellKind::kTime:
      return ListColumn::kTime;
    case CellKind::kSizeWords:
      return ListColumn::kSizeWords;
    default:
      return ListColumn::kSize;
  }
}

const ListDateForm* FormOf(const ListLayout& layout, const ListDateForm& form) {
  for (const auto& known : layout.dates) {
    if (SameForm(known, form)) return &known;
  }
  return nullptr;
}

// The bit of `form` among the list's date forms.
std::uint32_t FormBit(const ListLayout& layout, const ListDateForm& form) {
  for (std::size_t i = 0; i < layout.dates.size() && i < 32; ++i) {
    if (SameForm(layout.dates[i], form)) return std::uint32_t{1} << i;
  }
  return 0;
}

// Whether `cell` is a `column` of the list: a date only in an order the
// list writes its dates in (any order a date of a form it never showed).
bool Fits(const Cell& cell, ListColumn column, const ListLayout& layout) {
  if (!IsColumnKind(cell.kind) || ColumnOf(cell.kind) != column) return false;
  if (cell.kind != CellKind::kDate) return true;
  const auto* form = FormOf(layout, cell.date.form);
  return form != nullptr ? ValidUnder(cell.date, form->order) : ValidInSomeOrder(cell.date);
}

std::optional<Cell> FindCell(std::string_view text, ListColumn column, const ListLayout& layout) {
  for (const auto& cell : CellsAt(text)) {
    if (Fits(cell, column, layout)) return cell;
  }
  return std::nullopt;
}

std::optional<Cell> FindKind(std::string_view text, CellKind kind) {
  for (const auto& cell : CellsAt(text)) {
    if (cell.kind == kind) return cell;
  }
  return std::nullopt;
}

// Whether `text` reads as two or more cells and nothing else.
bool AllCells(std::string_view text, std::size_t depth = 0) {
  if (TrimSpace(text).empty()) return depth >= 2;
  if (depth >= kMostColumns) return false;
  for (const auto& cell : CellsAt(text)) {
    if (AllCells(cell.rest, depth + 1)) return true;
  }
  return false;
}

// ---- Learning ----

// One entry as the learning goes along its columns: the text still to
// read, and its readings there, read once.
class Witness {
 public:
  explicit Witness(std::string_view rest) : whole_(TrimSpace(rest)), text_(whole_) {}

  std::string_view text() const { return text_; }
  void Take(std::string_view rest) {
    text_ = rest;
    read_ = false;
  }
  const CellList& Cells() {
    if (!read_) cells_ = CellsAt(text_);
    read_ = true;
    return cells_;
  }
  std::optional<Cell> Find(CellKind kind) {
    for (const auto& cell : Cells()) {
      if (cell.kind == kind) return cell;
    }
    return std::nullopt;
  }
  // Whether the entry's line is nothing but columns.
  bool AllColumns() {
    if (!all_cells_) all_cells_ = AllCells(whole_);
    return *all_cells_;
  }

  bool alive = true;

 private:
  std::string_view whole_;
  std::string_view text_;
  bool read_ = false;
  CellList cells_;
  std::optional<bool> all_cells_;
};

// What the entries have at one place, per column.
struct Tally {
  std::size_t count = 0;
  bool vouched = false;  // strong, after a date, or on a line of columns only
};

// The order in which each ambiguous date form is written, from the dates
// `found` at one place: the order under which most are dates.
void LearnDateOrders(const std::vector<DateWord>& found, ListLayout& layout) {
  for (const auto& date : found) {
    if (FormOf(layout, date.form) != nullptr) continue;
    auto form = date.form;
    std::size_t best = 0;
    for (const auto order : OrdersOf(form)) {
      std::size_t valid = 0;
      for (const auto& other : found) {
        valid += SameForm(other.form, form) && ValidUnder(other, order) ? 1 : 0;
      }
      if (valid > best) {
        best = valid;
        form.order = order;
      }
    }
    for (const auto& other : found) {
      if (!SameForm(other.form, form)) continue;
      const std::size_t day = form.order == Order::kDayFirst     ? 0
                              : form.order == Order::kMonthFirst ? 1
                                                                 : 2;
      const std::size_t month = form.order == Order::kMonthFirst ? 0 : 1;
      form.short_day = form.short_day || other.widths[day] == 1;
      form.short_month =
          form.short_month || (other.widths[month] == 1 && form.shape != Shape::kDayMonthName &&
                               form.shape != Shape::kMonthNameDay);
    }
    layout.dates.push_back(form);
  }
}

// Takes a counter or a mark off each live witness at slot `index`; notes
// the slot where any has a counter, or two a mark.
void LearnSlot(std::vector<Witness>& witnesses, std::size_t index, ListLayout& layout) {
  std::size_t counters = 0;
  std::size_t marks = 0;
  for (auto& w : witnesses) {
    if (!w.alive) continue;
    counters += w.Find(CellKind::kCounter) ? 1 : 0;
    marks += w.Find(CellKind::kMark) ? 1 : 0;
  }
  layout.counter_after.resize(index + 1, false);
  layout.mark_after.resize(index + 1, false);
  layout.counter_after[index] = counters >= 1;
  layout.mark_after[index] = marks >= 2;
  // Taken off as the entries are read: a counter and a mark where the list has them.
  for (auto& w : witnesses) {
    if (!w.alive) continue;
    for (int i = 0; i < 2; ++i) {
      const Cell* found = nullptr;
      for (const auto& cell : w.Cells()) {
        if ((layout.counter_after[index] && cell.kind == CellKind::kCounter) ||
            (layout.mark_after[index] && cell.kind == CellKind::kMark)) {
          found = &cell;
          break;
        }
      }
      if (found == nullptr) break;
      w.Take(found->rest);
    }
  }
}

// The column that more than half of the live witnesses have next, if the
// list shows it to be one.
std::optional<ListColumn> NextColumn(std::vector<Witness>& witnesses, ListLayout& layout) {
  std::array<Tally, 4> tallies{};
  std::size_t base = 0;
  std::vector<DateWord> dates;
  for (auto& w : witnesses) {
    if (!w.alive || w.text().empty()) continue;
    ++base;
    for (const auto& cell : w.Cells()) {
      if (cell.kind == CellKind::kDate) dates.push_back(cell.date);
    }
  }
  const auto forms_before = layout.dates.size();
  LearnDateOrders(dates, layout);
  for (auto& w : witnesses) {
    if (!w.alive || w.text().empty()) continue;
    std::array<bool, 4> seen{};
    for (const auto& cell : w.Cells()) {
      if (!IsColumnKind(cell.kind)) continue;
      const auto column = ColumnOf(cell.kind);
      const auto i = static_cast<std::size_t>(column);
      if (seen[i] || !Fits(cell, column, layout)) continue;
      seen[i] = true;
      ++tallies[i].count;
      // Looked at only until one entry vouches for the column.
      if (!tallies[i].vouched &&
          (cell.strong || FindKind(cell.rest, CellKind::kDate) || w.AllColumns()))
        tallies[i].vouched = true;
    }
  }
  // Where two readings are the list's (032593 a size and a date), a date
  // wins, then size words, a time, a size.
  constexpr std::array<ListColumn, 4> kPreference = {ListColumn::kDate, ListColumn::kSizeWords,
                                                     ListColumn::kTime, ListColumn::kSize};
  std::optional<ListColumn> best;
  for (const auto column : kPreference) {
    const auto& tally = tallies[static_cast<std::size_t>(column)];
    if (tally.count * 2 > base && (tally.count >= 2 || tally.vouched)) {
      best = column;
      break;
    }
  }
  if (best != ListColumn::kDate) layout.dates.resize(forms_before);
  if (!best) return std::nullopt;
  std::uint32_t forms = 0;
  for (auto& w : witnesses) {
    if (!w.alive) continue;
    std::optional<Cell> cell;
    for (const auto& candidate : w.Cells()) {
      if (!cell && Fits(candidate, *best, layout)) cell = candidate;
    }
    w.alive = cell.has_value();
    if (!cell) continue;
    w.Take(cell->rest);
    if (cell->kind != CellKind::kDate) continue;
    layout.marked_dates = layout.marked_dates || cell->marked;
    forms |= FormBit(layout, cell->date.form);
  }
  layout.leading_forms.push_back(forms);
  return best;
}

// The cells that end `text`: each reading of its last one to three words
// that leaves nothing after it, with `rest` what stands before.
CellList CellsEndingAt(std::string_view text) {
  CellList cells;
  text = TrimSpace(text);
  std::size_t start = text.size();
  for (int words = 0; words < 3 && start > 0; ++words) {
    while (start > 0 && IsBlank(text[start - 1])) --start;
    while (start > 0 && !IsBlank(text[start - 1])) --start;
    for (auto cell : CellsAt(text.substr(start))) {
      if (!cell.rest.empty()) continue;
      cell.rest = TrimSpace(text.substr(0, start));
      cells.push_back(cell);
    }
  }
  return cells;
}

std::optional<Cell> FindEndingCell(std::string_view text, ListColumn column,
                                   const ListLayout& layout) {
  for (const auto& cell : CellsEndingAt(text)) {
    if (Fits(cell, column, layout)) return cell;
  }
  return std::nullopt;
}

// The same as NextColumn from the line's end: a column that two entries
// and more than half of those with text have last.
std::optional<ListColumn> LastColumn(std::vector<Witness>& witnesses, ListLayout& layout) {
  std::array<std::size_t, 4> tallies{};
  std::size_t base = 0;
  std::vector<DateWord> dates;
  std::vector<CellList> ends(witnesses.size());
  for (std::size_t i = 0; i < witnesses.size(); ++i) {
    const auto& w = witnesses[i];
    if (!w.alive || w.text().empty()) continue;
    ++base;
    ends[i] = CellsEndingAt(w.text());
    for (const auto& cell : ends[i]) {
      if (cell.kind == CellKind::kDate) dates.push_back(cell.date);
    }
  }
  const auto forms_before = layout.dates.size();
  LearnDateOrders(dates, layout);
  for (const auto& end : ends) {
    std::array<bool, 4> seen{};
    for (const auto& cell : end) {
      if (!IsColumnKind(cell.kind)) continue;
      const auto i = static_cast<std::size_t>(ColumnOf(cell.kind));
      if (seen[i] || !Fits(cell, ColumnOf(cell.kind), layout)) continue;
      seen[i] = true;
      ++tallies[i];
    }
  }
  constexpr std::array<ListColumn, 4> kPreference = {ListColumn::kDate, ListColumn::kSizeWords,
                                                     ListColumn::kTime, ListColumn::kSize};
  std::optional<ListColumn> best;
  std::size_t best_count = 0;
  for (const auto column : kPreference) {
    if (tallies[static_cast<std::size_t>(column)] > best_count) {
      best = column;
      best_count = tallies[static_cast<std::size_t>(column)];
    }
  }
  if (!best || best_count < 2 || best_count * 2 <= base) {
    layout.dates.resize(forms_before);
    return std::nullopt;
  }
  if (*best != ListColumn::kDate) layout.dates.resize(forms_before);
  std::uint32_t forms = 0;
  for (auto& w : witnesses) {
    if (!w.alive) continue;
    const auto cell = FindEndingCell(w.text(), *best, layout);
    w.alive = cell.has_value();
    if (!cell) continue;
    w.Take(cell->rest);
    if (cell->kind == CellKind::kDate) forms |= FormBit(layout, cell->date.form);
  }
  layout.trailing_forms.insert(layout.trailing_forms.begin(), forms);
  return best;
}

// "| text" and "- text" after the columns: the separator goes.
std::string_view WithoutSeparator(std::string_view rest) {
  if (rest.starts_with('|')) return TrimSpace(rest.substr(1));
  if (rest == "-" || (rest.size() > 1 && rest[0] == '-' && IsBlank(rest[1]))) {
    return TrimSpace(rest.substr(1));
  }
  return rest;
}

// The counter and mark the list may have at slot `index`, taken off.
// The counter and mark the list may have at slot `index`, taken off;
// `counted` is set when a counter was.
std::string_view TakeSlot(std::string_view text, const ListLayout& layout, std::size_t index,
                          bool& counted) {
  const bool counter = index < layout.counter_after.size() && layout.counter_after[index];
  const bool mark = index < layout.mark_after.size() && layout.mark_after[index];
  for (int i = 0; i < 2 && (counter || mark); ++i) {
    const Cell* found = nullptr;
    const auto cells = CellsAt(text);
    for (const auto& cell : cells) {
      if ((counter && cell.kind == CellKind::kCounter) || (mark && cell.kind == CellKind::kMark)) {
        found = &cell;
        break;
      }
    }
    if (found == nullptr) break;
    counted = counted || found->kind == CellKind::kCounter;
    text = found->rest;
  }
  return text;
}

std::string_view TakeLeading(std::string_view rest, const ListLayout& layout) {
  bool counted = false;
  auto text = TakeSlot(TrimSpace(rest), layout, 0, counted);
  auto kept = text;  // up to the last strong column (or counter) it has
  for (std::size_t i = 0; i < layout.leading.size(); ++i) {
    const auto cell = FindCell(text, layout.leading[i], layout);
    if (!cell) return kept;
    counted = false;
    text = TakeSlot(cell->rest, layout, i + 1, counted);
    if (cell->strong || counted) kept = text;
  }
  return text;
}

std::string_view TakeTrailing(std::string_view text, const ListLayout& layout) {
  for (auto it = layout.trailing.rbegin(); it != layout.trailing.rend(); ++it) {
    const auto cell = FindEndingCell(text, *it, layout);
    if (!cell) break;
    text = cell->rest;
  }
  return text;
}

std::string ColumnName(ListColumn column, bool sized_before, std::uint32_t forms,
                       const ListLayout& layout) {
  switch (column) {
    case ListColumn::kSize:
      return sized_before ? "count" : "size";
    case ListColumn::kSizeWords:
      return "size";
    case ListColumn::kTime:
      return "time";
    case ListColumn::kDate: {
      std::string name;
      for (std::size_t i = 0; i < layout.dates.size() && i < 32; ++i) {
        if ((forms >> i & 1U) != 0) name += (name.empty() ? "" : ", ") + layout.dates[i].Name();
      }
      return "date (" + name + ")";
    }
  }
  return {};
}

void AddSlotNames(const ListLayout& layout, std::size_t index, std::vector<std::string>& names) {
  if (index < layout.counter_after.size() && layout.counter_after[index]) {
    names.emplace_back("counter");
  }
  if (index < layout.mark_after.size() && layout.mark_after[index]) {
    names.emplace_back("new-file mark");
  }
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

bool HasDate(const ListLayout& layout) {
  return std::find(layout.leading.begin(), layout.leading.end(), ListColumn::kDate) !=
         layout.leading.end();
}

// The columns after the name that the list's entries share; where some
// entries have none of them, or other ones, those entries are looked at
// again on their own (032593 text beside 98,161 03/04/93 | text), for
// another set of columns with a date in it.
// `read`, where given, gets the text left of each entry that has all of
// the columns, as TakeLeading leaves it.
ListLayout LearnLeading(const std::vector<std::string_view>& rests, int depth,
                        std::vector<std::optional<std::string_view>>* read = nullptr) {
  ListLayout layout;
  std::vector<Witness> witnesses;
  witnesses.reserve(rests.size());
  for (const auto rest : rests) witnesses.emplace_back(rest);
  LearnSlot(witnesses, 0, layout);
  while (layout.leading.size() < kMostColumns) {
    const auto column = NextColumn(witnesses, layout);
    if (!column) break;
    layout.leading.push_back(*column);
    LearnSlot(witnesses, layout.leading.size(), layout);
  }
  if (read != nullptr) {
    read->clear();
    for (const auto& w : witnesses) {
      read->push_back(w.alive && !layout.leading.empty() ? std::optional(w.text()) : std::nullopt);
    }
  }
  if (layout.leading.empty() || depth >= 2) return layout;
  std::vector<std::string_view> others;
  for (std::size_t i = 0; i < rests.size(); ++i) {
    if (!witnesses[i].alive && !TrimSpace(rests[i]).empty()) others.push_back(rests[i]);
  }
  if (others.size() < 2) return layout;
  auto other = LearnLeading(others, depth + 1);
  auto further = std::move(other.others);
  other.others.clear();
  if (HasDate(other)) layout.others.push_back(std::move(other));
  for (auto& more : further) layout.others.push_back(std::move(more));
  return layout;
}

}  // namespace

std::string ListDateForm::Name() const {
  const std::string sep(1, separator);
  const std::string day = short_day ? "D" : "DD";
  const std::string month = short_month ? "M" : "MM";
  const std::string year = long_year ? "YYYY" : "YY";
  switch (shape) {
    case Shape::kCompact:
      return order == Order::kYearFirst    ? "YYMMDD"
             : order == Order::kMonthFirst ? "MMDDYY"
                                           : "DDMMYY";
    case Shape::kDayMonthName:
      return day + sep + "Mon" + sep + year;
    case Shape::kMonthNameDay:
      return "Mon " + day + (comma ? ", " : " ") + year;
    case Shape::kYearFirst:
      return year + sep + month + sep + day;
    case Shape::kNumeric:
    case Shape::kYearLast:
      break;
  }
  switch (order) {
    case Order::kMonthFirst:
      return month + sep + day + sep + year;
    case Order::kDayFirst:
      return day + sep + month + sep + year;
    case Order::kYearFirst:
      return year + sep + month + sep + day;
  }
  return {};
}

std::string ListLayout::Describe() const {
  std::vector<std::string> names;
  AddSlotNames(*this, 0, names);
  bool sized = false;
  for (std::size_t i = 0; i < leading.size(); ++i) {
    names.push_back(ColumnName(leading[i], sized, leading_forms[i], *this));
    sized = sized || leading[i] == ListColumn::kSize || leading[i] == ListColumn::kSizeWords;
    if (leading[i] == ListColumn::kDate && marked_dates) names.emplace_back("new-file mark");
    AddSlotNames(*this, i + 1, names);
  }
  if (leading.empty() && !names.empty() && trailing.empty()) return Joined(names);
  for (const auto& other : others) names.push_back("or " + other.Describe());
  if (!trailing.empty()) {
    std::vector<std::string> last;
    bool sized_last = false;
    for (std::size_t i = 0; i < trailing.size(); ++i) {
      last.push_back(ColumnName(trailing[i], sized_last, trailing_forms[i], *this));
      sized_last = sized_last || trailing[i] == ListColumn::kSize;
    }
    names.push_back("at the end: " + Joined(last));
  }
  return Joined(names);
}

ListLayout LearnListLayout(const std::vector<std::string_view>& rests,
                           std::vector<std::string_view>* texts) {
  std::vector<std::optional<std::string_view>> read;
  auto layout = LearnLeading(rests, 0, &read);
  // What stands at the end is looked for in what is left of every entry.
  std::vector<std::string_view> led;
  led.reserve(rests.size());
  for (std::size_t i = 0; i < rests.size(); ++i) {
    // An entry with all of the list's columns was read so while learning them.
    led.push_back(read[i] && layout.others.empty() ? WithoutSeparator(*read[i])
                                                   : TakeListColumns(rests[i], layout));
  }
  std::vector<Witness> witnesses(led.begin(), led.end());
  while (layout.trailing.size() < kMostColumns) {
    const auto column = LastColumn(witnesses, layout);
    if (!column) break;
    layout.trailing.insert(layout.trailing.begin(), *column);
  }
  // Sizes and times alone end many a description ("1 of 2"): only with a
  // date are they the list's.
  if (std::find(layout.trailing.begin(), layout.trailing.end(), ListColumn::kDate) ==
      layout.trailing.end()) {
    layout.trailing.clear();
    layout.trailing_forms.clear();
  }
  if (texts != nullptr) {
    texts->clear();
    for (const auto text : led) texts->push_back(TakeTrailing(text, layout));
  }
  return layout;
}

std::string_view TakeListColumns(std::string_view rest, const ListLayout& layout) {
  auto text = layout.leading.empty() ? TakeOwnColumns(rest) : TakeLeading(rest, layout);
  for (const auto& other : layout.others) {
    const auto taken = TakeLeading(rest, other);
    if (taken.size() < text.size()) text = taken;
  }
  return TakeTrailing(WithoutSeparator(text), layout);
}

std::string_view TakeOwnColumns(std::string_view rest) {
  const auto own = LearnLeading({rest}, 2);
  bool counted = false;
  return WithoutSeparator(own.leading.empty() ? TakeSlot(TrimSpace(rest), own, 0, counted)
                                              : TakeLeading(rest, own));
}

}  // namespace vellum::mkcat

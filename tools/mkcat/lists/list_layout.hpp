// What a description list writes between an entry's name and its text, and
// after the text: its columns, learned from the whole list before any entry
// is taken apart, because each board's lister wrote its own.
//
// A column is one of:
//   size        16189, 16,189, 1.234, 16K, 340k, 1.2M, 1,2M, 720KB; in
//               brackets, (16,189) or [ 340k], a size whatever the list
//   date        one word, "-", "/" or "." between its parts: month-first,
//               day-first or year-first (07-19-91, 19.07.1994, 92-05-06,
//               1994/07/19), with a month's name (19-Jul-91) or none
//               between (910719); or three words, 3 Oct 89, Oct 3 1989,
//               October 3, 1989. Which of day and month comes first is
//               the list's: the order under which its dates are dates.
//               A new-file mark may stand straight after it (07-19-91*).
//   time        12:34, 1:05p, 12:34:56, 12:34pm, 06:34 PM
//   size words  11258 Bytes, 11,258 B, 11 KB
// and, where any entry has them, a download counter ([12], [ 1], (3), <3>,
// {3}, Dl:12) or, where two do, a new-file mark on its own (*, +, "√").
//
// A column is the list's when more than half of the entries that could
// have it there do, and, for those a description may begin with (a size,
// a time, size words), when two do, or one that has a date after it, or
// one whose line is nothing but columns. An entry then loses exactly the
// list's columns, where it has them in the list's order; what it has of
// them up to its last date or counter where it lacks some. A list whose
// entries share no column: each entry loses what it shows by itself to be
// columns, as a list of that one entry. The same holds at the end of the
// line ("NAME text SIZE DATE"), for columns that two entries have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellum::mkcat {

enum class ListColumn : std::uint8_t { kSize, kDate, kTime, kSizeWords };

// How the list writes the dates of one form, e.g. DD-MM-YY.
struct ListDateForm {
  enum class Shape : std::uint8_t {
    kNumeric,       // A-B-YY: month-first, day-first or year-first
    kYearLast,      // A-B-YYYY
    kYearFirst,     // YYYY-MM-DD
    kDayMonthName,  // 19-Jul-91, 3 Oct 89
    kMonthNameDay,  // Oct 3 89, Oct 3, 1989
    kCompact,       // YYMMDD
  };
  enum class Order : std::uint8_t { kMonthFirst, kDayFirst, kYearFirst };
  Shape shape = Shape::kNumeric;
  char separator = '-';
  Order order = Order::kMonthFirst;
  bool short_day = false;    // a day written with one digit
  bool short_month = false;  // a month written with one digit
  bool long_year = false;    // four digits
  bool comma = false;        // Oct 3, 1989

  // "MM-DD-YY", "D Mon YY", "YYYY/MM/DD".
  std::string Name() const;
};

struct ListLayout {
  std::vector<ListColumn> leading;   // after the name, in their order
  std::vector<ListColumn> trailing;  // at the line's end, in the line's order
  // Index i: whether a counter (a mark) may stand after the first i
  // leading columns. Empty where no entry has one.
  std::vector<bool> counter_after;
  std::vector<bool> mark_after;
  std::vector<ListDateForm> dates;  // the forms of the list's dates
  // Per column: the bits of the forms in `dates` its dates are written in.
  std::vector<std::uint32_t> leading_forms;
  std::vector<std::uint32_t> trailing_forms;
  bool marked_dates = false;  // a mark stood straight after a date
  // Other sets of columns after the name, each with a date, that the
  // entries without these have; an entry loses the set it has most of.
  std::vector<ListLayout> others;

  bool Empty() const { return leading.empty() && trailing.empty(); }
  // The columns in words for the summary: "size, date (D Mon YY), counter".
  // Empty when the list has none.
  std::string Describe() const;
};

// The layout of a list whose entries have `rests` after their names;
// `texts`, where given, gets each entry's text as TakeListColumns leaves it.
ListLayout LearnListLayout(const std::vector<std::string_view>& rests,
                           std::vector<std::string_view>* texts = nullptr);

// `rest`, the text after an entry's name, without the list's columns and
// without a "|" or "-" between them and the text ("NAME - text").
std::string_view TakeListColumns(std::string_view rest, const ListLayout& layout);

// The text after an entry's name in a list of that one entry.
std::string_view TakeOwnColumns(std::string_view rest);

}  // namespace vellum::mkcat

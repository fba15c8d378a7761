/*
 * Carries the one-byte case mappings over to whole CP437 strings.
 */
#include "screen/letter_case.hpp"

#include <algorithm>

namespace vellum::screen {

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCase(c);
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // With both ends given, texts of different length compare unequal instead of reading past the
  // shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

}  // namespace vellum::screen

// The small word tests that the readers of description lists share. For the
// lists' own files only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vellum::mkcat::list_words {

// A NUL shows as a blank, and ends a name as one does.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline std::uint8_t Byte(char c) { return static_cast<std::uint8_t>(c); }

inline std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first blank-delimited word of `text` and what follows it, trimmed.
struct Split {
  std::string_view word;
  std::string_view rest;
};
inline Split SplitWord(std::string_view text) {
  text = TrimSpace(text);
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return {text.substr(0, end), TrimSpace(text.substr(end))};
}

// Where `a` or `b` first occurs in `text`, or npos. Two scans of memchr:
// string_view's find_first_of calls memchr on its set for every byte, and
// the lists are read whole.
inline std::size_t FindEither(std::string_view text, char a, char b) {
  const char* begin = text.data();
  const void* found_a = std::memchr(begin, a, text.size());
  const std::size_t until =
      found_a == nullptr ? text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found_a) - begin);
  const void* found_b = std::memchr(begin, b, until);
  if (found_b != nullptr)
    return static_cast<std::size_t>(static_cast<const char*>(found_b) - begin);
  return found_a == nullptr ? std::string_view::npos : until;
}

inline bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The value of up to nine digits.
inline int Number(std::string_view digits) {
  int n = 0;
  for (std::size_t i = 0; i < digits.size() && i < 9; ++i) n = n * 10 + (digits[i] - '0');
  return n;
}

inline bool InRange(int n, int low, int high) { return n >= low && n <= high; }

}  // namespace vellum::mkcat::list_words

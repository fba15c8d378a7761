// Letter case over CP437, the one rule the program and its tools share: the
// ASCII letters and the accented capitals of CP437 that have a small letter
// beside them (Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ). Every other byte has no
// case. Used to match search texts, menu initials, file names and the
// catalogue builder's names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellum::screen {

namespace letter_case_detail {

inline constexpr std::uint8_t kCapitalAndSmall[][2] = {
    {0x80, 0x87},  // Ç ç
    {0x9A, 0x81},  // Ü ü
    {0x90, 0x82},  // É é
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0xA5, 0xA4},  // Ñ ñ
};

constexpr std::array<std::uint8_t, 256> MakeTable(bool to_small) {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<std::uint8_t>(b);
  for (std::size_t b = 'A'; b <= 'Z'; ++b) {
    const auto small = static_cast<std::uint8_t>(b - 'A' + 'a');
    if (to_small) {
      table[b] = small;
    } else {
      table[small] = static_cast<std::uint8_t>(b);
    }
  }
  for (const auto& pair : kCapitalAndSmall) {
    if (to_small) {
      table[pair[0]] = pair[1];
    } else {
      table[pair[1]] = pair[0];
    }
  }
  return table;
}

inline constexpr auto kToSmall = MakeTable(true);
inline constexpr auto kToCapital = MakeTable(false);

}  // namespace letter_case_detail

// The byte's small letter, or the byte itself: the case fold.
constexpr char FoldCase(char c) {
  return static_cast<char>(letter_case_detail::kToSmall[static_cast<std::uint8_t>(c)]);
}

// The byte's capital letter, or the byte itself.
constexpr char UpperCase(char c) {
  return static_cast<char>(letter_case_detail::kToCapital[static_cast<std::uint8_t>(c)]);
}

std::string FoldCase(std::string_view text);
std::string UpperCase(std::string_view text);

// Whether `a` and `b` are the same text, letter case aside.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vellum::screen

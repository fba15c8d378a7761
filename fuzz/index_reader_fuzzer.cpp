// The disc's index reader on arbitrary bytes. Beyond "no crash, no undefined
// behaviour" it checks what must hold for every file:
//  - at most 99 lines are read; slot 0 and the slots after the last line read
//    keep what they held;
//  - no line holds a NUL or a Ctrl-Z, and a CR inside a line always follows an
//    LF (anything else would have ended the line);
//  - whatever follows a Ctrl-Z changes nothing;
//  - names without line-end bytes, each written with a CR LF or a lone CR
//    after it, read back as themselves.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/index_reader.hpp"
#include "fuzz_check.hpp"

namespace {

using vellum::format::kIndexLines;
using vellum::format::ReadIndexLines;
using Lines = std::array<std::string, 100>;

constexpr char kCtrlZ = 26;
const std::string kUntouched = "\xFF untouched \xFF";

Lines Read(std::string_view bytes, int& read) {
  Lines lines;
  lines.fill(kUntouched);
  read = ReadIndexLines(bytes, lines);
  return lines;
}

void CheckLine(const std::string& line) {
  FUZZ_CHECK(line.find('\0') == std::string::npos);
  FUZZ_CHECK(line.find(kCtrlZ) == std::string::npos);
  for (std::size_t i = line.find('\r'); i != std::string::npos; i = line.find('\r', i + 1))
    FUZZ_CHECK(i > 0 && line[i - 1] == '\n');
}

void CheckAnyFile(std::string_view bytes) {
  int read = 0;
  const Lines lines = Read(bytes, read);
  FUZZ_CHECK(read >= 0 && read <= kIndexLines);
  FUZZ_CHECK(lines[0] == kUntouched);
  for (int slot = 1; slot <= read; ++slot) CheckLine(lines[static_cast<std::size_t>(slot)]);
  for (int slot = read + 1; slot <= kIndexLines; ++slot)
    FUZZ_CHECK(lines[static_cast<std::size_t>(slot)] == kUntouched);

  std::string with_tail(bytes);
  with_tail += kCtrlZ;
  with_tail += "tail\r\n";
  with_tail.append(bytes);
  int read_with_tail = 0;
  FUZZ_CHECK(Read(with_tail, read_with_tail) == lines && read_with_tail == read);
}

// The input cut at its CRs into names, with every byte that could end or cut
// a line taken out (and, for lone-CR line ends, leading LFs, which the CR
// before them would take along; trailing LFs, which would make the CR text).
std::vector<std::string> NamesFrom(std::string_view bytes, bool lone_cr) {
  std::vector<std::string> names(1);
  for (const char c : bytes) {
    if (c == '\r') {
      names.emplace_back();
    } else if (c != '\0' && c != kCtrlZ && !(lone_cr && c == '\n' && names.back().empty())) {
      names.back() += c;
    }
  }
  for (std::string& name : names)
    while (!name.empty() && name.back() == '\n') name.pop_back();
  return names;
}

void CheckRoundTrip(std::string_view bytes) {
  const bool lone_cr = bytes.size() % 2 == 1;
  const std::vector<std::string> names = NamesFrom(bytes, lone_cr);
  std::string index;
  for (const std::string& name : names) index += name + (lone_cr ? "\r" : "\r\n");
  int read = 0;
  const Lines lines = Read(index, read);
  const int expected = std::min<int>(static_cast<int>(names.size()), kIndexLines);
  FUZZ_CHECK(read == expected);
  for (int i = 0; i < expected; ++i)
    FUZZ_CHECK(lines[static_cast<std::size_t>(i) + 1] == names[static_cast<std::size_t>(i)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckAnyFile(bytes);
  CheckRoundTrip(bytes);
  return 0;
}

/*
 * Turns a bulletin board's drop file into a DropFile: who is calling, how they are connected and
 * how long they have left. ReadDropFile picks the format from the file's name alone, reads the
 * bytes and hands them to ParseDropFile, which splits them into lines and calls the reader that
 * the format table holds for that kind. The readers take values by line number, so a line's
 * position gives it its meaning. Whatever a reader can't accept ends in a DropFileError naming the
 * file, and the line too where one is at fault.
 */
#include "door/drop_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace vellum::door {
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;
// Longer than any value a board writes (a name, a city, a BBS name).
constexpr std::size_t kMaxLineBytes = 255;
// A leap year in minutes, 527040. Even turned into seconds, 31622400, it fits an int, so the
// readers can multiply by 60 without overflow.
constexpr int kMaxMinutes = 24 * 60 * 366;

// Views into the caller's bytes and file name, so both must outlive this. The readers copy what
// they keep into strings.
struct Lines {
  std::vector<std::string_view> lines;
  std::string_view file_name;

  [[noreturn]] void Damaged(std::size_t line_no, std::string_view what) const {
    throw DropFileError("drop file " + std::string(file_name) + ": line " +
                        std::to_string(line_no) + ": " + std::string(what));
  }
  // Line `line_no` (counted from 1), blanks around it dropped.
  std::string_view At(std::size_t line_no) const {
    // Callers count from 1; a 0 would pass this test and wrap in the subtraction below.
    if (line_no > lines.size())
      throw DropFileError("drop file " + std::string(file_name) + ": has " +
                          std::to_string(lines.size()) + " lines, needs at least " +
                          std::to_string(line_no));
    return lines[line_no - 1];
  }
  // The whole trimmed line has to be the number: "12a", "+5" and an empty line are refused, as is
  // a value too large for int, which from_chars reports as an error.
  int Number(std::size_t line_no, int low, int high) const {
    const std::string_view text = At(line_no);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
      Damaged(line_no, "not a number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
  }
  // Called first by each reader, so that a short file is reported with the count its format needs
  // and not with the first line found missing.
  void Need(std::size_t count) const { (void)At(count); }
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

Lines SplitLines(std::string_view bytes, std::string_view file_name) {
  Lines result{{}, file_name};
  // A Ctrl-Z byte ends a DOS text file; what follows it is not read.
  if (const std::size_t eof = bytes.find('\x1A'); eof != std::string_view::npos)
    bytes = bytes.substr(0, eof);
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    // Measured before trimming, so blanks around a value count towards the limit.
    if (line.size() > kMaxLineBytes)
      result.Damaged(result.lines.size() + 1, "longer than any drop file's line");
    // Empty lines are kept, since dropping one would shift every later value. "A\r\n\r\nB" gives
    // three lines, while a line end at the very end of the file adds none.
    result.lines.push_back(Trimmed(line));
    if (end == std::string_view::npos) break;
    // CR LF is one line end; so are a lone CR and a lone LF.
    bytes.remove_prefix(end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1));
  }
  return result;
}

// A comm port as DOOR.SYS ("COM1:") and DORINFO ("COM1") name it: COM0 is
// the local console.
CommType PortComm(const Lines& lines, std::size_t line_no) {
  std::string_view port = lines.At(line_no);
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  // At least one character must follow "COM", or there would be no number to read. "COM1:" loses
  // its colon and gives 1, a serial port; mixed case such as "Com1" is refused.
  if (port.size() < 4 || (port.substr(0, 3) != "COM" && port.substr(0, 3) != "com"))
    lines.Damaged(line_no, "not a COM port");
  int number = 0;
  const auto [end, error] = std::from_chars(port.data() + 3, port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size() || number < 0 || number > 255)
    lines.Damaged(line_no, "not a COM port");
  return number == 0 ? CommType::kLocal : CommType::kSerial;
}

DropFile Door32(const Lines& lines) {
  DropFile drop;
  drop.kind = DropFileKind::kDoor32;
  lines.Need(11);
  const int comm = lines.Number(1, 0, 2);
  drop.comm = comm == 0 ? CommType::kLocal : comm == 1 ? CommType::kSerial : CommType::kTelnet;
  const int handle = lines.Number(2, 0, 1 << 20);
  if (drop.comm == CommType::kTelnet) drop.socket_handle = handle;
  drop.caller_name = std::string(lines.At(6));
  if (drop.caller_name.empty()) drop.caller_name = std::string(lines.At(7));
  drop.seconds_left = lines.Number(9, 0, kMaxMinutes) * 60;
  drop.ansi = lines.Number(10, 0, 4) != 0;
  drop.node = lines.Number(11, 0, 65535);
  return drop;
}

DropFile DoorSys(const Lines& lines) {
  DropFile drop;
  drop.kind = DropFileKind::kDoorSys;
  lines.Need(21);
  drop.comm = PortComm(lines, 1);
  drop.node = lines.Number(4, 0, 65535);
  drop.caller_name = std::string(lines.At(10));
  // Both time lines must be valid numbers, whichever is used: 0 seconds and 45 minutes give 2700
  // seconds.
  const int seconds = lines.Number(18, 0, kMaxMinutes * 60);
  const int minutes = lines.Number(19, 0, kMaxMinutes);
  // Some boards leave the seconds at 0 and count in minutes only.
  drop.seconds_left = seconds > 0 ? seconds : minutes * 60;
  const std::string_view graphics = lines.At(20);
  if (graphics == "NG" || graphics == "7E" || graphics == "ng" || graphics == "7e")
    drop.ansi = false;
  else if (graphics != "GR" && graphics != "gr" && graphics != "RIP" && graphics != "rip")
    lines.Damaged(20, "not GR, NG, 7E or RIP");
  drop.screen_lines = lines.Number(21, 0, 255);
  if (*drop.screen_lines == 0) drop.screen_lines.reset();  // not known
  return drop;
}

// The node is the eighth character of a 12-character base name: "DORINFO1.DEF" gives 1, A gives 10
// and Z gives 35. 0 means no node, and IsDorinfoName relies on that to turn down "DORINFO0.DEF".
int DorinfoNode(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  if (base.size() != 12) return 0;
  const char n = base[7];
  if (n >= '1' && n <= '9') return n - '0';
  if (n >= 'A' && n <= 'Z') return n - 'A' + 10;
  if (n >= 'a' && n <= 'z') return n - 'a' + 10;
  return 0;
}

DropFile Dorinfo(const Lines& lines) {
  DropFile drop;
  drop.kind = DropFileKind::kDorinfo;
  lines.Need(12);
  drop.comm = PortComm(lines, 4);
  const std::string_view first = lines.At(7), last = lines.At(8);
  drop.caller_name = std::string(first);
  // The blank goes in only between two names, so a caller with a single name gets no stray one.
  if (!first.empty() && !last.empty()) drop.caller_name += ' ';
  drop.caller_name += last;
  // Some boards write -1 or 3 for ANSI; 0 is plain text.
  drop.ansi = lines.Number(10, -1, 3) != 0;
  drop.seconds_left = lines.Number(12, 0, kMaxMinutes) * 60;
  drop.node = DorinfoNode(lines.file_name);
  return drop;
}

// Folds ASCII letters only, whatever the locale.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsDoor32Name(std::string_view base) { return SameLetters(base, "door32.sys"); }
bool IsDoorSysName(std::string_view base) { return SameLetters(base, "door.sys"); }
bool IsDorinfoName(std::string_view base) {
  // The length test comes first because substr(8) throws on a name shorter than that.
  return base.size() == 12 && SameLetters(base.substr(0, 7), "dorinfo") &&
         SameLetters(base.substr(8), ".def") && DorinfoNode(base) != 0;
}

// The drop files this door reads, one row each: its kind, its name as the
// boards' documents write it, whether a file's name (any letter case) is
// one, and its reader. A new kind is one row and its reader.
struct DropFileFormat {
  DropFileKind kind;
  std::string_view shown_name;
  bool (*named)(std::string_view base);
  DropFile (*read)(const Lines& lines);
};
// Row order is also the order of the names in ReadableNames' message.
constexpr DropFileFormat kDropFileFormats[] = {
    {DropFileKind::kDoor32, "DOOR32.SYS", IsDoor32Name, Door32},
    {DropFileKind::kDoorSys, "DOOR.SYS", IsDoorSysName, DoorSys},
    {DropFileKind::kDorinfo, "DORINFOn.DEF", IsDorinfoName, Dorinfo},
};

// "DOOR32.SYS, DOOR.SYS, DORINFOn.DEF".
std::string ReadableNames() {
  std::string names;
  for (const auto& format : kDropFileFormats) {
    if (!names.empty()) names += ", ";
    names += format.shown_name;
  }
  return names;
}

}  // namespace

DropFile ParseDropFile(DropFileKind kind, std::string_view bytes, std::string_view file_name) {
  const Lines lines = SplitLines(bytes, file_name);
  for (const auto& format : kDropFileFormats) {
    if (format.kind == kind) return format.read(lines);
  }
  // A kind without a row gives a default DropFile, not an error.
  return {};
}

std::optional<DropFileKind> DropFileKindOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const auto& format : kDropFileFormats) {
    if (format.named(base)) return format.kind;
  }
  return std::nullopt;
}

DropFile ReadDropFile(const std::string& path) {
  const auto kind = DropFileKindOf(path);
  if (!kind)
    throw DropFileError("drop file " + path + ": not a name this door reads (" + ReadableNames() +
                        ")");
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, which the
  // check for a regular file then turns down.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw DropFileError("drop file " + path + ": " + std::strerror(errno));
  std::string bytes;
  struct stat info {};
  // Asked of the open descriptor, so the answer is about the very file that is read, even if the
  // path changes meanwhile.
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  int read_error = 0;
  if (regular) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // Saved at once, because close may change errno before the message is made.
      if (got < 0) read_error = errno;
      // Tested before appending, so bytes can pass the limit by one buffer at most, enough for the
      // size check below to notice.
      if (got <= 0 || bytes.size() > kMaxFileBytes) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // Closed ahead of the three checks, so that their throws leave no descriptor open.
  close(fd);
  if (!regular) throw DropFileError("drop file " + path + ": not a regular file");
  if (read_error != 0) throw DropFileError("drop file " + path + ": " + std::strerror(read_error));
  if (bytes.size() > kMaxFileBytes)
    throw DropFileError("drop file " + path + ": larger than any drop file");
  return ParseDropFile(*kind, bytes, path);
}

}  // namespace vellum::door

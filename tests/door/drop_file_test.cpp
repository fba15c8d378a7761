/*
 * Checks the drop file parser against whole files built in memory, then the reader against real
 * entries in a temporary folder. Small builders produce valid files and replace single lines of
 * them, so a test can tie a result or an error to one line number. The parsing tests cover good
 * layouts, damaged files and the ends of numeric ranges, and pass the layout kind explicitly. The
 * last test works from file names instead: the name picks the layout, and the reader then has to
 * open what is there. Failures are expected as DropFileError, whose text is matched by substring.
 */
#include "door/drop_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vellum::door {
namespace {

// The end mark follows the last line too, so the text has as many end marks as lines and an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// DOOR.SYS as boards write it: 52 lines, CR LF; `changes` replace lines (from 1).
std::string DoorSys(std::vector<std::pair<int, std::string>> changes = {}, int line_count = 52) {
  // Lines that later tests replace: 1 the port, 4 the node, 18 the seconds, 19 the minutes, 20 the
  // graphics, 21 the screen length. Keep these positions when editing the list.
  std::vector<std::string> lines = {"COM1:",
                                    "38400",
                                    "8",
                                    "2",
                                    "38400",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "Y",
                                    "J\x94rg M\x81ller",
                                    "Hamburg",
                                    "040 555-0100",
                                    "040 555-0101",
                                    "",
                                    "100",
                                    "12",
                                    "12/24/26",
                                    "1790",
                                    "30",
                                    "GR",
                                    "25",
                                    "N",
                                    "",
                                    "",
                                    "12/31/99",
                                    "7",
                                    "W",
                                    "0",
                                    "0",
                                    "0",
                                    "9999"};
  lines.resize(52, "");
  for (const auto& [line_no, text] : changes) lines[static_cast<std::size_t>(line_no - 1)] = text;
  // Cutting comes last, so a change to a line past `line_count` is dropped with it. The padding
  // lines are empty but still count as lines.
  lines.resize(static_cast<std::size_t>(line_count));
  return Joined(lines, "\r\n");
}

// Eleven lines, the fewest the parser takes for this layout. The damaged-file cases cut and splice
// this text by searching for "38400" and for the last "1\r\n3", so edits here must keep both
// findable.
const std::string kDoor32 =
    "2\r\n5\r\n38400\r\nMystic 1.12 A48\r\n17\r\nJohn Doe\r\nJohnny\r\n255\r\n55\r\n1\r\n3\r\n";

TEST(DropFileTest, EachLayoutAsBoardsWriteIt) {
  const struct {
    const char* what;
    DropFileKind kind;
    std::string bytes;
    std::string file_name;
    DropFile expected;
  } cases[] = {
      {"DOOR32.SYS of a telnet caller",
       DropFileKind::kDoor32,
       kDoor32,
       "DOOR32.SYS",
       {DropFileKind::kDoor32, CommType::kTelnet, 5, "John Doe", 3, 55 * 60, std::nullopt, true}},
      {"DOOR32.SYS, local, LF ends, only an alias, plain text, DOS end mark",
       DropFileKind::kDoor32,
       "0\n0\n0\nSynchronet\n12\n\nGuest\n10\n30\n0\n1\n\x1a",
       "door32.sys",
       {DropFileKind::kDoor32, CommType::kLocal, -1, "Guest", 1, 30 * 60, std::nullopt, false}},
      {"DOOR.SYS with a CP437 name, seconds and screen length",
       DropFileKind::kDoorSys,
       DoorSys(),
       "DOOR.SYS",
       {DropFileKind::kDoorSys, CommType::kSerial, -1, "J\x94rg M\x81ller", 2, 1790, 25, true}},
      {"DOOR.SYS of 21 lines: minutes only, 24 lines, NG, local",
       DropFileKind::kDoorSys,
       DoorSys({{1, "COM0:"}, {18, "0"}, {19, "10"}, {20, "NG"}, {21, "24"}}, 21),
       "DOOR.SYS",
       {DropFileKind::kDoorSys, CommType::kLocal, -1, "J\x94rg M\x81ller", 2, 600, 24, false}},
      {"DORINFO of node 11, CR line ends, a control byte in the name",
       DropFileKind::kDorinfo,
       "QUILLMARSH BBS\rANN\rSYSOP\rCOM0\r0 BAUD,N,8,1\r0\rJO\x01HN\rDOE\rHAMBURG\r1\r100\r45\r",
       "/var/bbs/node11/DORINFOB.DEF",
       {DropFileKind::kDorinfo, CommType::kLocal, -1, "JO\x01HN DOE", 11, 45 * 60, std::nullopt,
        true}},
  };
  for (const auto& c : cases) {
    // The name matters for DORINFO, whose lines hold no node: it comes from the character before
    // the dot, where 1 to 9 are followed by letters, so B is 11.
    const DropFile got = ParseDropFile(c.kind, c.bytes, c.file_name);
    EXPECT_EQ(got.comm, c.expected.comm) << c.what;
    EXPECT_EQ(got.socket_handle, c.expected.socket_handle) << c.what;
    EXPECT_EQ(got.caller_name, c.expected.caller_name) << c.what;
    EXPECT_EQ(got.node, c.expected.node) << c.what;
    EXPECT_EQ(got.seconds_left, c.expected.seconds_left) << c.what;
    EXPECT_EQ(got.screen_lines, c.expected.screen_lines) << c.what;
    EXPECT_EQ(got.ansi, c.expected.ansi) << c.what;
  }
}

TEST(DropFileTest, DamagedFilesNameTheLineAndAreNeverGuessedAt) {
  const struct {
    const char* what;
    DropFileKind kind;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty", DropFileKind::kDoor32, "", "has 0 lines, needs at least 11"},
      {"cut short", DropFileKind::kDoor32, kDoor32.substr(0, kDoor32.rfind("1\r\n3")),
       "has 9 lines, needs at least 11"},
      {"comm type 3", DropFileKind::kDoor32, "3" + kDoor32.substr(1), "line 1: not a number"},
      {"a handle with letters", DropFileKind::kDoor32,
       "2\r\n5x\r\n" + kDoor32.substr(kDoor32.find("38400")), "line 2: not a number"},
      {"time left in words", DropFileKind::kDoorSys, DoorSys({{19, "thirty"}}),
       "line 19: not a number"},
      {"negative seconds", DropFileKind::kDoorSys, DoorSys({{18, "-5"}}), "line 18: not a number"},
      {"graphics unknown", DropFileKind::kDoorSys, DoorSys({{20, "XX"}}),
       "line 20: not GR, NG, 7E or RIP"},
      {"not a COM port", DropFileKind::kDoorSys, DoorSys({{1, "LPT1:"}}), "line 1: not a COM port"},
      {"DOOR.SYS of 20 lines", DropFileKind::kDoorSys, DoorSys({}, 20), "needs at least 21"},
      {"a line longer than any board writes", DropFileKind::kDoorSys,
       DoorSys({{10, std::string(300, 'A')}}), "line 10: longer than any"},
      {"DORINFO graphics 7", DropFileKind::kDorinfo,
       "B\r\nA\r\nS\r\nCOM1\r\n0\r\n0\r\nJ\r\nD\r\nC\r\n7\r\n1\r\n5\r\n", "line 10: not a number"},
  };
  for (const auto& c : cases) {
    try {
      ParseDropFile(c.kind, c.bytes, "DROP");
      // Reached only when the parser did not throw. It is a non-fatal failure, so the remaining
      // cases still run.
      ADD_FAILURE() << c.what << ": taken";
    } catch (const DropFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
      // The message has to stay on one line whatever the damaged file held.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.what;
    }
  }
}

// Every field that holds a number, at both ends of its range and one past
// each: the ends are taken as what they say, past them the file is damaged
// at that line (never a number that overflows what is made of it).
TEST(DropFileTest, EachNumberIsTakenUpToTheEndsOfItsRangeAndRefusedPastThem) {
  using Make = std::function<std::string(const std::string&)>;
  using Read = std::function<long long(const DropFile&)>;
  const auto door32 = [](int line_no) -> Make {
    // The line number is captured by value because the returned function outlives this call.
    return [line_no](const std::string& value) {
      std::vector<std::string> lines = {"2",  "5",   "38400", "Mystic", "17", "John Doe",
                                        "Jo", "255", "55",    "1",      "3"};
      lines[static_cast<std::size_t>(line_no - 1)] = value;
      return Joined(lines, "\r\n");
    };
  };
  const auto door_sys = [](int line_no,
                           std::vector<std::pair<int, std::string>> also = {}) -> Make {
    return [line_no, also](const std::string& value) {
      // A fresh copy for each call keeps one tested value from leaking into the next. The tested
      // value is appended last, so it would win over an `also` change to the same line.
      auto changes = also;
      changes.emplace_back(line_no, value);
      return DoorSys(changes);
    };
  };
  const auto dorinfo = [](int line_no) -> Make {
    return [line_no](const std::string& value) {
      std::vector<std::string> lines = {"B", "A", "S", "COM1", "0", "0",
                                        "J", "D", "C", "1",    "1", "45"};
      lines[static_cast<std::size_t>(line_no - 1)] = value;
      return Joined(lines, "\r\n");
    };
  };
  const auto com = [](long long n) { return "COM" + std::to_string(n); };
  // DOOR.SYS writes its port with a colon, DORINFO without one, hence two spellings.
  const auto com_colon = [](long long n) { return "COM" + std::to_string(n) + ":"; };
  const auto plain = [](long long n) { return std::to_string(n); };
  const Read comm = [](const DropFile& d) { return static_cast<long long>(d.comm); };
  const Read handle = [](const DropFile& d) { return d.socket_handle; };
  // -1 stands for "no value", which keeps it apart from a real 0 seconds left.
  const Read seconds = [](const DropFile& d) { return d.seconds_left.value_or(-1); };
  const Read ansi = [](const DropFile& d) { return d.ansi ? 1 : 0; };
  const Read node = [](const DropFile& d) { return d.node; };
  const Read lines = [](const DropFile& d) { return d.screen_lines.value_or(-1); };
  // A leap year in minutes, 527040. As seconds that is 31622400, which still fits in a 32-bit int.
  constexpr long long kMinutes = 24 * 60 * 366;
  // `low` and `high` are the numbers written into the file, `at_low` and `at_high` what `read`
  // must return for them. They differ where the parser converts: 527040 minutes read back as
  // 31622400 seconds.
  const struct {
    const char* field;
    DropFileKind kind;
    Make make;
    std::function<std::string(long long)> text;
    int line_no;
    long long low, high;
    Read read;
    long long at_low, at_high;
  } fields[] = {
      {"DOOR32 comm type", DropFileKind::kDoor32, door32(1), plain, 1, 0, 2, comm,
       static_cast<long long>(CommType::kLocal), static_cast<long long>(CommType::kTelnet)},
      {"DOOR32 handle", DropFileKind::kDoor32, door32(2), plain, 2, 0, 1 << 20, handle, 0, 1 << 20},
      {"DOOR32 minutes", DropFileKind::kDoor32, door32(9), plain, 9, 0, kMinutes, seconds, 0,
       kMinutes * 60},
      {"DOOR32 emulation", DropFileKind::kDoor32, door32(10), plain, 10, 0, 4, ansi, 0, 1},
      {"DOOR32 node", DropFileKind::kDoor32, door32(11), plain, 11, 0, 65535, node, 0, 65535},
      {"DOOR.SYS port", DropFileKind::kDoorSys, door_sys(1), com_colon, 1, 0, 255, comm,
       static_cast<long long>(CommType::kLocal), static_cast<long long>(CommType::kSerial)},
      {"DOOR.SYS node", DropFileKind::kDoorSys, door_sys(4), plain, 4, 0, 65535, node, 0, 65535},
      // 0 seconds: the minutes count (30).
      {"DOOR.SYS seconds", DropFileKind::kDoorSys, door_sys(18), plain, 18, 0, kMinutes * 60,
       seconds, 30 * 60, kMinutes * 60},
      {"DOOR.SYS minutes", DropFileKind::kDoorSys, door_sys(19, {{18, "0"}}), plain, 19, 0,
       kMinutes, seconds, 0, kMinutes * 60},
      // 0 lines: not known.
      {"DOOR.SYS screen length", DropFileKind::kDoorSys, door_sys(21), plain, 21, 0, 255, lines, -1,
       255},
      {"DORINFO port", DropFileKind::kDorinfo, dorinfo(4), com, 4, 0, 255, comm,
       static_cast<long long>(CommType::kLocal), static_cast<long long>(CommType::kSerial)},
      {"DORINFO graphics", DropFileKind::kDorinfo, dorinfo(10), plain, 10, -1, 3, ansi, 1, 1},
      {"DORINFO minutes", DropFileKind::kDorinfo, dorinfo(12), plain, 12, 0, kMinutes, seconds, 0,
       kMinutes * 60},
  };
  for (const auto& f : fields) {
    for (const auto& [value, expected] :
         {std::pair{f.low, f.at_low}, std::pair{f.high, f.at_high}}) {
      try {
        const DropFile got = ParseDropFile(f.kind, f.make(f.text(value)), "DROP");
        EXPECT_EQ(f.read(got), expected) << f.field << " " << value;
      } catch (const DropFileError& e) {
        ADD_FAILURE() << f.field << " " << value << ": " << e.what();
      }
    }
    const std::string line = "line " + std::to_string(f.line_no) + ": ";
    for (const std::string& past : {f.text(f.low - 1), f.text(f.high + 1), f.text(2147483647LL),
                                    f.text(4294967296LL + f.low), f.text(-2147483648LL)}) {
      try {
        ParseDropFile(f.kind, f.make(past), "DROP");
        ADD_FAILURE() << f.field << " " << past << ": taken";
      } catch (const DropFileError& e) {
        EXPECT_NE(std::string(e.what()).find(line), std::string::npos)
            << f.field << " " << past << ": " << e.what();
      }
    }
  }
}

TEST(DropFileTest, TheNameSaysTheLayoutAndOnlyARegularFileIsRead) {
  // Folders in front of the name are ignored, and so is upper or lower case. DORINFO needs exactly
  // one digit or letter before the dot: none, or a "!", is no drop file.
  EXPECT_EQ(DropFileKindOf("/bbs/node1/DOOR32.SYS"), DropFileKind::kDoor32);
  EXPECT_EQ(DropFileKindOf("door.sys"), DropFileKind::kDoorSys);
  EXPECT_EQ(DropFileKindOf("DORINFO1.DEF"), DropFileKind::kDorinfo);
  EXPECT_EQ(DropFileKindOf("dorinfoz.def"), DropFileKind::kDorinfo);
  for (const char* other : {"CHAIN.TXT", "DORINFO.DEF", "DORINFO!.DEF", "DOOR32.SYS.bak"})
    EXPECT_EQ(DropFileKindOf(other), std::nullopt) << other;

  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vellum-drop-" + std::to_string(getpid()));
  // Makes DOOR.SYS itself a directory, a good name on the wrong kind of entry. It also creates the
  // parent folder, so it must come before the two lines below.
  std::filesystem::create_directories(folder / "DOOR.SYS");
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before they
  // are read. Binary mode keeps the CR LF ends as they are.
  std::ofstream(folder / "DOOR32.SYS", std::ios::binary) << kDoor32;
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test. The
  // reader has to refuse it without waiting.
  mkfifo((folder / "DORINFO1.DEF").c_str(), 0600);
  EXPECT_EQ(ReadDropFile((folder / "DOOR32.SYS").string()).node, 3);
  // DORINFO2.DEF and CHAIN.TXT are never created. The different messages show that the name is
  // judged before a missing file is reported.
  const std::pair<std::string, std::string> refused[] = {
      {"DOOR.SYS", "not a regular file"},
      {"DORINFO1.DEF", "not a regular file"},
      {"DORINFO2.DEF", "No such file"},
      {"CHAIN.TXT", "not a name this door reads"},
  };
  for (const auto& [name, message] : refused) {
    try {
      ReadDropFile((folder / name).string());
      ADD_FAILURE() << name;
    } catch (const DropFileError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vellum::door

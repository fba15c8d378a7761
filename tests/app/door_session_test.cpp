#include "app/door_session.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_charset.hpp"

namespace vellum::app {
namespace {

namespace fs = std::filesystem;

class DoorSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/vellum-door-session-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A drop file in the test's folder; its path.
  std::string DropFile(const std::string& name, const std::string& text) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Door32(int comm, int handle, int emulation) {
    return std::to_string(comm) + "\r\n" + std::to_string(handle) +
           "\r\n38400\r\nMystic\r\n17\r\nAnn Caller\r\nann\r\n100\r\n30\r\n" +
           std::to_string(emulation) + "\r\n3\r\n";
  }

  // Runs the door on `drop_file`: its status, and whether the viewer ran.
  std::pair<int, bool> Run(const std::string& drop_file) {
    DoorArguments args;
    args.drop_file = drop_file;
    bool viewer_ran = false;
    const int status = RunDoor(args, [&](const DoorSettings&) {
      viewer_ran = true;
      return 0;
    });
    return {status, viewer_ran};
  }

  fs::path folder_;
};

// DOOR32.SYS comm type 2 names the caller's socket: any other handle is
// refused before anything is written to it, also for a plain-text caller.
TEST_F(DoorSessionTest, TelnetHandleThatIsNotAConnectedSocketIsRefusedAndLeftUntouched) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const int log_file = open((folder_ / "board.log").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(log_file, 0);
  int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  const struct {
    const char* what;
    int handle;
  } handles[] = {
      {"a log file the board holds open", log_file},
      {"a pipe", pipe_ends[1]},
      {"a socket with no peer", unconnected},
  };
  for (const auto& [what, handle] : handles) {
    for (const int emulation : {0, 1}) {
      const auto [status, viewer_ran] = Run(DropFile("DOOR32.SYS", Door32(2, handle, emulation)));
      EXPECT_EQ(status, 2) << what << ", emulation " << emulation;
      EXPECT_FALSE(viewer_ran) << what;
    }
  }
  EXPECT_EQ(lseek(log_file, 0, SEEK_END), 0) << "the log file got nothing";
  EXPECT_EQ(fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK), 0);
  char byte = 0;
  EXPECT_EQ(read(pipe_ends[0], &byte, 1), -1) << "the pipe got nothing";
  for (const int fd : {log_file, pipe_ends[0], pipe_ends[1], unconnected}) close(fd);
}

TEST_F(DoorSessionTest, PlainTextCallerOnItsSocketIsToldTheDoorNeedsAnsi) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const auto [status, viewer_ran] = Run(DropFile("DOOR32.SYS", Door32(2, ends[0], 0)));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(viewer_ran);
  char buffer[200] = {};
  const ssize_t got = read(ends[1], buffer, sizeof buffer - 1);
  EXPECT_GT(got, 0);
  EXPECT_NE(std::string(buffer).find("This door needs an ANSI terminal"), std::string::npos);
  close(ends[0]);
  close(ends[1]);
}

// DOOR.SYS with the given screen length.
std::string DoorSys(int lines) {
  std::string text = "COM0:\r\n38400\r\n8\r\n2\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nAnn\r\nHamburg\r\n";
  for (int i = 12; i <= 17; ++i) text += "\r\n";
  text += "1800\r\n30\r\nGR\r\n" + std::to_string(lines) + "\r\n";
  return text;
}

// Variables set for one test and put back after it.
class Variables {
 public:
  explicit Variables(std::vector<std::pair<std::string, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      Set(name, value);
    }
  }
  ~Variables() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string Shown(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

// What the viewer is told, as it writes it on its terminal.
int ShowSettings(const DoorSettings& settings) {
  std::printf("[type=%s rows=%d TERM=%s charset=%s]\n", settings.term_type.c_str(),
              settings.caller_rows, Shown("TERM").c_str(),
              Shown("VELLUMTRACKER_TERMINAL_CHARSET").c_str());
  return 0;
}

// Everything that came from the door on `fd` until it hung up.
std::string ReadAll(int fd) {
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<std::size_t>(n));
  return got;
}

constexpr char kIac = '\xff', kWill = '\xfb', kWont = '\xfc', kSb = '\xfa', kSe = '\xf0';
constexpr char kTtype = 24, kNaws = 31;

// A caller's client answering the front's requests ahead: its type, and its
// window size or none.
std::string ClientAnswers(const std::string& type, bool reports_size) {
  std::string bytes{kIac, kWill, kTtype, kIac, kSb, kTtype, '\0'};
  bytes += type + std::string{kIac, kSe};
  if (reports_size)
    bytes += std::string{kIac, kWill, kNaws, kIac, kSb, kNaws, 0, 80, 0, 25, kIac, kSe};
  else
    bytes += std::string{kIac, kWont, kNaws};
  return bytes;
}

TEST_F(DoorSessionTest, TelnetCallersOwnTypeAndSizeWinUnlessTheSysopNamesOne) {
  const struct {
    const char* what;
    std::optional<std::string> term, sysop_term, charset;
    std::string client_type;
    bool reports_size;
    int drop_lines;  // 0: DOOR32.SYS (the socket), else DOOR.SYS and --telnet
    std::string shown;
  } cases[] = {
      {"the caller's type over an inherited TERM", "vt100", std::nullopt, std::nullopt, "XTERM",
       true, 0, "[type=xterm rows=0 TERM=xterm charset=auto]"},
      // Where each caller's set is found out, the viewer settles an unknown
      // type by the caller's answer; with the set forced, the PC ANSI type.
      {"a type this system does not know", "vt100", std::nullopt, std::nullopt, "FOOTERM-9", true,
       0, "[type=footerm-9 rows=0 TERM=footerm-9 charset=auto]"},
      {"a type this system does not know, the set forced", "vt100", std::nullopt, "cp437",
       "FOOTERM-9", true, 0, "[type=pcansi-25 rows=0 TERM=pcansi-25 charset=cp437]"},
      {"the sysop's one type for everybody", "vt100", "ansi", "cp437", "XTERM", true, 0,
       "[type=ansi rows=0 TERM=ansi charset=cp437]"},
      {"a size reported wins over the drop file's", std::nullopt, std::nullopt, "utf-8", "XTERM",
       true, 24, "[type=xterm rows=0 TERM=xterm charset=utf-8]"},
      {"no size reported: the drop file's length", std::nullopt, std::nullopt, "utf-8", "XTERM",
       false, 24, "[type=xterm rows=24 TERM=xterm charset=utf-8]"},
  };
  for (const auto& c : cases) {
    Variables variables({{"TERM", c.term},
                         {"VELLUMTRACKER_TERM", c.sysop_term},
                         {"VELLUMTRACKER_TERMINAL_CHARSET", c.charset},
                         {"LISTEN_FDS", std::nullopt}});
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string answers = ClientAnswers(c.client_type, c.reports_size);
    ASSERT_EQ(write(ends[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    DoorArguments args;
    int saved_stdin = -1;
    if (c.drop_lines == 0) {
      args.drop_file = DropFile("DOOR32.SYS", Door32(2, ends[0], 1));
    } else {
      // --telnet takes the connection on standard input, as from inetd.
      saved_stdin = dup(STDIN_FILENO);
      dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
      args.telnet = true;
      args.drop_file = DropFile("DOOR.SYS", DoorSys(c.drop_lines));
    }
    EXPECT_EQ(RunDoor(args, ShowSettings), 0) << c.what;
    if (saved_stdin >= 0) {
      dup2(saved_stdin, STDIN_FILENO);
      close(saved_stdin);
    }
    const std::string shown = ReadAll(ends[1]);
    close(ends[1]);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
  }
}

// On the terminal the board gives, its own size wins over the drop file's
// screen length: a caller whose terminal is big enough is never held at the
// notice to enlarge it.
TEST_F(DoorSessionTest, TerminalsOwnSizeWinsOverTheDropFilesScreenLength) {
  const struct {
    unsigned short rows, cols;
    int drop_lines;
    int caller_rows;
  } cases[] = {
      {25, 80, 24, 0},                   // DOOR.SYS says 24, the terminal 25
      {25, 80, 23, 0}, {24, 80, 25, 0},  // the terminal is what it is
      {0, 0, 24, 24},                    // a terminal that says no size: the drop file's word
      {0, 0, 0, 0},                      // neither says
  };
  for (const auto& c : cases) {
    Variables variables({{"VELLUMTRACKER_TERM", std::nullopt}});
    winsize size{c.rows, c.cols, 0, 0};
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const int saved_stdin = dup(STDIN_FILENO);
    dup2(slave, STDIN_FILENO);
    DoorArguments args;
    args.drop_file = DropFile("DOOR.SYS", DoorSys(c.drop_lines));
    int told_rows = -1;
    std::string told_type = "?";
    RunDoor(args, [&](const DoorSettings& settings) {
      told_rows = settings.caller_rows;
      told_type = settings.term_type;
      return 0;
    });
    dup2(saved_stdin, STDIN_FILENO);
    for (const int fd : {saved_stdin, master, slave}) close(fd);
    EXPECT_EQ(told_rows, c.caller_rows) << c.rows << " " << c.drop_lines;
    EXPECT_EQ(told_type, "") << "TERM as the board set it";
  }
}

}  // namespace
}  // namespace vellum::app

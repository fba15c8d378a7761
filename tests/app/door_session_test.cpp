#include "app/door_session.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace vellum::app

#include <gtest/gtest.h>

#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

namespace fs = std::filesystem;

TEST(MkcatCliTest, ExitStatusSaysHowItWent) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "disc" / "GAMES");
  fs::create_directories(dir.path() / "out");
  struct Case {
    std::vector<std::string> args;
    int exit_status;
    std::string in_stdout;
    std::string in_stderr;
  } cases[] = {
      {{"--help"}, 0, "usage: vellumtracker-mkcat", ""},
      {{"--version"}, 0, "vellumtracker-mkcat ", ""},
      {{"-o", "out", "disc", "2"}, 0, "ROM2.DTA: 1 directory, 0 files", ""},
      {{}, 2, "", "usage:"},
      {{"disc"}, 2, "", "a disc folder and a disc number"},
      {{"disc", "10"}, 2, "", "1 to 9"},
      {{"--bogus", "disc", "1"}, 2, "", "unknown option --bogus"},
      {{"disc", "1", "--dirs"}, 2, "", "--dirs needs a value"},
      {{"--charset", "latin1", "disc", "1"}, 2, "", "cp437, utf-8 or auto, not \"latin1\""},
      {{"--top-only", "--charset=utf-8", "--report", "out/left.txt", "-o", "out", "disc", "3"},
       0,
       "ROM3.DTA: 1 directory, 0 files\n0 files on the disc in 1 folder: 0 listed, 0 left out\n",
       ""},
      {{"--report", "no-such-dir/left.txt", "-o", "out", "disc", "1"},
       1,
       "",
       "cannot write no-such-dir/left.txt"},
      {{"no-such-disc", "1"}, 1, "", "no-such-disc"},
      {{"--output=no-such-dir", "disc", "1"}, 1, "", "cannot write in no-such-dir"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{MKCAT_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = testing::Run(argv, dir.path());
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(result.exit_status, c.exit_status) << shown << "\n" << result.err;
    EXPECT_NE(result.out.find(c.in_stdout), std::string::npos) << shown << ": " << result.out;
    EXPECT_NE(result.err.find(c.in_stderr), std::string::npos) << shown << ": " << result.err;
    if (c.exit_status != 0) {
      EXPECT_FALSE(result.err.empty()) << shown;
    }
  }
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "ROM2.DTA"));
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "left.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "ROM1.DTA")) << "a failed report fails the build";
}

}  // namespace
}  // namespace vellum::mkcat

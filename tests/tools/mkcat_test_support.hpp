// Scratch folders, files with set dates, and the real zip, unzip and
// vellumtracker-mkcat run as child processes, for the catalogue builder's
// tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/temp_dir.hpp"

namespace vellum::mkcat::testing {

namespace fs = std::filesystem;

using vellum::testing::TempDir;

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Sets the file's modification time to noon, local time, of the given day,
// so the date the tool prints is that day in any time zone.
inline void SetDate(const fs::path& path, int year, int month, int day) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&parts), 0}, {std::mktime(&parts), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
  std::string skipped;  // why the program could not run (RunAsNobody), or empty
};

// Runs `argv` in `cwd` without a shell; stdout and stderr are collected.
inline RunResult Run(const std::vector<std::string>& argv, const fs::path& cwd) {
  TempDir capture;
  const auto out_path = capture.path() / "out";
  const auto err_path = capture.path() / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  RunResult result;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

// What RunAsNobody's child exits with when the user cannot reach the test's
// folder or the program's copy (a temporary folder under one closed to others).
constexpr int kNobodyCannotReach = 125;

// Runs `argv` in `cwd` as Run does, but as the user nobody (65534) when the
// test runs as root, who reads every folder whatever its mode. The files
// the program reads and writes must be open to that user. The program runs
// from a copy in a folder of its own open to everyone, since the build may
// lie under a folder that user cannot enter (a clone under /root or a 0700
// folder). `skipped` says why it could not run at all.
inline RunResult RunAsNobody(std::vector<std::string> argv, const fs::path& cwd) {
  TempDir capture;
  TempDir program_folder;
  const auto program = program_folder.path() / fs::path(argv.at(0)).filename();
  fs::copy_file(argv[0], program);
  fs::permissions(program_folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
  argv[0] = program.string();
  const auto out_path = capture.path() / "out";
  const auto err_path = capture.path() / "err";
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  RunResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(126);
    }
    if (::chdir(cwd.c_str()) != 0 || ::access(args[0], X_OK) != 0) ::_exit(kNobodyCannotReach);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  if (result.exit_status == kNobodyCannotReach)
    result.skipped =
        "the user nobody cannot reach " + cwd.string() + " or " + program_folder.path().string() +
        " (a temporary folder under one closed to others: point TMPDIR at one they can enter)";
  return result;
}

// A zip archive made with the real zip, holding a FILE_ID.DIZ of `diz`.
// False when zip fails.
inline bool MakeZipWithDiz(const fs::path& zip_path, const std::string& diz) {
  TempDir work;
  WriteFile(work.path() / "FILE_ID.DIZ", diz);
  fs::create_directories(zip_path.parent_path());
  return Run({"zip", "-q", "-X", zip_path.string(), "FILE_ID.DIZ"}, work.path()).exit_status == 0;
}

// One member of a zip archive, extracted with the real unzip.
inline std::string Unzip(const fs::path& archive, const std::string& member) {
  return Run({"unzip", "-p", archive.string(), member}, archive.parent_path()).out;
}

// The image `tool` (xorriso -as mkisofs, genisoimage, with its options)
// makes of the folder `tree`, written to `image`; `work` is where it runs.
inline fs::path MakeImageOfTree(const std::vector<std::string>& tool, const fs::path& tree,
                                const fs::path& image, const fs::path& work) {
  auto argv = tool;
  argv.insert(argv.end(), {"-quiet", "-o", image.string(), tree.string()});
  const auto made = Run(argv, work);
  EXPECT_EQ(made.exit_status, 0) << made.err;
  return image;
}

// A listing line as the viewer stores it: the text padded to 80, CR LF.
inline std::string Record(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

}  // namespace vellum::mkcat::testing

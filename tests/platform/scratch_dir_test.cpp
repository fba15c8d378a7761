/*
 * Checks that a scratch directory is private and disappears with its contents however its owner
 * ends. The plain cases let the object go out of scope in this process. The other two need a
 * process that dies, so StartChild runs a helper program, learns the directory's path from its
 * output, and the test then waits for the child and looks at the disk. Each started child must be
 * waited for by its test.
 */
#include "platform/scratch_dir.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/archive_fixture.hpp"
#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"

namespace vellum::platform {
namespace {

using testing::Entries;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling link still counts as something left behind.
  return lstat(path.c_str(), &info) == 0;
}

TEST(ScratchDirTest, PrivateDirectoryRemovedWithEverythingInIt) {
  TempDir parent;
  TempDir elsewhere;
  WriteFile(elsewhere / "target", "kept");
  // Declared outside the block because it is needed after the directory's owner is gone.
  std::string path;
  {
    ScratchDir scratch(parent.path());
    // Two under one parent at the same time must not share a name.
    ScratchDir other(parent.path());
    path = scratch.path();
    EXPECT_NE(other.path(), path);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(parent.path()));
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file-type bits and keeps the permissions, so 0700 means no access for
    // group or others.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    ReplaceFile(scratch.fd(), "07.CDR", "unpacked");
    // Removal must delete the link itself; following it would take away the target, which is
    // checked below.
    ASSERT_EQ(symlink((elsewhere / "target").c_str(), (path + "/link").c_str()), 0);
    ASSERT_EQ(mkdir((path + "/sub").c_str(), 0700), 0);
    WriteFile(path + "/sub/deep", "x");
    // A scan that leaves the shared offset at the end must not hide entries.
    (void)FindEntryIgnoringCase(scratch.fd(), "none");
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(ReadFile(elsewhere / "target"), "kept");
  // Also proves that the second directory was removed.
  EXPECT_TRUE(Entries(parent.path()).empty());
}

TEST(ScratchDirTest, MissingParentIsReported) {
  TempDir parent;
  try {
    ScratchDir scratch(parent / "gone");
    ADD_FAILURE() << "expected Path not found";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message(), "Path not found");
  }
}

// Starts scratch_dir_child and reads the scratch path it prints.
struct Child {
  pid_t pid = -1;
  std::string scratch_path;
};

Child StartChild(const std::string& parent, const char* mode) {
  int out[2];
  // The close-on-exec flag shuts both pipe ends in the child, while the copy made as its
  // descriptor 1 stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // posix_spawn wants writable argument pointers, so these strings own the text and must live
  // until the call returns.
  std::string program = VELLUM_SCRATCH_CHILD, parent_arg = parent, mode_arg = mode;
  char* argv[] = {program.data(), parent_arg.data(), mode_arg.data(), nullptr};
  Child child;
  const int rc = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept its write end, the read below would never see the end of the pipe when a
  // child dies without printing.
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start the child");
  // Reads up to the newline. The child prints the path after it has written its file, so the
  // directory is filled by the time this returns.
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') child.scratch_path.push_back(c);
  close(out[0]);
  return child;
}

TEST(ScratchDirTest, RemovedWhenAStopSignalUnwindsTheProgram) {
  TempDir parent;
  const Child child = StartChild(parent.path(), "wait");
  ASSERT_TRUE(Exists(child.scratch_path + "/07.CDR"));
  kill(child.pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  ASSERT_TRUE(WIFEXITED(status));
  // 128 + 15 = 143, an ordinary exit: the signal unwound main and did not kill the process.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_FALSE(Exists(child.scratch_path));
}

TEST(ScratchDirTest, RemovedByTheCrashHandler) {
  TempDir parent;
  const Child child = StartChild(parent.path(), "abort");
  int status = 0;
  ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
  // The handler must clean up and still let the process die of SIGABRT, so that the crash stays
  // visible to the parent.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  // An empty path would never exist and would let the next check pass for nothing.
  EXPECT_FALSE(child.scratch_path.empty());
  EXPECT_FALSE(Exists(child.scratch_path));
}

}  // namespace
}  // namespace vellum::platform

// The catalogue builder against a disc that changes under it, stop signals,
// and outputs that would overwrite its inputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "discs/disc_source.hpp"
#include "mkcat/catalogue_builder.hpp"
#include "mkcat_test_support.hpp"
#include "writer/archive_writer.hpp"

namespace vellum::mkcat {
namespace {

using testing::Unzip;
using testing::WriteFile;
namespace fs = std::filesystem;

// Every member of an archive, one after another.
std::string AllMembers(const fs::path& archive, std::size_t directories) {
  // Joined into one string so that a name can be searched for wherever it might turn up;
  // `directories` must be the count from the build's report.
  std::string all = Unzip(archive, "INDEX.CDR");
  for (std::size_t i = 1; i <= directories; ++i) all += Unzip(archive, ListingMemberName(i));
  return all;
}

// Each case swaps a folder while BuildCatalogue walks the disc. The build must go on, report that
// folder as changed and take nothing from what replaced it.
TEST(MkcatRaceTest, AFolderSwappedWhileTheDiscIsWalkedIsNamedAndNotFollowed) {
  struct Case {
    const char* what;
    int at_call;  // the stop check during which the swap happens
    std::string folder;
    bool for_a_link;  // else for another folder
  } cases[] = {
      {"a top-level folder for a link", 1, "B", true},
      {"a sub-folder for a link, after its folder was read", 3, "B/SUB", true},
      {"a sub-folder for another folder, after its folder was read", 3, "B/SUB", false},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const auto disc = dir.path() / "disc";
    const auto outside = dir.path() / "outside";
    // The call numbers in the cases fit this small tree; more files here could move the swap to
    // another point of the walk.
    WriteFile(disc / "A" / "A1.TXT", "");
    WriteFile(disc / "A" / "A2.TXT", "");
    WriteFile(disc / "B" / "B1.TXT", "");
    WriteFile(disc / "B" / "SUB" / "S1.TXT", "");
    WriteFile(outside / "SECRET.TXT", "");
    // Both the file and its description could show up in the archive if the walk went outside.
    WriteFile(outside / "FILES.BBS", "SECRET.TXT  From outside the disc\r\n");
    fs::create_directories(dir.path() / "out");
    int calls = 0;
    BuildOptions options;
    options.disc_root = disc;
    options.output_dir = dir.path() / "out";
    // The stop check runs between files: the swap lands in the middle of the walk.
    options.stop_requested = [&] {
      if (++calls == c.at_call) {
        fs::rename(disc / c.folder, dir.path() / "moved");
        if (c.for_a_link) {
          fs::create_directory_symlink(outside, disc / c.folder);
        } else {
          // A real folder under the same name: a test for links would not notice this swap.
          fs::rename(outside, disc / c.folder);
        }
      }
      // False lets the walk go on, so what follows tests the swap and not a stop.
      return false;
    };
    const auto report = BuildCatalogue(options);
    ASSERT_EQ(report.unreadable_folders.size(), 1u) << c.what;
    EXPECT_EQ(report.unreadable_folders[0].path, c.folder) << c.what;
    EXPECT_EQ(report.unreadable_folders[0].reason, kFolderChanged) << c.what;
    EXPECT_TRUE(report.Partial()) << c.what;
    const auto all = AllMembers(dir.path() / "out" / "ROM1.DTA", report.directories);
    EXPECT_EQ(all.find("SECRET"), std::string::npos) << c.what;
    EXPECT_EQ(all.find("outside"), std::string::npos) << c.what;
    EXPECT_NE(all.find("A2.TXT"), std::string::npos) << c.what;
    // With B itself swapped in the first case, B1.TXT may be missing; when just SUB is swapped,
    // B's own files must stay.
    if (c.folder == "B/SUB") {
      EXPECT_NE(all.find("B1.TXT"), std::string::npos) << c.what;
    }
  }
}

// Runs the tool on `disc` and sends `signal_no` once its staging folder is
// there, mid-build. Returns the wait status.
int RunAndSignal(const fs::path& dir, int signal_no) {
  const std::string tool = MKCAT_BINARY;
  const auto out = (dir / "out").string();
  const auto report = (dir / "out" / "rep.txt").string();
  std::vector<std::string> args{tool, "-o", out, "--report", report, (dir / "disc").string(), "1"};
  std::vector<char*> argv;
  // The pointers lead into `args`, which has to stay unchanged until the spawn; the null pointer
  // ends the list.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Spawned directly because the process id is needed while the tool still runs. A failure comes
  // back as the return value, and the -1 given for it counts as neither exited nor signalled, so
  // the callers' checks fail.
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  bool staging = false;
  // Looks up to 20000 times, 500 microseconds apart, so for 10 seconds or more; after that the
  // signal is sent all the same. A tool that ended early keeps its process id until waitpid, so
  // the signal cannot reach another process.
  for (int i = 0; i < 20000 && !staging; ++i) {
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
      staging = staging || entry.path().filename().string().starts_with(".ROM1.DTA.");
    }
    if (!staging) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ::kill(pid, signal_no);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(MkcatSignalTest, EveryStopSignalEndsTheBuildAndLeavesNothingBehind) {
  testing::TempDir dir;
  // Slow enough to be stopped: each zip's description is read with unzip.
  WriteFile(dir.path() / "diz" / "FILE_ID.DIZ", "A tool\r\n");
  ASSERT_EQ(testing::Run({"zip", "-q", "-X", "../one.zip", "FILE_ID.DIZ"}, dir.path() / "diz")
                .exit_status,
            0);
  for (int i = 0; i < 400; ++i) {
    fs::create_directories(dir.path() / "disc" / "ZIPS");
    // One zip copied 400 times, as Z1000.ZIP to Z1399.ZIP, keeps the set-up quick while the tool
    // still has each copy to read.
    fs::copy_file(dir.path() / "one.zip",
                  dir.path() / "disc" / "ZIPS" / ("Z" + std::to_string(1000 + i) + ".ZIP"));
  }
  // Some of these dump core by default; not here.
  rlimit old_core{};
  ::getrlimit(RLIMIT_CORE, &old_core);
  // Only the soft limit goes to 0: the hard one is kept, since an ordinary process could not raise
  // it again at the end. The tool inherits the limit.
  const rlimit no_core{0, old_core.rlim_max};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const struct {
    const char* name;
    int signal_no;
  } stops[] = {
      {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},         {"SIGHUP", SIGHUP},
      {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1},         {"SIGUSR2", SIGUSR2},
      {"SIGALRM", SIGALRM}, {"SIGXCPU", SIGXCPU},         {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF}, {"SIGRTMIN+3", SIGRTMIN + 3},
  };
  for (const auto& stop : stops) {
    // A fresh folder each time: RunAndSignal takes a staging folder found there as the sign that
    // the build has begun.
    fs::remove_all(dir.path() / "out");
    fs::create_directories(dir.path() / "out");
    const int status = RunAndSignal(dir.path(), stop.signal_no);
    // The tool has to die of the signal itself. An exit code would fail here, and so would a build
    // that finished before the signal came.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop.signal_no)
        << stop.name << ": status " << status;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << stop.name << ": staging or report left";
  }
  // SIGPIPE, as in the viewer, is no stop: a broken write fails instead.
  fs::remove_all(dir.path() / "out");
  fs::create_directories(dir.path() / "out");
  const int status = RunAndSignal(dir.path(), SIGPIPE);
  // The same wait and signal as above, but the build must run to its end.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGPIPE: status " << status;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "ROM1.DTA"));
  ::setrlimit(RLIMIT_CORE, &old_core);
}

TEST(MkcatOutputTest, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  testing::TempDir dir;
  const auto& d = dir.path();
  WriteFile(d / "disc" / "GAMES" / "FILES.BBS", "A.ZIP  A game\r\n");
  WriteFile(d / "disc" / "GAMES" / "A.ZIP", "a");
  WriteFile(d / "areas.txt", "GAMES\n");
  // A second name for the same file, which comparing path texts would not catch.
  fs::create_symlink(d / "areas.txt", d / "link.txt");
  WriteFile(d / "out" / "ROM1.DTA", "old archive");
  WriteFile(d / "out" / "areas.txt", "GAMES\n");
  const auto made = testing::Run({"genisoimage", "-quiet", "-o", "disc.iso", "disc"}, d);
  ASSERT_EQ(made.exit_status, 0) << made.err;
  // A real image under the name that disc 2's archive gets, so the build would overwrite its own
  // input.
  fs::copy_file(d / "disc.iso", d / "out" / "ROM2.DTA");
  WriteFile(d / "disc.cue", "FILE \"disc.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n");

  // Paths are relative to `d`, where the tool is run. Some name the same file in another way,
  // through a link, `..` or a cue sheet, and disc/NEW does not exist yet.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--report", "disc/GAMES/FILES.BBS", "-o", "out", "disc", "1"},
       "the --report file disc/GAMES/FILES.BBS is inside the disc disc"},
      {{"--report", "areas.txt", "--dirs", "areas.txt", "-o", "out", "disc", "1"},
       "the --report file areas.txt is the --dirs list"},
      {{"--report", "link.txt", "--dirs", "areas.txt", "-o", "out", "disc", "1"},
       "the --report file link.txt is the --dirs list"},
      {{"--report", "out/ROM1.DTA", "-o", "out", "disc", "1"},
       "the --report file out/ROM1.DTA is the archive"},
      {{"--report", "out/../out/ROM1.DTA", "-o", "out", "disc", "1"}, "is the archive"},
      {{"--dirs", "out/ROM1.DTA", "-o", "out", "disc", "1"},
       "the archive out/ROM1.DTA is the --dirs list"},
      {{"-o", "disc/GAMES", "disc", "1"}, "the output folder disc/GAMES is inside the disc disc"},
      {{"-o", "disc", "disc", "1"}, "the output folder disc is inside the disc disc"},
      {{"-o", "disc/NEW", "disc", "1"}, "the output folder disc/NEW is inside the disc disc"},
      {{"-o", "out", "out/ROM2.DTA", "2"}, "the archive out/ROM2.DTA is the disc image"},
      {{"--report", "disc.iso", "-o", "out", "disc.iso", "1"},
       "the --report file disc.iso is the disc image"},
      {{"--report", "disc.iso", "-o", "out", "disc.cue", "1"},
       "the --report file disc.iso is the disc image's data"},
  };
  // Takes in names and contents, so a new file, an emptied one or a changed one shows up.
  const auto before = [&] {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(d)) {
      all += entry.path().string() + "\n";
      if (entry.is_regular_file()) all += testing::ReadFile(entry.path());
    }
    return all;
  };
  // Taken once: each refused run must leave the tree as it was for the next.
  const auto untouched = before();
  for (const auto& c : cases) {
    std::vector<std::string> argv{MKCAT_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = testing::Run(argv, d);
    EXPECT_EQ(result.exit_status, 2) << c.error << "\n" << result.err;
    EXPECT_NE(result.err.find(c.error + "; nothing was written"), std::string::npos)
        << c.error << "\n"
        << result.err;
    EXPECT_EQ(before(), untouched) << c.error;
  }
  // The same outputs elsewhere are fine.
  const auto fine = testing::Run({MKCAT_BINARY, "--report", "out/left.txt", "--dirs",
                                  "out/areas.txt", "-o", "out", "disc", "1"},
                                 d);
  // A report and a list may lie in the output folder, and an old ROM1.DTA there does not stop the
  // build.
  EXPECT_EQ(fine.exit_status, 0) << fine.err;
}

}  // namespace
}  // namespace vellum::mkcat

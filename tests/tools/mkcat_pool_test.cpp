// Archives read on several threads: the catalogue, the summary and the
// report the same as with one, whatever order the reads end in; a stop
// while the workers' programs run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "archives/description_prefetch.hpp"
#include "base/build_error.hpp"
#include "discs/list_file.hpp"
#include "mkcat/catalogue_builder.hpp"
#include "mkcat/summary.hpp"
#include "mkcat_archive_fixtures.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kSystemPath = "/usr/local/bin:/usr/bin:/bin";

void Executable(const fs::path& path, const std::string& script) {
  WriteFile(path, "#!/bin/sh\n" + script + "\n");
  ::chmod(path.c_str(), 0755);
}

// Every process id in `file`, one a line, as the fake tools write them.
std::vector<pid_t> Pids(const fs::path& file) {
  std::istringstream in(ReadFile(file));
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

class MkcatPoolTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  fs::path disc() const { return Path("disc"); }
  fs::path bin() const { return Path("bin"); }

  // `argv` run in a work folder holding `members`, making `archive` in
  // the disc's `folder`.
  void Make(const std::string& folder, const std::string& archive, std::vector<std::string> argv,
            const std::vector<std::pair<std::string, std::string>>& members) {
    TempDir work;
    const auto path = disc() / folder / archive;
    fs::create_directories(path.parent_path());
    argv.push_back(path.string());
    for (const auto& [name, bytes] : members) {
      WriteFile(work.path() / name, bytes);
      argv.push_back(name);
    }
    const auto result = testing::Run(argv, work.path());
    ASSERT_EQ(result.exit_status, 0) << argv[0] << ": " << result.out << result.err;
  }

  // A search path with the real unzip, an arj that takes a while of its
  // own choosing before it reads (so reads end out of turn), and a nomarch
  // that never ends; each writes its pid to `pids`.
  void Tools() {
    const auto pids = Path("pids").string();
    fs::create_directories(bin());
    fs::create_symlink("/usr/bin/unzip", bin() / "unzip");
    Executable(bin() / "arj",
               "echo $$ >>" + pids + "\nsleep 0.$(( $$ % 4 ))\nexec /usr/bin/arj \"$@\"");
    Executable(bin() / "nomarch", "echo $$ >>" + pids + "\nexec sleep 60");
  }

  // Three folders of every kind of archive, whole and damaged, and one
  // that a list describes instead.
  void MixedDisc() {
    for (int area = 0; area < 3; ++area) {
      const auto folder = "AREA" + std::to_string(area);
      const auto n = std::to_string(area);
      const auto diz = [&](const std::string& what) {
        return std::pair<std::string, std::string>{"FILE_ID.DIZ", what + " " + n + "\r\nmore\r\n"};
      };
      const std::pair<std::string, std::string> readme{"README.TXT", "read me " + n + "\r\n"};
      WriteFile(disc() / folder / "FILES.BBS", "LISTED.ZIP  The list's words\r\n");
      Make(folder, "LISTED.ZIP", {"zip", "-q", "-X"}, {diz("Not these")});
      Make(folder, "DEFLATE.ZIP", {"zip", "-q", "-X"}, {readme, diz("Deflated")});
      Make(folder, "SEVEN.7Z", {"7z", "a", "-bd", "-bso0"}, {readme, diz("Seven")});
      Make(folder, "FIRST.ARJ", {"arj", "a", "-i", "-y"}, {diz("Arj one")});
      Make(folder, "SECOND.ARJ", {"arj", "a", "-i", "-y"}, {readme, diz("Arj two")});
      Make(folder, "OLD.ARC", {"arc", "a"}, {diz("Arc")});
      WriteFile(
          disc() / folder / "SHRUNK.ZIP",
          testing::OldZip("FILE_ID.DIZ", "Shrunk " + n + "\r\n", testing::ZipMethod::kShrink));
      WriteFile(
          disc() / folder / "REDUCED.ZIP",
          testing::OldZip("FILE_ID.DIZ", "Reduced " + n + "\r\n", testing::ZipMethod::kReduce));
      WriteFile(disc() / folder / "HOUSE.LZH",
                testing::Lha({{"README.TXT", "hi\r\n"}, diz("Lharc")}));
      const auto arj = ReadFile(disc() / folder / "SECOND.ARJ");
      WriteFile(disc() / folder / "CUT.ARJ", arj.substr(0, arj.size() - 40));
      WriteFile(disc() / folder / "CUT.ZIP", std::string("PK\x03\x04", 4) + std::string(30, '\0'));
      WriteFile(disc() / folder / "NOTES.TXT", "plain\r\n");
    }
  }

  BuildOptions Options(const std::string& out) const {
    BuildOptions options;
    options.disc_root = disc();
    options.output_dir = Path(out);
    options.report_file = Path(out) / "left-out.txt";
    options.tool_search_path = bin().string();
    options.tool_seconds = 1;
    fs::create_directories(options.output_dir);
    return options;
  }

  TempDir dir_;
};

// What a build gave: every member of the catalogue in its order, the
// summary with what could not be read, and the report.
struct Built {
  std::string members, summary, report;
};

TEST_F(MkcatPoolTest, OneWorkerAndManyBuildTheSameCatalogueSummaryAndReport) {
  Tools();
  MixedDisc();
  std::vector<Built> builds;
  for (const unsigned jobs : {1u, 8u}) {
    // The same output folder: the summary names the catalogue's path.
    fs::remove_all(Path("out"));
    auto options = Options("out");
    options.jobs = jobs;
    const auto report = BuildCatalogue(options);
    std::string summary;
    for (const auto& line : SummaryLines(report)) summary += line + "\n";
    for (const auto& line : UnreadLines(report)) summary += line + "\n";
    builds.push_back({testing::Run({"unzip", "-p", "ROM1.DTA"}, Path("out")).out, summary,
                      ReadFile(Path("out") / "left-out.txt")});
    // Each folder: seven descriptions; three unreadable (ARC's tool
    // hangs, a cut ARJ, a cut zip).
    EXPECT_EQ(report.archive_descriptions, 21u) << jobs << "\n" << summary;
    EXPECT_EQ(report.unreadable_archives.size(), 9u) << jobs << "\n" << summary;
  }
  const auto& one = builds[0];
  const auto& many = builds[1];
  EXPECT_NE(one.members.find("Arj two 2"), std::string::npos) << one.members;
  EXPECT_NE(one.members.find("Shrunk 1"), std::string::npos);
  EXPECT_EQ(one.members.find("Not these"), std::string::npos) << "the list wins";
  EXPECT_NE(one.summary.find("nomarch took too long"), std::string::npos) << one.summary;
  EXPECT_EQ(one.members, many.members);
  EXPECT_EQ(one.summary, many.summary);
  EXPECT_EQ(one.report, many.report);
}

// A folder's archives whose reads end in the reverse of their order, the
// last first; an opening that fails is given back in its turn.
TEST_F(MkcatPoolTest, AFolderIsTakenInItsOrderWhateverOrderTheReadsEnd) {
  // The larger the archive, the longer arj waits: a tenth of a second for
  // each thousand bytes. Archive i holds (6 - i) thousand bytes of noise.
  fs::create_directories(bin());
  Executable(bin() / "arj", "sleep 0.$(( $(wc -c </dev/fd/3) / 1000 ))\nexec /usr/bin/arj \"$@\"");
  std::uint32_t seed = 19;
  const auto noise = [&](std::size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
      seed = seed * 1664525u + 1013904223u;
      bytes.push_back(static_cast<char>(seed >> 24));
    }
    return bytes;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    const auto name = "T" + std::to_string(i) + ".ARJ";
    Make("A", name, {"arj", "a", "-i", "-y"},
         {{"FILE_ID.DIZ", "Tool " + std::to_string(i) + "\r\n"},
          {"NOISE.BIN", noise(static_cast<std::size_t>(6 - i) * 1000)}});
    names.push_back(name);
  }
  ArchiveDescriptionReader reader(bin().string());
  DescriptionPool pool(reader, 6);
  std::vector<FolderPrefetch::Archive> archives;
  for (const auto& name : names) {
    const auto path = disc() / "A" / name;
    archives.push_back({name, [path]() -> std::unique_ptr<FileReader> {
                          return std::make_unique<FdFileReader>(OpenDiscFile(path),
                                                                fs::file_size(path));
                        }});
  }
  archives.insert(archives.begin() + 2, {"GONE.ARJ", []() -> std::unique_ptr<FileReader> {
                                           throw BuildError("cannot open GONE.ARJ");
                                         }});
  FolderPrefetch ahead(pool, std::move(archives));
  for (int i = 0; i < 7; ++i) {
    if (i == 2) {
      ASSERT_TRUE(ahead.NextIs("GONE.ARJ"));
      EXPECT_THROW(ahead.TakeNext(), BuildError);
      continue;
    }
    const int n = i < 2 ? i : i - 1;
    ASSERT_TRUE(ahead.NextIs(names[static_cast<std::size_t>(n)])) << i;
    const auto read = ahead.TakeNext();
    EXPECT_EQ(read.text.substr(0, 6), "Tool " + std::to_string(n)) << read.reason;
  }
}

// A reader that, like an image's, may be read only on the thread that
// opened it: it notes every read from another.
class OneThreadReader : public FdFileReader {
 public:
  OneThreadReader(UniqueFd fd, std::uint64_t size, std::atomic<int>& strays)
      : FdFileReader(std::move(fd), size), strays_(strays) {}
  ssize_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    Check();
    return FdFileReader::ReadAt(buffer, count, offset);
  }
  UniqueFd Descriptor() override {
    Check();
    return FdFileReader::Descriptor();
  }
  bool ReadableFromAnyThread() const override { return false; }

 private:
  void Check() {
    if (std::this_thread::get_id() != opener_) ++strays_;
  }
  std::thread::id opener_ = std::this_thread::get_id();
  std::atomic<int>& strays_;
};

TEST_F(MkcatPoolTest, AReaderThatMustStayOnItsThreadIsReadThere) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back("Z" + std::to_string(i) + ".ZIP");
    Make("A", names.back(), {"zip", "-q", "-X"},
         {{"FILE_ID.DIZ", "Zip " + std::to_string(i) + "\r\n"}});
  }
  ArchiveDescriptionReader reader(kSystemPath);
  DescriptionPool pool(reader, 4);
  std::atomic<int> strays{0};
  std::vector<FolderPrefetch::Archive> archives;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto path = disc() / "A" / names[i];
    archives.push_back({names[i], [path, i, &strays]() -> std::unique_ptr<FileReader> {
                          auto fd = OpenDiscFile(path);
                          const auto size = fs::file_size(path);
                          if (i % 2 == 0)
                            return std::make_unique<FdFileReader>(std::move(fd), size);
                          return std::make_unique<OneThreadReader>(std::move(fd), size, strays);
                        }});
  }
  FolderPrefetch ahead(pool, std::move(archives));
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(ahead.NextIs(names[i]));
    EXPECT_EQ(ahead.TakeNext().text, "Zip " + std::to_string(i) + "\r\n");
  }
  EXPECT_EQ(strays.load(), 0);
}

// A stop while every worker waits on a program that never ends: the build
// ends long before the programs' own time limit, and leaves no catalogue,
// no report, no scratch folder and no program running.
TEST_F(MkcatPoolTest, AStopDuringABusyPoolEndsEverythingAndLeavesNothing) {
  Tools();
  for (int i = 0; i < 12; ++i)
    Make("A", "H" + std::to_string(i) + ".ARC", {"arc", "a"}, {{"FILE_ID.DIZ", "x\r\n"}});
  const auto scratch = Path("tmp");
  fs::create_directories(scratch);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
  ::setenv("TMPDIR", scratch.c_str(), 1);
  auto options = Options("out");
  options.jobs = 4;
  options.tool_seconds = 60;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> busy{false};
  options.stop_requested = [&] {
    // Once all four programs have started.
    if (!busy && Pids(Path("pids")).size() >= 4) busy = true;
    return busy.load();
  };
  EXPECT_THROW(BuildCatalogue(options), Interrupted);
  const auto took = std::chrono::steady_clock::now() - start;
  if (old_tmpdir != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_LT(took, std::chrono::seconds(30)) << "the programs were stopped, not waited for";
  const auto pids = Pids(Path("pids"));
  EXPECT_GE(pids.size(), 4u);
  EXPECT_LE(pids.size(), 8u) << "no more programs started once the stop came";
  for (const auto pid : pids) {
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid << " still runs";
  }
  EXPECT_TRUE(fs::is_empty(scratch)) << "the scratch folder is gone";
  EXPECT_TRUE(fs::is_empty(Path("out"))) << "no catalogue, no report";
}

}  // namespace
}  // namespace vellum::mkcat

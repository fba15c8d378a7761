// Images made to attack the reader: made with xorriso or genisoimage from
// a small tree, then patched (iso_patch.hpp) into a directory that loops, a
// name holding "/", a damaged or nameless record; cue sheets that name a
// FIFO or a file outside their folder; archives inside an image that would
// cost their whole size to copy. Each run is under `timeout`, so a reader
// that never ends fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "iso_patch.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

using testing::ReadFile;
using testing::RunResult;
using testing::Unzip;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kTimeLimit = "60";

class MkcatImageAttackTest : public ::testing::Test {
 protected:
  fs::path tree() const { return root_.path() / "tree"; }
  fs::path work() const { return root_.path() / "work"; }

  void SetUp() override { fs::create_directories(work()); }

  fs::path MakeImage(const std::vector<std::string>& tool, const std::string& name) {
    return testing::MakeImageOfTree(tool, tree(), work() / name, work());
  }

  void Patch(const fs::path& image, std::vector<std::string> args) {
    args.insert(args.begin(), {"python3", "-c", testing::kIsoPatch, image.string()});
    const auto patched = testing::Run(args, work());
    ASSERT_EQ(patched.exit_status, 0) << patched.err;
  }

  // mkcat on `disc` into a folder of its own; `prefix` goes before it
  // (prlimit and its options).
  RunResult Build(const fs::path& disc, const fs::path& out, std::vector<std::string> prefix = {}) {
    fs::create_directories(out);
    std::vector<std::string> argv{"timeout", "-s", "KILL", kTimeLimit};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.insert(argv.end(), {MKCAT_BINARY, "-o", out.string(), "--report",
                             (out / "report.txt").string(), disc.string(), "1"});
    return testing::Run(argv, work());
  }

  // Every listing of the catalogue in `out`, after its index.
  static std::string Listings(const fs::path& out) {
    std::string all = Unzip(out / "ROM1.DTA", "INDEX.CDR");
    for (int i = 1; i <= 9; ++i) all += Unzip(out / "ROM1.DTA", "0" + std::to_string(i) + ".CDR");
    return all;
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Whether the build left anything in `out` besides the catalogue and the
  // report (its staging folder).
  static std::vector<std::string> LeftBehind(const fs::path& out) {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(out)) {
      const auto name = entry.path().filename().string();
      if (name != "ROM1.DTA" && name != "report.txt") extra.push_back(name);
    }
    return extra;
  }

  testing::TempDir root_;
};

TEST_F(MkcatImageAttackTest, ADirectoryThatLoopsIsNamedAndTheRestIsCatalogued) {
  WriteFile(tree() / "GAMES" / "DEEP" / "INNER" / "LOST.TXT", "x");
  WriteFile(tree() / "GAMES" / "DEEP" / "KEPT.TXT", "kept");
  WriteFile(tree() / "UTILS" / "TOOL.TXT", "tool");
  const struct {
    const char* what;
    std::vector<std::string> tool;
    const char* tree;
  } cases[] = {
      {"the ISO tree", {"genisoimage"}, "iso"},
      {"the Joliet tree", {"genisoimage", "-J"}, "joliet"},
      {"the Rock Ridge tree", {"xorriso", "-as", "mkisofs", "-R", "-J"}, "iso"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto image = MakeImage(c.tool, "loop" + std::to_string(++n) + ".iso");
    Patch(image, {c.tree, "GAMES/DEEP/INNER", "extent-of-parent"});
    const auto out = work() / ("out-loop" + std::to_string(n));
    const auto result = Build(image, out);
    EXPECT_EQ(result.exit_status, 2) << c.what << "\n" << result.out << result.err;
    // Named on standard error, with what else could not be read.
    EXPECT_NE(result.err.find("GAMES/DEEP/INNER: its directory loops back to a folder above it"),
              std::string::npos)
        << c.what << "\n"
        << result.out << result.err;
    EXPECT_EQ(LeftBehind(out), std::vector<std::string>{}) << c.what;
    const auto listings = Listings(out);
    EXPECT_NE(listings.find("KEPT.TXT"), std::string::npos) << c.what;
    EXPECT_NE(listings.find("TOOL.TXT"), std::string::npos) << c.what;
  }
}

TEST_F(MkcatImageAttackTest, ANameHoldingASlashIsListedAsItStandsAndOpensNothingElse) {
  WriteFile(tree() / "QQQQ" / "INSIDE.TXT", "inside");
  WriteFile(tree() / "RRRR" / "HIDDEN.TXT", "hidden");
  WriteFile(tree() / "SSSSSSSS" / "BBB" / "B.TXT", "b");
  const auto rock_ridge = MakeImage({"xorriso", "-as", "mkisofs", "-R"}, "rr.iso");
  // Rock Ridge names: "Q/..", "././" and "x/../BBB" in their NM entries.
  Patch(rock_ridge, {"iso", "QQQQ", "bytes", "51515151", "512f2e2e"});
  Patch(rock_ridge, {"iso", "RRRR", "bytes", "52525252", "2e2f2e2f"});
  Patch(rock_ridge, {"iso", "SSSSSSSS", "bytes", "5353535353535353", "782f2e2e2f424242"});
  const auto joliet = MakeImage({"genisoimage", "-J"}, "joliet.iso");
  Patch(joliet, {"joliet", "QQQQ", "bytes", "0051005100510051", "0051002f002e002e"});
  Patch(joliet, {"joliet", "RRRR", "bytes", "0052005200520052", "002e002f002e002f"});
  Patch(joliet, {"joliet", "SSSSSSSS", "bytes", "00530053005300530053005300530053",
                 "0078002f002e002e002f004200420042"});
  int n = 0;
  for (const auto& image : {rock_ridge, joliet}) {
    const auto out = work() / ("out-slash" + std::to_string(++n));
    const auto result = Build(image, out);
    EXPECT_EQ(result.exit_status, 0) << image << "\n" << result.out << result.err;
    const auto listings = Listings(out);
    // "Q_..": / as _ (and, shown as a directory, without the dot a DOS name ends in)
    EXPECT_NE(listings.find("Q_."), std::string::npos) << image;
    EXPECT_NE(listings.find("x_.._BBB"), std::string::npos) << image;
    EXPECT_EQ(Count(listings, "INSIDE.TXT"), 1u) << image;
    EXPECT_EQ(Count(listings, "B.TXT"), 1u) << image << ": BBB only once, under its folder";
    EXPECT_EQ(Count(listings, "HIDDEN.TXT"), 0u) << image << ": \"._._\" is a hidden folder";
  }
}

TEST_F(MkcatImageAttackTest, ADamagedOrNamelessRecordIsNamedAsDamagedAndExits2) {
  WriteFile(tree() / "A.TXT", "a");
  WriteFile(tree() / "B.TXT", "b");
  WriteFile(tree() / "ADOCS" / "C.TXT", "c");  // before B.TXT in its directory
  const auto short_record = MakeImage({"genisoimage"}, "short.iso");
  Patch(short_record, {"iso", "B.TXT", "record-length", "20"});
  const auto bin = work() / "short.bin";
  Patch(short_record, {"raw", bin.string()});
  const auto nameless = MakeImage({"genisoimage"}, "nameless.iso");
  Patch(nameless, {"iso", "B.TXT", "name-length-0"});
  const struct {
    const char* what;
    fs::path image;
    const char* report;
  } cases[] = {
      {"a record shorter than its header", short_record, "its directory record is damaged"},
      {"the same in a raw BIN", bin, "its directory record is damaged"},
      {"a record whose name has no bytes", nameless, "its directory record gives it no name"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto out = work() / ("out-damaged" + std::to_string(++n));
    const auto result = Build(c.image, out);
    EXPECT_EQ(result.exit_status, 2) << c.what << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("1 lost in the damaged image"), std::string::npos) << c.what << "\n"
                                                                                 << result.out;
    EXPECT_NE(ReadFile(out / "report.txt").find(c.report), std::string::npos)
        << c.what << "\n"
        << ReadFile(out / "report.txt");
    EXPECT_NE(Listings(out).find("C.TXT"), std::string::npos) << c.what;
  }
}

TEST_F(MkcatImageAttackTest, ARockRidgeNameThatStartsWithNulIsListedUnderItsIsoName) {
  WriteFile(tree() / "NAMED.TXT", "named");
  WriteFile(tree() / "OTHER.TXT", "other");
  const auto image = MakeImage({"xorriso", "-as", "mkisofs", "-R"}, "nul.iso");
  Patch(image, {"iso", "NAMED.TXT", "bytes", "4e414d4544", "00414d4544"});
  const auto out = work() / "out";
  const auto result = Build(image, out);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("2 files on the disc"), std::string::npos) << result.out;
  EXPECT_NE(Listings(out).find("NAMED.TXT"), std::string::npos);
}

TEST_F(MkcatImageAttackTest, ACueSheetReadsOnlyARegularFileBesideIt) {
  WriteFile(tree() / "A.TXT", "a");
  fs::create_directories(work() / "private");
  fs::create_directories(work() / "cue");
  const auto backup = MakeImage({"genisoimage"}, "private/backup.iso");
  ASSERT_EQ(::mkfifo((work() / "cue" / "fifo.bin").c_str(), 0600), 0);
  const struct {
    const char* what;
    std::string file;
    const char* error;
  } cases[] = {
      {"a FIFO", "fifo.bin", "fifo.bin: not a regular file"},
      {"a folder above", "../private/backup.iso", "cannot open cue/backup.iso"},
      {"an absolute path", backup.string(), "cannot open cue/backup.iso"},
      {"a folder of its own", "private/backup.iso", "cannot open cue/backup.iso"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto cue = "cue/disc" + std::to_string(++n) + ".cue";
    WriteFile(work() / cue,
              "FILE \"" + c.file + "\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    const auto out = work() / ("out" + std::to_string(n));
    const auto result = Build(cue, out);
    EXPECT_EQ(result.exit_status, 1) << c.what << "\n" << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.what << "\n" << result.err;
    EXPECT_FALSE(fs::exists(out / "ROM1.DTA")) << c.what;
  }
  // Beside the cue sheet, a name with folders is found by its base name.
  fs::copy_file(backup, work() / "cue" / "backup.iso");
  const auto out = work() / "out-found";
  const auto found = Build("cue/disc2.cue", out);
  EXPECT_EQ(found.exit_status, 0) << found.err;
  EXPECT_NE(Listings(out).find("A.TXT"), std::string::npos);
}

TEST_F(MkcatImageAttackTest, AnArchiveInAnImageIsReadInPlaceNotCopiedWhole) {
  // 40 MiB each, where the tool may write no file past 16 MiB: a copy of
  // either into memory (a memfd is a file) fails, a reader in place does not.
  testing::TempDir packing;
  WriteFile(packing.path() / "FILE_ID.DIZ", "Described from inside\r\n");
  WriteFile(packing.path() / "ZEROS.BIN", "");
  fs::resize_file(packing.path() / "ZEROS.BIN", 40u << 20);
  fs::create_directories(tree() / "FILES");
  ASSERT_EQ(testing::Run({"zip", "-q", "-X", "-0", (tree() / "FILES" / "BIG.ZIP").string(),
                          "FILE_ID.DIZ", "ZEROS.BIN"},
                         packing.path())
                .exit_status,
            0);
  WriteFile(tree() / "FILES" / "FAKE.ZIP", "");
  fs::resize_file(tree() / "FILES" / "FAKE.ZIP", 40u << 20);
  const auto image = MakeImage({"xorriso", "-as", "mkisofs", "-R"}, "big.iso");
  const auto out = work() / "out";
  const auto result = Build(image, out, {"prlimit", "--fsize=16777216"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(Listings(out).find("Described from inside"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("cannot read"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vellum::mkcat

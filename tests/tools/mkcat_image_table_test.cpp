// Images of the shapes real discs take, made in the test with xorriso and
// genisoimage: trees deeper than ISO 9660's 8 levels (which Rock Ridge
// relocates), a 5 GB file in several extents, 200-character names (whose
// Rock Ridge name runs on into a continuation area), names with ";", a
// Rock Ridge time beside a record's own, an ISO name that ends in a version
// twice. Each image's files are read back through the disc source, by
// their whole names and sizes, and catalogued with exit status 0.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "discs/disc_source.hpp"
#include "images/disc_image.hpp"
#include "iso_patch.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

namespace fs = std::filesystem;
using testing::WriteFile;
using Files = std::set<std::pair<std::string, std::uint64_t>>;

// The image's files, each with its path, size and date.
struct Walked {
  Files files;
  std::map<std::string, std::time_t> dates;
  std::vector<std::string> problems;
};

void Walk(DiscFolder& folder, const std::string& path, Walked& walked) {
  for (const auto& entry : folder.Entries()) {
    const auto full = path.empty() ? entry.name : path + "/" + entry.name;
    if (!entry.damage.empty()) {
      walked.problems.push_back(full + ": " + entry.damage);
    } else if (entry.kind == EntryKind::kFolder) {
      Walk(*folder.OpenFolder(entry.name), full, walked);
    } else {
      walked.files.insert({full, entry.size_bytes});
      walked.dates[full] = entry.modified;
    }
  }
}

Walked WalkImage(const fs::path& image) {
  Walked walked;
  const auto disc = OpenDisc(image);
  Walk(disc->Root(), "", walked);
  return walked;
}

// Writes what a tool writes on its standard output into `image`, leaving
// holes for its blocks of zeros: a 5 GB image of a sparse file takes no
// room.
constexpr const char* kSparseWriter = R"PY(
import sys
out = open(sys.argv[1], 'wb'); zero = bytes(1 << 20)
while True:
    block = sys.stdin.buffer.read(1 << 20)
    if not block: break
    if block == zero[:len(block)]: out.seek(len(block), 1)
    else: out.write(block)
out.truncate()
)PY";

class MkcatImageTableTest : public ::testing::Test {
 protected:
  fs::path tree() const { return root_.path() / "tree"; }
  fs::path work() const { return root_.path() / "work"; }
  void SetUp() override { fs::create_directories(work()); }

  fs::path MakeImage(const std::vector<std::string>& tool, const std::string& name) {
    const auto image = work() / name;
    std::string command;
    for (const auto& word : tool) command += "'" + word + "' ";
    command += "-quiet -o - '" + tree().string() + "' | python3 -c \"$0\" '" + image.string() + "'";
    const auto made = testing::Run({"sh", "-c", command, kSparseWriter}, work());
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return image;
  }

  void Patch(const fs::path& image, std::vector<std::string> args) {
    args.insert(args.begin(), {"python3", "-c", testing::kIsoPatch, image.string()});
    const auto patched = testing::Run(args, work());
    ASSERT_EQ(patched.exit_status, 0) << patched.err;
  }

  testing::RunResult Build(const fs::path& image) {
    const auto out = work() / ("out-" + image.stem().string());
    fs::create_directories(out);
    return testing::Run({MKCAT_BINARY, "-o", out.string(), image.string(), "1"}, work());
  }

  testing::TempDir root_;
};

TEST_F(MkcatImageTableTest, DeepTreesLongNamesAndHugeFilesAreReadAsTheTreeHoldsThem) {
  Files deep;
  std::string path;
  for (int level = 1; level <= 10; ++level) {
    path += (path.empty() ? "" : "/") + std::string("level") + std::to_string(level);
    WriteFile(tree() / path / ("at" + std::to_string(level) + ".txt"), std::string(level, 'x'));
    deep.insert({path + "/at" + std::to_string(level) + ".txt", level});
  }
  const std::string long_name = std::string(196, 'L') + ".txt";
  WriteFile(tree() / "names" / long_name, "long");
  WriteFile(tree() / "names" / "semi;colon.txt", "semi");
  WriteFile(tree() / "names" / "v;2", "v2");
  Files names = {{"names/" + long_name, 4}, {"names/semi;colon.txt", 4}, {"names/v;2", 2}};
  const struct {
    const char* what;
    std::vector<std::string> tool;
    bool huge;  // with a 5 GB file, which only xorriso writes
  } cases[] = {
      {"xorriso, Rock Ridge and Joliet",
       {"xorriso", "-as", "mkisofs", "-R", "-J", "-joliet-long", "-iso-level", "3"},
       true},
      {"genisoimage, Rock Ridge, deep folders relocated", {"genisoimage", "-R"}, false},
      {"genisoimage, Rock Ridge and Joliet", {"genisoimage", "-R", "-J", "-joliet-long"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    Files expected = deep;
    expected.insert(names.begin(), names.end());
    fs::remove_all(tree() / "huge");
    if (c.huge) {
      WriteFile(tree() / "huge" / "five.dat", "");
      fs::resize_file(tree() / "huge" / "five.dat", 5ull << 30);
      expected.insert({"huge/five.dat", 5ull << 30});
    }
    const auto image = MakeImage(c.tool, "table" + std::to_string(++n) + ".iso");
    const auto walked = WalkImage(image);
    EXPECT_EQ(walked.files, expected) << c.what;
    EXPECT_EQ(walked.problems, std::vector<std::string>{}) << c.what;
    const auto built = Build(image);
    EXPECT_EQ(built.exit_status, 0) << c.what << "\n" << built.out << built.err;
    EXPECT_EQ(built.out.find("could not be read"), std::string::npos) << c.what << "\n"
                                                                      << built.out;
    EXPECT_EQ(built.out.find("older version"), std::string::npos) << c.what << "\n" << built.out;
  }
}

TEST_F(MkcatImageTableTest, TheRockRidgeTimeComesFirstAndAnIsoVersionGoesOnce) {
  WriteFile(tree() / "DATED.TXT", "dated");
  testing::SetDate(tree() / "DATED.TXT", 1994, 9, 14);
  WriteFile(tree() / "FOOX1", "foo");
  const auto rock_ridge = MakeImage({"xorriso", "-as", "mkisofs", "-R"}, "rr.iso");
  // The record says 1980; the Rock Ridge time, 1994, is the file's.
  Patch(rock_ridge, {"iso", "DATED.TXT", "record-year", "80"});
  const auto dates = WalkImage(rock_ridge).dates;
  ASSERT_TRUE(dates.contains("DATED.TXT"));
  std::tm day{};
  const auto when = dates.at("DATED.TXT");
  ::localtime_r(&when, &day);
  EXPECT_EQ(day.tm_year + 1900, 1994);
  EXPECT_EQ(day.tm_mon + 1, 9);
  EXPECT_EQ(day.tm_mday, 14);

  // ISO names alone: "FOOX1.;1" patched into "FOO;1.;1", whose name is FOO;1.
  const auto plain = MakeImage({"genisoimage"}, "plain.iso");
  Patch(plain, {"iso", "FOOX1", "name-bytes", "58", "3b"});
  const auto files = WalkImage(plain).files;
  EXPECT_TRUE(files.contains({"FOO;1", 3})) << testing::ReadFile(plain).size();
  const auto built = Build(plain);
  EXPECT_EQ(built.exit_status, 0) << built.err;
  EXPECT_NE(testing::Unzip(work() / "out-plain" / "ROM1.DTA", "01.CDR").find("FOO;1 "),
            std::string::npos);
}

TEST_F(MkcatImageTableTest, ZisofsFilesHaveTheirRealSizeAndTheirArchivesAreReadUnpacked) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "hello zisofs\n";
  WriteFile(tree() / "Z" / "TEXT.TXT", text);
  testing::TempDir packing;
  WriteFile(packing.path() / "FILE_ID.DIZ", "Packed inside zisofs\r\n");
  WriteFile(packing.path() / "PAD.BIN", std::string(200000, '\0'));
  ASSERT_EQ(testing::Run({"zip", "-q", "-X", "-0", (tree() / "Z" / "IN.ZIP").string(),
                          "FILE_ID.DIZ", "PAD.BIN"},
                         packing.path())
                .exit_status,
            0);
  const auto zip_size = fs::file_size(tree() / "Z" / "IN.ZIP");
  const auto image = work() / "zisofs.iso";
  const auto made =
      testing::Run({"xorriso", "-outdev", image.string(), "-zisofs", "level=6", "-map",
                    tree().string(), "/", "-set_filter_r", "--zisofs", "/", "--", "-commit"},
                   work());
  ASSERT_EQ(made.exit_status, 0) << made.err;
  const auto walked = WalkImage(image);
  EXPECT_EQ(walked.files, (Files{{"Z/TEXT.TXT", text.size()}, {"Z/IN.ZIP", zip_size}}));
  const auto built = Build(image);
  EXPECT_EQ(built.exit_status, 0) << built.out << built.err;
  EXPECT_NE(
      testing::Unzip(work() / "out-zisofs" / "ROM1.DTA", "01.CDR").find("Packed inside zisofs"),
      std::string::npos)
      << built.out;
}

// A file's date is made from the image's own fields (a record carries its
// offset from UTC) and shown in the local zone, which is read once: not a
// look at /etc/localtime per file, which cost a quarter of a run.
TEST_F(MkcatImageTableTest, TheTimeZoneIsReadOncePerRunNotPerFile) {
  for (int i = 0; i < 300; ++i)
    WriteFile(tree() / "FILES" / ("F" + std::to_string(i) + ".TXT"), "f");
  const auto image = MakeImage({"xorriso", "-as", "mkisofs", "-R"}, "many.iso");
  fs::create_directories(work() / "out");
  for (const auto& disc : {image, tree()}) {
    const auto trace = work() / "trace.txt";
    // Without -f: the tool's own calls, not those of the zip it runs; the
    // sanitizers' leak check cannot run under a tracer.
    const auto run =
        testing::Run({"strace", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", trace.string(), "-e",
                      "trace=%file", MKCAT_BINARY, "-o", "out", disc.string(), "1"},
                     work());
    if (run.exit_status != 0 && run.err.find("strace:") != std::string::npos) {
      GTEST_SKIP() << "strace cannot trace here: " << run.err;
    }
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::size_t looks = 0;
    std::istringstream lines(testing::ReadFile(trace));
    for (std::string line; std::getline(lines, line);)
      looks += line.find("/etc/localtime") != std::string::npos;
    EXPECT_LE(looks, 2u) << disc;
  }
}

}  // namespace
}  // namespace vellum::mkcat

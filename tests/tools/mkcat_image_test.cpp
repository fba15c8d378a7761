// Disc images read in place: an ISO made in the test from a folder tree
// (with and without Rock Ridge and Joliet), raw BIN/CUE images written from
// that ISO sector by sector, and cut-short images. A folder and an image of
// it give the same catalogue.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>

#include "mkcat/catalogue_builder.hpp"
#include "mkcat/summary.hpp"
#include "mkcat_test_support.hpp"
#include "writer/archive_writer.hpp"

namespace vellum::mkcat {
namespace {

using testing::SetDate;
using testing::Unzip;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr std::size_t kSector = 2048;
constexpr std::size_t kRawSector = 2352;

// A time zone far from UTC: an image's dates read as UTC, or as the wrong
// zone, move noon of a day to another day.
class FarTimeZone {
 public:
  FarTimeZone() {
    const char* old = ::getenv("TZ");
    if (old != nullptr) old_ = old;
    ::setenv("TZ", "FAR-14", 1);
    ::tzset();
  }
  ~FarTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

void Dated(const fs::path& path, const std::string& bytes, int year, int month, int day) {
  WriteFile(path, bytes);
  SetDate(path, year, month, day);
}

// The BCD digits of a CD address's minute, second or frame.
char Bcd(std::size_t n) { return static_cast<char>(((n / 10) << 4) | (n % 10)); }

// `iso`'s 2048-byte sectors as a raw MODE1 track of 2352-byte sectors, as a
// CD image holds them: sync, header (the address, 2 seconds of lead-in on,
// and mode 1), the data, and EDC/ECC left zero; then `audio_sectors` of an
// audio track.
void WriteRawImage(const fs::path& iso, const fs::path& bin, std::size_t audio_sectors = 0) {
  const auto data = testing::ReadFile(iso);
  std::ofstream out(bin, std::ios::binary);
  const std::string sync = std::string(1, '\0') + std::string(10, '\xFF') + std::string(1, '\0');
  for (std::size_t i = 0; i * kSector < data.size(); ++i) {
    const std::size_t address = i + 150;
    out << sync << Bcd(address / 4500) << Bcd(address / 75 % 60) << Bcd(address % 75) << '\x01';
    auto sector = data.substr(i * kSector, kSector);
    sector.resize(kSector, '\0');
    out << sector << std::string(kRawSector - 16 - kSector, '\0');
  }
  out << std::string(audio_sectors * kRawSector, '\x55');
}

// "mm:ss:ff" of a sector count, as cue sheets write positions.
std::string CueTime(std::size_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%02zu:%02zu:%02zu", sectors / 4500, sectors / 75 % 60,
                sectors % 75);
  return text;
}

class MkcatImageTest : public ::testing::Test {
 protected:
  fs::path tree() const { return root_.path() / "tree"; }
  fs::path work() const { return root_.path() / "work"; }

  void SetUp() override {
    fs::create_directories(work());
    // A small shareware disc in DOS names, so that plain ISO 9660 keeps them.
    Dated(tree() / "README.TXT", "Start here\r\n", 1994, 9, 14);
    WriteFile(tree() / "GAMES" / "FILES.BBS",
              "DOOM.ZIP     12,345  12-10-93  Doom shareware\r\n"
              "ARCADE.ZIP   2,048  3-14-93\xFB [12] Arcade classics\r\n"
              "                               | for EGA\r\n");
    ASSERT_TRUE(testing::MakeZipWithDiz(tree() / "GAMES" / "DOOM.ZIP", "Doom from inside\r\n"));
    SetDate(tree() / "GAMES" / "DOOM.ZIP", 1993, 12, 10);
    Dated(tree() / "GAMES" / "ARCADE.ZIP", std::string(5000, 'a'), 1993, 3, 14);
    ASSERT_TRUE(testing::MakeZipWithDiz(tree() / "GAMES" / "ARCADE" / "CLASSIC" / "PACMAN.ZIP",
                                        "Pac-Man for EGA\r\n"));
    SetDate(tree() / "GAMES" / "ARCADE" / "CLASSIC" / "PACMAN.ZIP", 1992, 2, 29);
    WriteFile(tree() / "UTILS" / "DESCRIPT.ION", "A.TXT Letter A\r\n");
    Dated(tree() / "UTILS" / "A.TXT", "a", 2001, 12, 31);
    WriteFile(tree() / "TEXT" / "00_INDEX.TXT", "CAKE.TXT  930314  Recipes\r\n+ and pies\r\n");
    Dated(tree() / "TEXT" / "CAKE.TXT", std::string(7571, 'c'), 1993, 3, 14);
    Dated(tree() / "ZZZ" / "BIG.DAT", "BIG-DATA-STARTS" + std::string(100000, 'z'), 1999, 1, 1);
    // The disc's own index describes a folder that has no list of its own.
    WriteFile(tree() / "00_INDEX.TXT",
              "path: \\TEXT\r\nCAKE.TXT  Not this one\r\n"
              "path: \\ZZZ\r\nBIG.DAT  1999-01-01  Big data\r\n");
  }

  // The image `tool` makes of the tree.
  fs::path MakeImage(const std::vector<std::string>& tool, const std::string& name) {
    return testing::MakeImageOfTree(tool, tree(), work() / name, work());
  }

  // The catalogue of `disc`: every member, the summary below its first line
  // (which names the archive) and the report.
  std::string Catalogue(const fs::path& disc) {
    const auto out = work() / ("out-" + std::to_string(++builds_));
    fs::create_directories(out);
    BuildOptions options;
    options.disc_root = disc;
    options.output_dir = out;
    options.report_file = out / "report.txt";
    const auto report = BuildCatalogue(options);
    auto lines = SummaryLines(report);
    std::string whole;
    for (std::size_t i = 1; i < lines.size(); ++i) whole += lines[i] + "\n";
    for (const auto& line : UnreadLines(report)) whole += line + "\n";
    whole += testing::ReadFile(out / "report.txt");
    const auto archive = out / "ROM1.DTA";
    whole += Unzip(archive, "INDEX.CDR");
    for (std::size_t i = 1; i <= report.directories; ++i) {
      whole += Unzip(archive, ListingMemberName(i));
    }
    return whole;
  }

  FarTimeZone far_;  // for the dates the tree is given, too
  testing::TempDir root_;
  int builds_ = 0;
};

TEST_F(MkcatImageTest, AnImageGivesTheCatalogueOfItsFolder) {
  const auto folder = Catalogue(tree());
  ASSERT_NE(folder.find("Pac-Man for EGA"), std::string::npos) << "a zip's own description";
  ASSERT_NE(folder.find("Big data"), std::string::npos) << "the disc's index";
  ASSERT_NE(folder.find("12-31-01"), std::string::npos) << folder;

  const auto rr_joliet = MakeImage({"xorriso", "-as", "mkisofs", "-R", "-J"}, "rr-joliet.iso");
  const auto plain = MakeImage({"genisoimage"}, "plain.iso");
  const auto bin = work() / "disc.bin";
  WriteRawImage(rr_joliet, bin);
  const auto bin_sectors = fs::file_size(bin) / kRawSector;
  WriteFile(work() / "dos.cue",
            "FILE \"D:\\IMAGES\\DISC.BIN\" BINARY\r\n"
            "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
  WriteFile(work() / "disc.cue",
            "FILE \"disc.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n"
            "    INDEX 01 00:00:00\r\n");
  // Mixed mode: the data track, then audio, in one BIN whose name the cue
  // sheet writes in other letters.
  WriteRawImage(plain, work() / "mixed disc.bin", 300);
  const auto plain_sectors = fs::file_size(plain) / kSector;
  WriteFile(work() / "MIXED.CUE",
            "REM made by the test\r\nFILE \"MIXED DISC.BIN\" BINARY\r\n"
            "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    INDEX 00 " +
                CueTime(plain_sectors) + "\r\n    INDEX 01 " + CueTime(plain_sectors + 150) +
                "\r\n");
  WriteFile(work() / "cooked.cue",
            "FILE \"plain.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
  ASSERT_GT(bin_sectors, 16u);

  const struct {
    const char* what;
    fs::path image;
  } cases[] = {
      {"Rock Ridge and Joliet", rr_joliet},
      {"Rock Ridge alone", MakeImage({"genisoimage", "-R"}, "rr.iso")},
      {"Joliet alone", MakeImage({"genisoimage", "-J"}, "joliet.iso")},
      {"ISO 9660 names alone", plain},
      {"ISO 9660 level 3", MakeImage({"genisoimage", "-iso-level", "3"}, "level3.iso")},
      {"a cue sheet with a MODE1/2352 BIN", work() / "disc.cue"},
      {"a MODE1/2352 BIN without a cue sheet", bin},
      {"a cue sheet naming its BIN by a DOS path", work() / "dos.cue"},
      {"the data track of a mixed-mode cue sheet", work() / "MIXED.CUE"},
      {"a cue sheet with a MODE1/2048 track", work() / "cooked.cue"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Catalogue(c.image), folder) << c.what;
  }
}

TEST_F(MkcatImageTest, RockRidgeNamesComeFirstThenJolietThenIsoNames) {
  fs::remove_all(tree());
  WriteFile(tree() / "What?.txt", "");
  WriteFile(tree() / "Long File Name.txt", "");
  // Joliet names are UCS-2, big-endian: an "é" in one is CP437's 0x82 in
  // the listing, as it is in a Rock Ridge name (the disc's UTF-8).
  WriteFile(tree() / "Caf\xC3\xA9.txt", "");
  const std::vector<std::string> utf8 = {"-input-charset", "utf-8"};
  const auto tool = [&](std::vector<std::string> argv) {
    argv.insert(argv.end(), utf8.begin(), utf8.end());
    return argv;
  };
  const struct {
    const char* what;
    std::vector<std::string> tool;
    bool raw;                        // the image as a BIN of raw sectors
    std::vector<std::string> names;  // in the root's listing, in name order
  } cases[] = {
      {"Rock Ridge and Joliet",
       tool({"xorriso", "-as", "mkisofs", "-R", "-J"}),
       false,
       {"Caf\x82.txt", "Long File Na", "What?.txt"}},
      {"Joliet", tool({"genisoimage", "-J"}), false, {"Caf\x82.txt", "Long File Na", "What_.txt"}},
      {"Joliet, in a BIN",
       tool({"genisoimage", "-J"}),
       true,
       {"Caf\x82.txt", "Long File Na", "What_.txt"}},
      {"ISO 9660", tool({"genisoimage"}), false, {"CAF__.TXT", "LONG_FIL.TXT", "WHAT_.TXT"}},
  };
  for (const auto& c : cases) {
    auto image = MakeImage(c.tool, std::string(c.what) + ".iso");
    if (c.raw) {
      WriteRawImage(image, work() / (std::string(c.what) + ".bin"));
      image = work() / (std::string(c.what) + ".bin");
    }
    const auto listing = Catalogue(image);
    const auto index_end = listing.find("\r\n\r\n\r\n");  // the index's empty lines
    ASSERT_NE(index_end, std::string::npos) << c.what;
    const auto records = listing.substr(listing.find("(root folder)"));
    for (const auto& name : c.names) {
      EXPECT_NE(records.find("\r\n" + name), std::string::npos) << c.what << ": " << name;
    }
  }
}

TEST_F(MkcatImageTest, ACutShortImageGivesWhatCanBeReadNamesTheRestAndExits2) {
  // BIG.DAT's data last, where the image is cut.
  WriteFile(work() / "sort.txt", (tree() / "ZZZ" / "BIG.DAT").string() + " -1\n");
  const auto iso =
      MakeImage({"genisoimage", "-R", "-sort", (work() / "sort.txt").string()}, "whole.iso");
  auto bytes = testing::ReadFile(iso);
  const auto big = bytes.find("BIG-DATA-STARTS");
  ASSERT_NE(big, std::string::npos);
  const auto cut = work() / "cut.iso";
  WriteFile(cut, bytes.substr(0, big + 4 * kSector));
  WriteRawImage(cut, work() / "cut.bin");

  for (const auto& image : {cut, work() / "cut.bin"}) {
    const auto out = work() / ("out-" + image.extension().string().substr(1));
    fs::create_directories(out);
    const auto result = testing::Run({MKCAT_BINARY, "-o", out.string(), "--report",
                                      (out / "report.txt").string(), image.string(), "1"},
                                     work());
    EXPECT_EQ(result.exit_status, 2) << image << "\n" << result.err;
    EXPECT_NE(result.out.find("11 files on the disc in 6 folders: 6 listed, 5 left out "
                              "(4 description files, 1 lost in the damaged image)"),
              std::string::npos)
        << image << "\n"
        << result.out;
    EXPECT_NE(testing::ReadFile(out / "report.txt")
                  .find("ZZZ/BIG.DAT\tcannot read: its data lies past the end of the image\n"),
              std::string::npos)
        << image;
    EXPECT_NE(Unzip(out / "ROM1.DTA", "02.CDR").find("Doom shareware"), std::string::npos)
        << image << ": the readable part is catalogued";
  }
}

TEST_F(MkcatImageTest, AFileThatHoldsNoReadableDiscIsAnError) {
  const auto iso = MakeImage({"genisoimage"}, "whole.iso");
  WriteFile(work() / "head.iso", testing::ReadFile(iso).substr(0, 16 * kSector));
  WriteFile(work() / "noise.iso", std::string(100 * kSector, 'n'));
  WriteFile(work() / "nobin.cue",
            "FILE \"gone.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
  WriteFile(work() / "audio.cue",
            "FILE \"whole.iso\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
  WriteFile(work() / "late.cue",
            "FILE \"whole.iso\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
            " TRACK 02 MODE1/2352\n INDEX 01 00:10:00\n");
  const struct {
    const char* image;
    const char* error;
  } cases[] = {
      {"head.iso", "head.iso: no ISO 9660 file system in it"},
      {"noise.iso", "noise.iso: no ISO 9660 file system in it"},
      {"nobin.cue", "cannot open ./gone.bin: No such file or directory"},
      {"audio.cue", "audio.cue: no data track (MODE1/2048 or MODE1/2352)"},
      {"late.cue", "late.cue: the first data track does not begin at the start of its file"},
  };
  fs::create_directories(work() / "out");
  for (const auto& c : cases) {
    const auto result = testing::Run({MKCAT_BINARY, "-o", "out", c.image, "1"}, work());
    EXPECT_EQ(result.exit_status, 1) << c.image;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.image << ": " << result.err;
    EXPECT_FALSE(fs::exists(work() / "out" / "ROM1.DTA")) << c.image;
  }
}

}  // namespace
}  // namespace vellum::mkcat

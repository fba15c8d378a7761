// A disc's folder tree made into its archive by vellumtracker-mkcat, then
// read back by the viewer's own catalogue store and unzip runner: what the
// tool writes is what the viewer loads, byte for byte.
#include <gtest/gtest.h>

#include <array>

#include "catalogue/catalogue.hpp"
#include "catalogue/disc_reader.hpp"
#include "catalogue/file_names.hpp"
#include "format/member_names.hpp"
#include "mkcat_test_support.hpp"
#include "platform/scratch_dir.hpp"
#include "platform/unzip_runner.hpp"

namespace vellum::mkcat {
namespace {

using testing::Record;
using testing::SetDate;
using testing::WriteFile;
namespace fs = std::filesystem;

TEST(MkcatRoundTripTest, TheViewerReadsWhatTheToolWrote) {
  testing::TempDir root;
  const auto disc = root.path() / "disc";
  WriteFile(disc / "COMMS" / "TELIX.ZIP", std::string(312, 'x'));
  // The text up to "modems" is 43 long and "with" would make it 48, one more than the 47
  // description columns, so the listing holds it in two records.
  WriteFile(disc / "COMMS" / "FILES.BBS",
            "TELIX.ZIP  Telix 3.51, the terminal program for modems with Zmodem and a script "
            "language\r\n");
  SetDate(disc / "COMMS" / "TELIX.ZIP", 1993, 3, 14);
  WriteFile(disc / "COMMS" / "ZMODEM" / "DSZ.ZIP", std::string(77, 'x'));
  // The list claims 12,345 bytes, but the record expected below has 77, the file's real size; the
  // size, date and \xFB mark are cut off the description.
  WriteFile(disc / "COMMS" / "ZMODEM" / "FILES.BBS", "DSZ.ZIP  12,345  3-14-93\xFB  Zmodem\r\n");
  SetDate(disc / "COMMS" / "ZMODEM" / "DSZ.ZIP", 1993, 3, 14);
  WriteFile(disc / "Écrans" / "VGA.TXT", "12345");
  WriteFile(disc / "Écrans" / "DESCRIPT.ION", "VGA.TXT Résumé of VGA modes\r\n");
  SetDate(disc / "Écrans" / "VGA.TXT", 1994, 1, 2);
  fs::create_directories(disc / "EMPTY");
  // A tab parts a folder from the name the index shows for it; without one the folder's own name
  // serves. The order of lines gives the directory numbers 1 to 3. ZMODEM is not named, so it goes
  // into the listing of COMMS under a heading.
  WriteFile(root.path() / "dirs.txt", "COMMS\tCommunications\nÉcrans\nEMPTY\n");
  const auto out = root.path() / "out";
  fs::create_directories(out);
  const auto built = testing::Run({MKCAT_BINARY, "-o", out.string(), "--dirs",
                                   (root.path() / "dirs.txt").string(), disc.string(), "2"},
                                  root.path());
  ASSERT_EQ(built.exit_status, 0) << built.err;

  testing::TempDir scratch_parent;
  platform::ScratchDir scratch(scratch_parent.path().string());
  platform::UnzipRunner unzipper;
  catalogue::Catalogue store(
      scratch, unzipper, [] {}, out.string());

  store.ExtractIndex(2);
  std::array<std::string, 100> directory_table;
  // Filled beforehand so that slots 4 to 99 prove the load empties what the index does not use.
  directory_table.fill("stale");
  store.LoadDirectoryTable(directory_table);
  EXPECT_EQ(directory_table[1], "Communications");
  // Split in two because "c" is a hex digit and would be read as part of the \x90 escape.
  EXPECT_EQ(directory_table[2],
            "\x90"
            "crans");  // É in CP437
  EXPECT_EQ(directory_table[3], "EMPTY");
  for (std::size_t slot = 4; slot <= 99; ++slot) EXPECT_EQ(directory_table[slot], "") << slot;

  // Each listing: its records as the viewer reads them, then one past the end.
  const std::vector<std::string> expected[] = {
      {Record(std::string(32, '\xCD') + " /COMMS " + std::string(40, '\xCD')),
       Record("TELIX.ZIP         312  03-14-93  Telix 3.51, the terminal program for modems"),
       Record(std::string(33, ' ') + "with Zmodem and a script language"),
       Record(std::string(32, '\xCD') + " /COMMS/ZMODEM " + std::string(33, '\xCD')),
       Record("DSZ.ZIP            77  03-14-93  Zmodem")},
      {Record("VGA.TXT             5  01-02-94  R\x82sum\x82 of VGA modes")},
      {},
  };
  for (std::int16_t directory_no = 1; directory_no <= 3; ++directory_no) {
    SCOPED_TRACE(directory_no);
    const auto& records = expected[directory_no - 1];
    store.ExtractListing(2, directory_no);
    const auto name = format::ListingFileName(directory_no);
    auto listing = store.OpenListing(name);
    // EMPTY has a listing too, with no records.
    ASSERT_EQ(listing.RecordCount(), static_cast<std::int16_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(listing.ReadRecord(static_cast<std::int32_t>(i + 1)).AsString(), records[i]);
    }
    // Reading past the end gives 82 zero bytes, not an error or the last record again.
    EXPECT_EQ(listing.ReadRecord(static_cast<std::int32_t>(records.size() + 1)).AsString(),
              std::string(82, '\0'));
    listing.Close();
    store.DeleteMember(name);
  }
  // The loop deletes the listings alone, so the index must have been cleared away by the store
  // itself.
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// The names of a disc's files as the readers that name files get them.
class FileNamesOf final : public catalogue::DiscVisitor {
 public:
  void Index(const std::array<std::string, 100>&) override {}
  void FileNames(const format::FileNameTable& table) override { names_ = table; }
  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    const auto texts = catalogue::ListingRecordTexts(bytes);
    const auto named = names_.NamedRecords(directory_no);
    for (const auto& entry : catalogue::SplitEntries(texts, named)) {
      if (entry.is_file()) {
        names.emplace_back(catalogue::EntryFileName(names_, directory_no, texts, entry));
      }
    }
  }
  std::vector<std::string> names;

 private:
  format::FileNameTable names_;
};

TEST(MkcatRoundTripTest, EveryReaderGetsTheWholeNamesOfTheDisc) {
  testing::TempDir root;
  const auto disc = root.path() / "disc";
  const std::string long_name(200, 'n');
  for (const auto& name :
       {std::string("hacker style text reader maker.zip"),
        std::string("hacker style text reader other.zip"), std::string("My File.txt"),
        std::string("What?.txt"), std::string("PLAIN.ZIP"), long_name + ".txt"}) {
    WriteFile(disc / "AREA" / name, "x");
  }
  const auto out = root.path() / "out";
  fs::create_directories(out);
  const auto built =
      testing::Run({MKCAT_BINARY, "-o", out.string(), disc.string(), "1"}, root.path());
  ASSERT_EQ(built.exit_status, 0) << built.err;

  platform::UnzipRunner unzipper;
  FileNamesOf visitor;
  EXPECT_TRUE(catalogue::ReadDiscCatalogue(unzipper, (out / "ROM1.DTA").string(), visitor).empty());
  std::sort(visitor.names.begin(), visitor.names.end());
  EXPECT_EQ(visitor.names,
            (std::vector<std::string>{"My File.txt", "PLAIN.ZIP", "What?.txt",
                                      "hacker style text reader maker.zip",
                                      "hacker style text reader other.zip", long_name + ".txt"}));
}

}  // namespace
}  // namespace vellum::mkcat

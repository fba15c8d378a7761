/*
 * Checks ReadDiscCatalogue without a zip file: one fake serves archive members from memory, the
 * other writes down what it is handed. The function lists the members, asks for those it wants,
 * and passes the index and then the listings to the visitor; members it cannot use come back as
 * problem texts. The tests compare those texts with the recorded calls, whose order matters, since
 * the index has to come first.
 */
#include "catalogue/disc_reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "fakes/archive_fixture.hpp"

namespace vellum::catalogue {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An archive in memory: members in archive order, with what each reads as
// (nullopt: unzip cannot unpack it; longer than asked for: too large).
class FakeReader final : public platform::ArchiveReader {
 public:
  // The listed size is what the archive claims and `bytes` is what unpacking yields; a test can
  // make the two disagree.
  struct Member {
    std::string name;
    std::optional<std::string> bytes;
    std::uint64_t listed_size = 0;  // 0: the size of `bytes`
  };
  std::vector<Member> members;

  Listing ListMembers(std::string_view) override {
    Listing listing;
    for (const auto& m : members) {
      // A member that cannot be unpacked is listed with size 1, so it does not look empty in the
      // list.
      listing.members.push_back(
          {m.name, m.listed_size != 0 ? m.listed_size : (m.bytes ? m.bytes->size() : 1)});
    }
    return listing;
  }

  void ReadMembers(std::string_view, const std::vector<platform::MemberToRead>& wanted,
                   MemberSink& sink) override {
    // An answer is tied to its request by i, the position in `wanted`. Size is judged by the bytes
    // held, not the size listed, and a member of exactly max_bytes still passes.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      requested.push_back(wanted[i].listed.name);
      const auto& m = Find(wanted[i].listed.name);
      if (m.bytes && m.bytes->size() > wanted[i].max_bytes) {
        sink.Take(i, {m.name, std::nullopt, "larger", true});
      } else {
        sink.Take(i, {m.name, m.bytes, m.bytes ? "" : "encrypted"});
      }
    }
  }

  std::vector<std::string> requested;

 private:
  // A request for a name that was not listed throws, so a mistake in the caller cannot pass for an
  // unreadable member.
  const Member& Find(const std::string& name) const {
    for (const auto& m : members) {
      if (m.name == name) return m;
    }
    throw std::logic_error("not listed: " + name);
  }
};

// Writes down what it is handed, in order.
class RecordingVisitor final : public DiscVisitor {
 public:
  void Index(const std::array<std::string, 100>& DirectoryTable) override {
    events.push_back("index " + DirectoryTable[1] + ".." + DirectoryTable[99]);
  }
  // Empty listings are only counted, as they would bury the others: the first test below has 96 of
  // them.
  void Listing(std::int16_t directory_no, std::string_view bytes) override {
    if (!bytes.empty())
      events.push_back(std::to_string(directory_no) + " " + std::string(bytes));
    else
      ++empty_listings;
  }
  std::vector<std::string> events;
  int empty_listings = 0;
};

const std::string kIndex = testing::IndexOfLines(99);

TEST(DiscReaderTest, HandsTheIndexFirstAndNamesWhatItCannotRead) {
  FakeReader reader;
  reader.members = {
      {"07.CDR", "seven"},
      {"05.cdr", std::string(2'686'935, ' ')},  // a RecordCount past 32767
      {"sub/03.CDR", "not at the top"},
      {"09.CDR", std::nullopt},
      {"index.cdr", kIndex},
      {"README", "not a catalogue member"},
  };
  RecordingVisitor visitor;
  EXPECT_THAT(ReadDiscCatalogue(reader, "/ROM1.DTA", visitor),
              ElementsAre("05.CDR: Overflow (more than 32767 records)", "09.CDR: encrypted"));
  // README and the member in a subfolder are not asked for. Requests keep the archive's spelling,
  // while problems are reported in upper case: 05.cdr becomes 05.CDR. Of 99 directories, 7 is
  // handed over and 5 and 9 are problems, which leaves 96 empty ones, directory 3 among them.
  EXPECT_THAT(reader.requested, ElementsAre("07.CDR", "05.cdr", "09.CDR", "index.cdr"));
  // A listing that came before the index waited for it.
  EXPECT_THAT(visitor.events, ElementsAre("index Directory 1..Directory 99", "7 seven"));
  // Those the archive lacks are empty, as in the viewer; 5 and 9 are not.
  EXPECT_EQ(visitor.empty_listings, 96);
}

TEST(DiscReaderTest, WithoutAWholeIndexNoListingIsHandedOver) {
  const struct {
    const char* what;
    std::vector<FakeReader::Member> members;
    const char* problem;
  } cases[] = {
      {"no index", {{"01.CDR", "one"}}, "no index.cdr in the archive"},
      {"a short index",
       {{"INDEX.CDR", "one\r\ntwo\r\n"}, {"01.CDR", "one"}},
       "INDEX.CDR: Input past end of file"},
      {"an index that cannot be unpacked",
       {{"01.CDR", "one"}, {"INDEX.CDR", std::nullopt}},
       "INDEX.CDR: encrypted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeReader reader;
    reader.members = c.members;
    RecordingVisitor visitor;
    EXPECT_THAT(ReadDiscCatalogue(reader, "/ROM1.DTA", visitor), ElementsAre(c.problem));
    // In the last case 01.CDR is read before the index fails, so it has to be held back and then
    // dropped.
    EXPECT_THAT(visitor.events, IsEmpty());
    EXPECT_EQ(visitor.empty_listings, 0);
  }
}

TEST(DiscReaderTest, AMemberIsTooLargeByWhatItHoldsNotByTheSizeListed) {
  FakeReader reader;
  const std::string big_index = kIndex + std::string(64 * 1024 * 1024, ' ');
  const std::string big_listing(2'686'935, ' ');
  // 01.CDR claims 10 bytes but holds one too many for 32767 records, and is refused. 03.CDR claims
  // 3,000,000 but holds five, and is handed over. The refusal of the first does not stop the rest.
  reader.members = {{"INDEX.CDR", kIndex},
                    {"01.CDR", big_listing, 10},
                    {"02.CDR", "two"},
                    {"03.CDR", "three", 3'000'000}};
  RecordingVisitor visitor;
  EXPECT_THAT(ReadDiscCatalogue(reader, "/ROM1.DTA", visitor),
              ElementsAre("01.CDR: Overflow (more than 32767 records)"));
  EXPECT_THAT(visitor.events, ElementsAre("index Directory 1..Directory 99", "2 two", "3 three"));
  // The index has a limit of its own; here it holds more than 64 MiB while claiming 10 bytes.
  reader.members = {{"INDEX.CDR", big_index, 10}};
  EXPECT_THAT(ReadDiscCatalogue(reader, "/ROM1.DTA", visitor),
              ElementsAre("INDEX.CDR: Index too large"));
}

}  // namespace
}  // namespace vellum::catalogue

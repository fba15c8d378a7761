// Other projects' test images (libcdio's, libarchive's and pycdlib's, in
// the shared corpus beside the repository): each is read as xorriso or
// bsdtar lists it, or refused with a message, and the tool exits 2 only
// where something could not be read. Skipped where the corpus is absent.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "archives/archive_descriptions.hpp"
#include "discs/disc_source.hpp"
#include "images/disc_image.hpp"
#include "mkcat_test_support.hpp"

namespace vellum::mkcat {
namespace {

namespace fs = std::filesystem;
using Files = std::set<std::pair<std::string, std::uint64_t>>;

// The shared corpus: VELLUM_SHARED_CORPUS, else ../shared/corpus beside the
// repository (or beside the folder of worktrees it is in).
std::optional<fs::path> SharedCorpus() {
  if (const char* set = std::getenv("VELLUM_SHARED_CORPUS")) return fs::path(set);
  for (const auto& up : {"../shared/corpus", "../../shared/corpus"}) {
    const auto candidate = fs::path(VELLUM_SOURCE_DIR) / up;
    if (fs::exists(candidate / "peers" / "corpus.tar.xz")) return candidate;
  }
  return std::nullopt;
}

struct Walked {
  Files files;
  std::vector<std::string> problems;  // what could not be read, with why
};

void Walk(DiscFolder& folder, const std::string& path, Walked& walked) {
  std::vector<DiscEntry> entries;
  try {
    entries = folder.Entries();
  } catch (const BuildError& e) {
    walked.problems.push_back(e.what());
    return;
  }
  for (const auto& entry : entries) {
    const auto full = path.empty() ? entry.name : path + "/" + entry.name;
    if (!entry.damage.empty()) {
      walked.problems.push_back(full + ": " + entry.damage);
      // Its peers list a file whose data the image has lost.
      if (entry.kind == EntryKind::kFile) walked.files.insert({full, entry.size_bytes});
    } else if (entry.kind == EntryKind::kFolder) {
      try {
        Walk(*folder.OpenFolder(entry.name), full, walked);
      } catch (const BuildError& e) {
        walked.problems.push_back(e.what());
      }
    } else if (entry.kind == EntryKind::kFile) {
      walked.files.insert({full, entry.size_bytes});
    }
  }
}

std::string Unquoted(std::string name) {
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
    name = name.substr(1, name.size() - 2);
    for (std::size_t at; (at = name.find("'\"'\"'")) != std::string::npos;) {
      name.replace(at, 5, "'");
    }
  }
  return name.starts_with('/') ? name.substr(1) : name;
}

// The regular files xorriso lists, with their sizes; nothing when it fails.
// A peer still at one of these small images after this long is in a loop
// (libarchive's image of a Rock Ridge continuation that loops holds both
// xorriso and bsdtar): it counts as failed.
constexpr const char* kPeerSeconds = "10";

std::optional<Files> XorrisoFiles(const fs::path& image) {
  const auto run = testing::Run({"timeout", kPeerSeconds, "xorriso", "-abort_on", "NEVER", "-indev",
                                 image.string(), "-find", "/", "-type", "f", "-exec", "lsdl"},
                                image.parent_path());
  if (run.exit_status != 0) return std::nullopt;
  Files files;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, links, owner, group, size, month, day, time;
    words >> mode >> links >> owner >> group >> size >> month >> day >> time;
    std::string name;
    std::getline(words >> std::ws, name);
    if (mode.empty() || mode[0] != '-') continue;
    files.insert({Unquoted(name), std::stoull(size)});
  }
  return files;
}

// A name as bsdtar prints it, its bytes that are no UTF-8 as \ooo.
std::string Unescaped(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() &&
        std::isdigit(static_cast<unsigned char>(name[i + 1]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// The regular files bsdtar lists (hard links at their target's size).
std::optional<Files> BsdtarFiles(const fs::path& image) {
  const auto run = testing::Run({"timeout", kPeerSeconds, "bsdtar", "-tvf", image.string()},
                                image.parent_path());
  if (run.exit_status != 0) return std::nullopt;
  Files files;
  std::map<std::string, std::uint64_t> sizes;
  std::vector<std::pair<std::string, std::string>> links;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, count, owner, group, size, month, day, time;
    words >> mode >> count >> owner >> group >> size >> month >> day >> time;
    std::string name;
    std::getline(words >> std::ws, name);
    if (mode.empty() || (mode[0] != '-' && mode[0] != 'h')) continue;
    if (name.starts_with("./")) name.erase(0, 2);
    name = Unescaped(name);
    const auto link = name.find(" link to ");
    if (link != std::string::npos) {
      auto target = name.substr(link + 9);
      if (target.starts_with("./")) target.erase(0, 2);
      links.emplace_back(name.substr(0, link), target);
      continue;
    }
    sizes[name] = std::stoull(size);
    files.insert({name, std::stoull(size)});
  }
  for (const auto& [name, target] : links) files.insert({name, sizes[target]});
  return files;
}

std::string Describe(const Files& ours, const Files& theirs) {
  std::string text;
  int shown = 0;
  for (const auto& file : ours) {
    if (!theirs.contains(file) && shown++ < 3)
      text += " +" + file.first + " " + std::to_string(file.second);
  }
  for (const auto& file : theirs) {
    if (!ours.contains(file) && shown++ < 6)
      text += " -" + file.first + " " + std::to_string(file.second);
  }
  return text;
}

// What xorriso and bsdtar list of each image (ISO and Nero images only),
// several images at a time: the peers' runs are most of the test's time.
using PeerFiles = std::pair<std::optional<Files>, std::optional<Files>>;
std::map<fs::path, PeerFiles> PeerListings(const std::vector<fs::path>& images) {
  std::map<fs::path, PeerFiles> listings;
  std::vector<std::pair<fs::path, std::future<PeerFiles>>> running;
  const auto finish_all = [&] {
    for (auto& [image, listing] : running) listings[image] = listing.get();
    running.clear();
  };
  const std::size_t at_once = std::max(2u, std::thread::hardware_concurrency());
  for (const auto& image : images) {
    const auto extension = image.extension().string();
    if (extension != ".iso" && extension != ".nrg") {
      listings[image] = {};
      continue;
    }
    running.emplace_back(image, std::async(std::launch::async, [image] {
                           return PeerFiles{XorrisoFiles(image), BsdtarFiles(image)};
                         }));
    if (running.size() == at_once) finish_all();
  }
  finish_all();
  return listings;
}

TEST(MkcatPeersTest, EveryPeerImageIsListedAsXorrisoOrBsdtarListsItOrRefused) {
  const auto corpus = SharedCorpus();
  if (!corpus) GTEST_SKIP() << "no shared corpus beside the repository (../shared/corpus)";
  testing::TempDir work;
  // Of pycdlib's, the 1 GiB image of zeros is left out: it holds no more
  // than its name says, and would take that much room here.
  const auto unpacked = testing::Run({"tar", "-xJf", (*corpus / "peers" / "corpus.tar.xz").string(),
                                      "--exclude=udf_very_large.iso", "corpus/images"},
                                     work.path());
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  std::vector<fs::path> images;
  for (const auto& entry : fs::recursive_directory_iterator(work.path() / "corpus" / "images")) {
    const auto extension = entry.path().extension().string();
    if (extension == ".iso" || extension == ".nrg" || extension == ".cue" || extension == ".toc") {
      images.push_back(entry.path());
    }
  }
  const auto peers = PeerListings(images);
  std::size_t listed = 0, refused = 0, like_xorriso = 0, like_bsdtar_only = 0, unread_by_peers = 0;
  for (const auto& image : images) {
    const auto extension = image.extension().string();
    const auto& [xorriso, bsdtar] = peers.at(image);
    const auto name = fs::relative(image, work.path() / "corpus" / "images").string();
    std::unique_ptr<DiscSource> disc;
    try {
      disc = OpenDisc(image);
    } catch (const BuildError& e) {
      ++refused;
      EXPECT_NE(std::string(e.what()), "") << name;
      // Refused: a format the tool does not read, or no file system xorriso finds either.
      if (extension == ".iso") {
        EXPECT_TRUE(!xorriso || xorriso->empty()) << name << " refused: " << e.what();
      }
      continue;
    }
    ++listed;
    Walked walked;
    Walk(disc->Root(), "", walked);
    if (extension != ".iso" && extension != ".nrg") continue;
    const bool as_xorriso = xorriso && walked.files == *xorriso;
    const bool as_bsdtar = bsdtar && walked.files == *bsdtar;
    // Neither reads a Nero image's track (xorriso finds nothing at its
    // start): libcdio's reading of it stands.
    const bool nero_unread = extension == ".nrg" && (!xorriso || xorriso->empty()) && !bsdtar;
    ++(as_xorriso ? like_xorriso : as_bsdtar ? like_bsdtar_only : unread_by_peers);
    EXPECT_TRUE(as_xorriso || as_bsdtar || (!xorriso && !bsdtar) || nero_unread)
        << name << ": xorriso" << (xorriso ? Describe(walked.files, *xorriso) : " failed")
        << "; bsdtar" << (bsdtar ? Describe(walked.files, *bsdtar) : " failed");
    // Only what lies outside the image or is damaged is named; the rest is
    // read whole.
    for (const auto& problem : walked.problems) {
      EXPECT_TRUE(problem.ends_with("past the end of the image") ||
                  problem.ends_with("lies outside the image") ||
                  problem.find("damaged") != std::string::npos)
          << name << ": " << problem;
    }
  }
  std::cout << listed << " images read, " << refused << " refused; of the images read, "
            << like_xorriso << " as xorriso lists them, " << like_bsdtar_only
            << " as bsdtar alone does, " << unread_by_peers << " read by neither\n";
}

// libarchive's test archives of the formats whose descriptions are read:
// each one that 7-Zip reads whole on its own (Debian's p7zip-full, which
// reads all of these formats) is read here too, never called unreadable.
TEST(MkcatPeersTest, EveryPeerArchiveThatSevenZipReadsIsReadHere) {
  const auto corpus = SharedCorpus();
  if (!corpus) GTEST_SKIP() << "no shared corpus beside the repository (../shared/corpus)";
  testing::TempDir work;
  const auto unpacked = testing::Run(
      {"tar", "-xJf", (*corpus / "peers" / "corpus.tar.xz").string(), "corpus/archives"},
      work.path());
  ASSERT_EQ(unpacked.exit_status, 0) << unpacked.err;
  ArchiveDescriptionReader reader("/usr/local/bin:/usr/bin:/bin");
  std::size_t tried = 0;
  for (const auto& entry : fs::directory_iterator(work.path() / "corpus" / "archives")) {
    const auto archive = entry.path();
    const auto name = archive.filename().string();
    if (ArchiveFormatOf(name) == nullptr) continue;
    // Alone in a folder, as the tool reads it: a volume of a set is read
    // without the others.
    testing::TempDir alone;
    fs::copy_file(archive, alone.path() / name);
    if (testing::Run({"7z", "t", "-pnone", "--", name}, alone.path()).exit_status != 0) continue;
    ++tried;
    const UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid()) << name;
    const auto read = reader.Read(fd.get(), name);
    EXPECT_NE(read.outcome, ArchiveDescription::Outcome::kUnreadable)
        << name << ": " << read.reason;
  }
  EXPECT_GT(tried, 0u);
}

}  // namespace
}  // namespace vellum::mkcat

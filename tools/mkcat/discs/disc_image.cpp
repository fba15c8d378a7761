#include "discs/disc_image.hpp"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "text/letter_case.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

constexpr std::uint64_t kSectorBytes = ISO_BLOCKSIZE;             // 2048 bytes of user data
constexpr std::uint64_t kRawSectorBytes = CDIO_CD_FRAMESIZE_RAW;  // 2352
constexpr std::uint32_t kSectorsPerRead = 32;
constexpr std::size_t kMaxCueBytes = 64 * 1024;

// libcdio reports every oddity of a damaged image on stderr itself; the walk
// names what it could not read in its own words instead.
void QuietLog(cdio_log_level_t, const char*) {}

// Where the file system's sectors are: the file holding the data track, and
// whether its sectors are raw (2352 bytes, MODE1: the 2048 bytes of data
// after a 16-byte sync and header) or the data alone.
struct DataTrack {
  fs::path file;
  bool raw = false;
};

bool StartsWithSync(const fs::path& file) {
  static constexpr unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::ifstream in(file, std::ios::binary);
  unsigned char head[16] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return in.gcount() == sizeof head && std::memcmp(head, kSync, sizeof kSync) == 0;
}

std::string Upper(std::string text) { return text::UpperCase(text); }

// The file a cue sheet's FILE line names, beside the cue sheet; where no
// file has that exact name, one that differs only in letter case (cue
// sheets written on DOS and Windows), also of a name written with the
// folders it had there ("D:\\IMAGES\\DISC.BIN").
fs::path CueDataFile(const fs::path& cue, const std::string& name) {
  const auto folder = cue.parent_path().empty() ? fs::path(".") : cue.parent_path();
  const fs::path written(name);
  if (written.is_absolute() || fs::exists(folder / written)) return folder / written;
  const auto base = name.substr(name.find_last_of("\\/:") + 1);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == Upper(base)) return entry.path();
  }
  return folder / written;
}

// The first data track of a cue sheet: its FILE, TRACK and INDEX 01 lines.
// Only a MODE1 track at the start of its file is read.
DataTrack CueDataTrack(const fs::path& cue) {
  std::ifstream in(cue, std::ios::binary);
  if (!in) throw BuildError("cannot open " + cue.string() + ": " + std::strerror(errno));
  std::string text(kMaxCueBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::istringstream lines(text);
  std::string file_name;
  std::optional<DataTrack> track;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    keyword = Upper(keyword);
    if (keyword == "FILE") {
      if (track) break;  // the data track's file has ended
      std::string rest;
      std::getline(words >> std::ws, rest);
      // "name with blanks" TYPE, or name TYPE
      file_name = rest.starts_with('"') ? rest.substr(1, rest.find('"', 1) - 1)
                                        : rest.substr(0, rest.find(' '));
    } else if (keyword == "TRACK" && !track) {
      std::string number, mode;
      words >> number >> mode;
      mode = Upper(mode);
      if (mode == "MODE1/2048" || mode == "MODE1/2352") {
        track = DataTrack{CueDataFile(cue, file_name), mode == "MODE1/2352"};
      } else if (mode != "AUDIO") {
        throw BuildError(cue.string() + ": a " + mode + " track cannot be read (MODE1/2048 and " +
                         "MODE1/2352 can)");
      }
    } else if (keyword == "INDEX" && track) {
      std::string number, where;
      words >> number >> where;
      if (number == "01" && where != "00:00:00") {
        throw BuildError(cue.string() +
                         ": the first data track does not begin at the start of its file");
      }
      if (number == "01") return *track;
    }
  }
  if (!track) throw BuildError(cue.string() + ": no data track (MODE1/2048 or MODE1/2352)");
  return *track;
}

DataTrack FindDataTrack(const fs::path& image) {
  if (Upper(image.extension().string()) == ".CUE") return CueDataTrack(image);
  return {image, StartsWithSync(image)};
}

// A libcdio file list, freed on every way out.
struct FileList {
  explicit FileList(CdioList_t* read) : list(read) {}
  ~FileList() {
    if (list != nullptr) iso9660_filelist_free(list);
  }
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  CdioList_t* list;
};

// The file system of one image: directories by their path in it, and
// sectors of 2048 bytes of data by number.
class ImageReader {
 public:
  virtual ~ImageReader() = default;
  virtual CdioList_t* ReadDir(const std::string& path) = 0;
  virtual bool ReadSectors(void* buffer, lsn_t first, std::uint32_t count) = 0;
  std::uint64_t sectors = 0;  // how many the image holds
  bool rock_ridge = false;
};

bool HasRockRidge(ImageReader& reader) {
  FileList root(reader.ReadDir("/"));
  if (root.list == nullptr) return false;
  CdioListNode_t* node;
  _CDIO_LIST_FOREACH(node, root.list) {
    const auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    if (stat->rr.b3_rock == yep) return true;
  }
  return false;
}

constexpr iso_extension_mask_t kJoliet =
    ISO_EXTENSION_JOLIET_LEVEL1 | ISO_EXTENSION_JOLIET_LEVEL2 | ISO_EXTENSION_JOLIET_LEVEL3;

std::uint64_t FileBytes(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// An image of 2048-byte sectors (an .iso file).
class IsoReader : public ImageReader {
 public:
  explicit IsoReader(const fs::path& file) {
    iso_ = iso9660_open_ext(file.c_str(), ISO_EXTENSION_ROCK_RIDGE);
    if (iso_ == nullptr) throw BuildError(file.string() + ": no ISO 9660 file system in it");
    rock_ridge = HasRockRidge(*this);
    if (!rock_ridge) {
      iso9660_close(iso_);
      iso_ = iso9660_open_ext(file.c_str(), kJoliet);
      if (iso_ == nullptr) throw BuildError(file.string() + ": no ISO 9660 file system in it");
    }
    sectors = FileBytes(file) / kSectorBytes;
  }
  ~IsoReader() override { iso9660_close(iso_); }
  IsoReader(const IsoReader&) = delete;
  IsoReader& operator=(const IsoReader&) = delete;

  CdioList_t* ReadDir(const std::string& path) override {
    return iso9660_ifs_readdir(iso_, path.c_str());
  }
  bool ReadSectors(void* buffer, lsn_t first, std::uint32_t count) override {
    return iso9660_iso_seek_read(iso_, buffer, first, count) ==
           static_cast<long>(count * kSectorBytes);
  }

 private:
  iso9660_t* iso_ = nullptr;
};

// A raw image of 2352-byte sectors, read in place through libcdio's BIN/CUE
// driver. That driver takes a cue sheet named as the BIN is, so a sheet of
// one data track is written for it into a private folder beside a link to
// the data; both are gone once the driver has the data file open.
class RawReader : public ImageReader {
 public:
  explicit RawReader(const fs::path& file) {
    cd_ = OpenThroughCueSheet(fs::absolute(file));
    if (cd_ == nullptr || !iso9660_fs_read_superblock(cd_, 0)) {
      Close();
      throw BuildError(file.string() + ": no ISO 9660 file system in its first data track");
    }
    rock_ridge = HasRockRidge(*this);
    if (!rock_ridge) iso9660_fs_read_superblock(cd_, kJoliet);
    sectors = FileBytes(file) / kRawSectorBytes;
  }
  ~RawReader() override { Close(); }
  RawReader(const RawReader&) = delete;
  RawReader& operator=(const RawReader&) = delete;

  CdioList_t* ReadDir(const std::string& path) override {
    return iso9660_fs_readdir(cd_, path.c_str());
  }
  bool ReadSectors(void* buffer, lsn_t first, std::uint32_t count) override {
    return cdio_read_data_sectors(cd_, buffer, first, ISO_BLOCKSIZE, count) == DRIVER_OP_SUCCESS;
  }

 private:
  void Close() {
    if (cd_ != nullptr) cdio_destroy(cd_);
    cd_ = nullptr;
  }

  static CdIo_t* OpenThroughCueSheet(const fs::path& data) {
    const auto temp = fs::temp_directory_path() / "vellum-mkcat-XXXXXX";
    std::string folder = temp.string();
    if (::mkdtemp(folder.data()) == nullptr) {
      throw BuildError("cannot make a folder under " + temp.parent_path().string() + ": " +
                       std::strerror(errno));
    }
    const auto cue = fs::path(folder) / "disc.cue";
    const auto link = fs::path(folder) / "disc.bin";
    CdIo_t* cd = nullptr;
    std::error_code ec;
    fs::create_symlink(data, link, ec);
    if (!ec) {
      std::ofstream(cue) << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n"
                            "    INDEX 01 00:00:00\n";
      cd = cdio_open_cue(cue.c_str());
      // The driver opens its data file at the first read.
      char sector[ISO_BLOCKSIZE];
      if (cd != nullptr) cdio_read_data_sectors(cd, sector, ISO_PVD_SECTOR, ISO_BLOCKSIZE, 1);
    }
    fs::remove_all(folder, ec);
    return cd;
  }

  CdIo_t* cd_ = nullptr;
};

// "A.TXT;1" and "README.;1" as A.TXT and README: the first version of a
// name is the name. Other versions keep theirs, so that the highest of
// several is found.
std::string WithoutFirstVersion(std::string name) {
  if (name.size() > 2 && name.ends_with(";1")) {
    name.resize(name.size() - 2);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
  }
  return name;
}

EntryKind KindOf(const iso9660_stat_t& stat) {
  if (stat.type == iso9660_stat_s::_STAT_DIR) return EntryKind::kFolder;
  if (stat.rr.b3_rock != yep || stat.rr.st_mode == 0) return EntryKind::kFile;
  const auto mode = static_cast<mode_t>(stat.rr.st_mode);
  if (S_ISLNK(mode)) return EntryKind::kSymbolicLink;
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

std::uint64_t SectorsOf(std::uint64_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

class ImageFolder : public DiscFolder {
 public:
  ImageFolder(ImageReader& reader, std::string path, std::string shown)
      : reader_(reader), path_(std::move(path)), shown_(std::move(shown)) {}

  std::vector<DiscEntry> Entries() override {
    FileList list(reader_.ReadDir(path_));
    if (list.list == nullptr) throw UnreadableFolder(shown_, "its directory cannot be read");
    std::vector<DiscEntry> entries;
    files_.clear();
    folders_.clear();
    listed_ = true;
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH(node, list.list) {
      auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
      const std::string raw = stat->filename;
      if (raw == "." || raw == ".." || raw.empty()) continue;
      DiscEntry entry;
      entry.name = reader_.rock_ridge ? raw : WithoutFirstVersion(raw);
      entry.kind = KindOf(*stat);
      entry.size_bytes = stat->size;
      entry.modified = std::mktime(&stat->tm);
      const auto lsn = static_cast<std::uint64_t>(stat->lsn);
      if (entry.kind == EntryKind::kFolder) {
        folders_[entry.name] = raw;
      } else if (entry.kind == EntryKind::kFile) {
        if (lsn + SectorsOf(stat->size) > reader_.sectors) {
          entry.damage = "its data lies past the end of the image";
        }
        files_[entry.name] = {stat->lsn, stat->size};
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  std::unique_ptr<DiscFolder> OpenFolder(const std::string& name) override {
    if (!listed_) Entries();
    const auto found = folders_.find(name);
    if (found == folders_.end()) throw UnreadableFolder(shown_ + "/" + name, kFolderChanged);
    return std::make_unique<ImageFolder>(reader_, path_ + found->second + "/", shown_ + "/" + name);
  }

  UniqueFd OpenFile(const std::string& name) override {
    if (!listed_) Entries();
    const auto shown = shown_ + "/" + name;
    const auto found = files_.find(name);
    if (found == files_.end()) throw UnreadableFile(shown, "cannot open", ENOENT);
    const auto [lsn, size] = found->second;
    if (size > kMaxImageFileBytes) {
      throw UnreadableFile(shown, "cannot read", "too large to read from an image");
    }
    UniqueFd fd(::memfd_create("disc-file", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid()) throw UnreadableFile(shown, "cannot read", errno);
    std::vector<char> buffer(kSectorsPerRead * kSectorBytes);
    for (std::uint64_t done = 0; done < size;) {
      const auto sectors = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kSectorsPerRead, SectorsOf(size - done)));
      if (!reader_.ReadSectors(buffer.data(), static_cast<lsn_t>(lsn + done / kSectorBytes),
                               sectors)) {
        throw UnreadableFile(shown, "cannot read", "the image cannot be read there");
      }
      const auto bytes = std::min<std::uint64_t>(size - done, sectors * kSectorBytes);
      if (::write(fd.get(), buffer.data(), bytes) != static_cast<ssize_t>(bytes)) {
        throw UnreadableFile(shown, "cannot read", errno);
      }
      done += bytes;
    }
    // Sealed, the copy is as read-only as the disc.
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ::lseek(fd.get(), 0, SEEK_SET);
    return fd;
  }

 private:
  struct Extent {
    lsn_t lsn;
    std::uint64_t size;
  };
  ImageReader& reader_;
  std::string path_;  // in the image, from "/", with a "/" at the end
  std::string shown_;
  std::unordered_map<std::string, Extent> files_;
  std::unordered_map<std::string, std::string> folders_;  // name shown: name in the image
  bool listed_ = false;
};

class ImageSource : public DiscSource {
 public:
  ImageSource(std::unique_ptr<ImageReader> reader, const fs::path& image)
      : reader_(std::move(reader)), root_(*reader_, "/", image.string()) {}
  DiscFolder& Root() override { return root_; }

 private:
  std::unique_ptr<ImageReader> reader_;
  ImageFolder root_;
};

}  // namespace

fs::path ImageDataFile(const fs::path& image) { return FindDataTrack(image).file; }

std::unique_ptr<DiscSource> OpenDiscImage(const fs::path& image) {
  cdio_log_set_handler(QuietLog);
  const auto track = FindDataTrack(image);
  if (::access(track.file.c_str(), R_OK) != 0) {
    throw BuildError("cannot open " + track.file.string() + ": " + std::strerror(errno));
  }
  std::unique_ptr<ImageReader> reader;
  if (track.raw) {
    reader = std::make_unique<RawReader>(track.file);
  } else {
    reader = std::make_unique<IsoReader>(track.file);
  }
  return std::make_unique<ImageSource>(std::move(reader), image);
}

}  // namespace vellum::mkcat

#include "images/disc_image.hpp"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "images/iso9660.hpp"
#include "text/letter_case.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

using iso9660::kSectorBytes;
constexpr std::uint64_t kRawSectorBytes = 2352;
constexpr std::uint32_t kSectorsPerRead = 32;
constexpr std::size_t kMaxCueBytes = 64 * 1024;
// Deeper than any disc's tree; a damaged image may chain folders without end.
constexpr std::size_t kMaxFolderDepth = 1000;

std::string Upper(std::string text) { return text::UpperCase(text); }

std::string Extension(const fs::path& path) { return Upper(path.extension().string()); }

// libcdio reports every oddity of a damaged image on stderr itself; the walk
// names what it could not read in its own words instead.
void QuietLog(cdio_log_level_t, const char*) {}

// The image's data file, opened as a regular file only: a FIFO or a device
// named by a cue sheet would block the open, or the reads, for ever.
UniqueFd OpenDataFile(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) throw BuildError("cannot open " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    throw BuildError("cannot read " + file.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) throw BuildError(file.string() + ": not a regular file");
  ::fcntl(fd.get(), F_SETFL, 0);
  return fd;
}

// Where the file system's sectors are: the file holding the data track, and
// whether its sectors are raw (2352 bytes: sync, header, then the 2048 bytes
// of data) or the data alone.
struct DataTrack {
  fs::path file;
  bool raw = false;
};

bool StartsWithSync(int fd) {
  static constexpr unsigned char kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  unsigned char head[16] = {};
  return ::pread(fd, head, sizeof head, 0) == sizeof head &&
         std::memcmp(head, kSync, sizeof kSync) == 0;
}

// The file a cue sheet's FILE line names, looked for beside the cue sheet
// by its base name only ("D:\\IMAGES\\DISC.BIN" as DISC.BIN, as the sheet
// was written on another machine): the exact name first, else one that
// differs only in letter case. A sheet cannot name a file elsewhere.
fs::path CueDataFile(const fs::path& cue, const std::string& name) {
  const auto folder = cue.parent_path().empty() ? fs::path(".") : cue.parent_path();
  const auto base = name.substr(name.find_last_of("\\/:") + 1);
  if (base.empty() || base == "." || base == "..") {
    throw BuildError(cue.string() + ": its FILE \"" + name + "\" names no file");
  }
  if (fs::exists(fs::symlink_status(folder / base))) return folder / base;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Upper(entry.path().filename().string()) == Upper(base)) return entry.path();
  }
  return folder / base;
}

std::string ReadCueSheet(const fs::path& cue) {
  const auto fd = OpenDataFile(cue);
  std::string text(kMaxCueBytes, '\0');
  const auto n = ::read(fd.get(), text.data(), text.size());
  if (n < 0) throw BuildError("cannot read " + cue.string() + ": " + std::strerror(errno));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// The first data track of a cue sheet: its FILE, TRACK and INDEX 01 lines.
// Only a MODE1 track at the start of its file is read.
DataTrack CueDataTrack(const fs::path& cue) {
  std::istringstream lines(ReadCueSheet(cue));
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

// The first data track of a cdrdao .toc sheet: its TRACK line (MODE1 and
// MODE2_FORM1 of 2048 bytes a sector in the file, MODE1_RAW and MODE2_RAW of
// 2352) and the FILE or DATAFILE that holds it, from its start, beside the
// sheet as a cue sheet's is. Audio tracks before it are passed over.
DataTrack TocDataTrack(const fs::path& toc) {
  std::istringstream lines(ReadCueSheet(toc));
  std::optional<bool> raw;  // in a data track: whether its sectors are raw
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find("//"));
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "TRACK") {
      if (raw) break;  // the data track ended without a file
      std::string mode;
      words >> mode;
      if (mode == "MODE1" || mode == "MODE2_FORM1") {
        raw = false;
      } else if (mode == "MODE1_RAW" || mode == "MODE2_RAW") {
        raw = true;
      } else if (mode != "AUDIO") {
        throw BuildError(toc.string() + ": a " + mode + " track of a cdrdao .toc sheet cannot " +
                         "be read (MODE1, MODE1_RAW, MODE2_FORM1 and MODE2_RAW can)");
      }
    } else if (raw && (keyword == "FILE" || keyword == "DATAFILE")) {
      std::string rest;
      std::getline(words >> std::ws, rest);
      if (!rest.starts_with('"')) break;
      const auto end = rest.find('"', 1);
      const auto name = rest.substr(1, end - 1);
      std::istringstream after(end == std::string::npos ? "" : rest.substr(end + 1));
      std::string start;
      after >> start;
      if (!start.empty() && start != "0" && start != "#0" && start != "00:00:00" &&
          start != "0:0:0") {
        throw BuildError(toc.string() +
                         ": the first data track does not begin at the start of its file");
      }
      return {CueDataFile(toc, name), *raw};
    }
  }
  throw BuildError(toc.string() + ": no data track in a file (a cdrdao .toc sheet's MODE1, " +
                   "MODE1_RAW, MODE2_FORM1 or MODE2_RAW track)");
}

// The sectors of 2048 bytes of data that the file system is made of.
class Sectors {
 public:
  virtual ~Sectors() = default;
  virtual bool Read(std::uint32_t first, std::uint32_t count, char* out) = 0;
  std::uint64_t count = 0;  // how many the image holds
};

// An .iso of 2048-byte sectors or a BIN of raw 2352-byte ones, whose data
// stands after the 16 bytes of sync and header (MODE1) or 24 (MODE2 form 1,
// which the mode byte of each sector's header says).
class FileSectors : public Sectors {
 public:
  FileSectors(UniqueFd fd, bool raw) : fd_(std::move(fd)), raw_(raw) {
    struct stat st {};
    const auto bytes = ::fstat(fd_.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    count = bytes / (raw_ ? kRawSectorBytes : kSectorBytes);
  }

  bool Read(std::uint32_t first, std::uint32_t n, char* out) override {
    if (first + static_cast<std::uint64_t>(n) > count) return false;
    if (!raw_) return ReadFully(out, std::uint64_t{n} * kSectorBytes, first * kSectorBytes);
    raw_buffer_.resize(kRawSectorBytes);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!ReadFully(raw_buffer_.data(), kRawSectorBytes, (first + i) * kRawSectorBytes)) {
        return false;
      }
      const std::size_t data = raw_buffer_[15] == 2 ? 24 : 16;
      std::memcpy(out + std::size_t{i} * kSectorBytes, raw_buffer_.data() + data, kSectorBytes);
    }
    return true;
  }

 private:
  bool ReadFully(char* out, std::uint64_t bytes, std::uint64_t offset) {
    for (std::uint64_t done = 0; done < bytes;) {
      const auto n =
          ::pread(fd_.get(), out + done, bytes - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  UniqueFd fd_;
  bool raw_;
  std::vector<char> raw_buffer_;
};

// A Nero image, read as libcdio reads it.
class NeroSectors : public Sectors {
 public:
  explicit NeroSectors(const fs::path& file) {
    cd_ = cdio_open_nrg(file.c_str());
    if (cd_ == nullptr)
      throw BuildError(file.string() + ": not a Nero (.nrg) image that can be read");
    const auto last = cdio_get_disc_last_lsn(cd_);
    count = last > 0 ? static_cast<std::uint64_t>(last) : 0;
  }
  ~NeroSectors() override { cdio_destroy(cd_); }
  NeroSectors(const NeroSectors&) = delete;
  NeroSectors& operator=(const NeroSectors&) = delete;

  bool Read(std::uint32_t first, std::uint32_t n, char* out) override {
    if (first + static_cast<std::uint64_t>(n) > count) return false;
    return cdio_read_data_sectors(cd_, out, static_cast<lsn_t>(first), kSectorBytes, n) ==
           DRIVER_OP_SUCCESS;
  }

 private:
  CdIo_t* cd_ = nullptr;
};

// The bytes of a file of the image, read through its extents where they
// lie; nothing is copied until a program needs a descriptor of its own.
class ExtentReader : public FileReader {
 public:
  ExtentReader(Sectors& sectors, std::vector<iso9660::Extent> extents, std::string shown)
      : sectors_(sectors), extents_(std::move(extents)), shown_(std::move(shown)) {
    for (const auto& extent : extents_) size_ += extent.bytes;
  }
  std::uint64_t Size() const override { return size_; }

  ssize_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    std::uint64_t start = 0;  // of the extent in the file
    for (const auto& extent : extents_) {
      while (done < count && offset + done < start + extent.bytes) {
        const auto within = offset + done - start;
        const auto sector = extent.sector + within / kSectorBytes;
        if (!Load(sector)) {
          errno = EIO;
          return -1;
        }
        const auto skip = within % kSectorBytes;
        const auto from = (sector - loaded_first_) * kSectorBytes + skip;
        const auto take = std::min<std::uint64_t>(
            {count - done, loaded_count_ * kSectorBytes - from, extent.bytes - within});
        std::memcpy(out + done, cache_.data() + from, take);
        done += take;
      }
      start += extent.bytes;
      if (done == count) break;
    }
    return static_cast<ssize_t>(done);
  }

  UniqueFd Descriptor() override { return CopyToMemory(*this, shown_); }

  // A description list read straight from the image: the same as read from
  // the descriptor CopyToMemory makes, without a memfd for every folder.
  static ListText ReadList(FileReader& reader, const std::string& shown) {
    const auto size = CheckedSize(reader, shown);
    if (size > kMaxListBytes) return {{}, true};
    ListText list;
    list.bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < list.bytes.size();) {
      const auto got = reader.ReadAt(list.bytes.data() + done, list.bytes.size() - done, done);
      if (got <= 0) throw UnreadableFile(shown, "cannot read", kUnreadableThere);
      done += static_cast<std::size_t>(got);
    }
    return list;
  }

  // The whole file in a sealed memfd, as read-only as the disc.
  static UniqueFd CopyToMemory(FileReader& reader, const std::string& shown) {
    const auto size = CheckedSize(reader, shown);
    UniqueFd fd(::memfd_create("disc-file", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.valid()) throw UnreadableFile(shown, "cannot read", errno);
    std::vector<char> buffer(kSectorsPerRead * kSectorBytes);
    for (std::uint64_t done = 0; done < size;) {
      const auto want =
          static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
      const auto got = reader.ReadAt(buffer.data(), want, done);
      if (got <= 0) throw UnreadableFile(shown, "cannot read", kUnreadableThere);
      if (::write(fd.get(), buffer.data(), static_cast<std::size_t>(got)) != got) {
        throw UnreadableFile(shown, "cannot read", errno);
      }
      done += static_cast<std::uint64_t>(got);
    }
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ::lseek(fd.get(), 0, SEEK_SET);
    return fd;
  }

 private:
  static constexpr const char* kUnreadableThere = "the image cannot be read there";

  static std::uint64_t CheckedSize(const FileReader& reader, const std::string& shown) {
    const auto size = reader.Size();
    if (size > kMaxImageFileBytes) {
      throw UnreadableFile(shown, "cannot read", "too large to read from an image");
    }
    return size;
  }

  // Puts `sector` in the cache, with the sectors after it of a run read at once.
  bool Load(std::uint64_t sector) {
    if (loaded_count_ > 0 && sector >= loaded_first_ && sector < loaded_first_ + loaded_count_) {
      return true;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        kSectorsPerRead, sectors_.count > sector ? sectors_.count - sector : 0));
    cache_.resize(std::size_t{kSectorsPerRead} * kSectorBytes);
    loaded_count_ = 0;
    if (n == 0 || !sectors_.Read(static_cast<std::uint32_t>(sector), n, cache_.data()))
      return false;
    loaded_first_ = sector;
    loaded_count_ = n;
    return true;
  }

  Sectors& sectors_;
  std::vector<iso9660::Extent> extents_;
  std::string shown_;
  std::uint64_t size_ = 0;
  std::vector<char> cache_;
  std::uint64_t loaded_first_ = 0;
  std::uint64_t loaded_count_ = 0;
};

// A zisofs file (mkisofs -z, xorriso --zisofs): a header, a table of where
// each block's zlib stream starts, and the blocks; its bytes are those the
// blocks unpack to, a block of no bytes being one of zeros.
class ZisofsReader : public FileReader {
 public:
  ZisofsReader(std::unique_ptr<FileReader> packed, iso9660::Zisofs zf, std::string shown)
      : packed_(std::move(packed)), zf_(zf), shown_(std::move(shown)) {}
  std::uint64_t Size() const override { return zf_.real_size; }

  ssize_t ReadAt(void* buffer, std::size_t count, std::uint64_t offset) override {
    if (zf_.block_log2 < 15 || zf_.block_log2 > 17) return Fail();
    const std::uint64_t block_bytes = std::uint64_t{1} << zf_.block_log2;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count && offset + done < zf_.real_size) {
      const auto block = (offset + done) / block_bytes;
      if (!LoadBlock(block, block_bytes)) return Fail();
      const auto within = (offset + done) % block_bytes;
      if (within >= block_.size()) break;
      const auto take = std::min<std::uint64_t>(count - done, block_.size() - within);
      std::memcpy(out + done, block_.data() + within, take);
      done += take;
    }
    return static_cast<ssize_t>(done);
  }

  UniqueFd Descriptor() override { return ExtentReader::CopyToMemory(*this, shown_); }

 private:
  static ssize_t Fail() {
    errno = EIO;
    return -1;
  }

  bool Pointer(std::uint64_t block, std::uint32_t& at) {
    unsigned char bytes[4];
    const auto where = std::uint64_t{zf_.header_words} * 4 + block * 4;
    if (packed_->ReadAt(bytes, 4, where) != 4) return false;
    at = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
  }

  bool LoadBlock(std::uint64_t block, std::uint64_t block_bytes) {
    if (loaded_ && block == block_number_) return true;
    std::uint32_t begin = 0, end = 0;
    if (!Pointer(block, begin) || !Pointer(block + 1, end) || end < begin ||
        end - begin > 2 * block_bytes) {
      return false;
    }
    const auto last = zf_.real_size - block * block_bytes;
    block_.assign(static_cast<std::size_t>(std::min(block_bytes, last)), '\0');
    if (end > begin) {
      std::vector<char> packed(end - begin);
      if (packed_->ReadAt(packed.data(), packed.size(), begin) !=
          static_cast<ssize_t>(packed.size())) {
        return false;
      }
      auto unpacked = static_cast<uLongf>(block_.size());
      if (::uncompress(reinterpret_cast<Bytef*>(block_.data()), &unpacked,
                       reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())) != Z_OK) {
        return false;
      }
    }
    loaded_ = true;
    block_number_ = block;
    return true;
  }

  std::unique_ptr<FileReader> packed_;
  iso9660::Zisofs zf_;
  std::string shown_;
  std::vector<char> block_;
  std::uint64_t block_number_ = 0;
  bool loaded_ = false;
};

struct Image {
  std::unique_ptr<Sectors> sectors;
  iso9660::Volume volume;
  iso9660::SectorReader read;
};

EntryKind KindOf(iso9660::RecordKind kind) {
  switch (kind) {
    case iso9660::RecordKind::kFile:
      return EntryKind::kFile;
    case iso9660::RecordKind::kFolder:
      return EntryKind::kFolder;
    case iso9660::RecordKind::kSymbolicLink:
      return EntryKind::kSymbolicLink;
    case iso9660::RecordKind::kOther:
      break;
  }
  return EntryKind::kOther;
}

bool LiesPastEnd(const iso9660::Record& record, std::uint64_t sectors) {
  for (const auto& extent : record.extents) {
    if (extent.sector + (extent.bytes + kSectorBytes - 1) / kSectorBytes > sectors) return true;
  }
  return false;
}

// A name as a folder's entry: a "/" (which no name on Linux holds) stands
// as "_", so no name reads as a path.
std::string EntryName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

class ImageFolder : public DiscFolder {
 public:
  // `above`: the directories from the root down to this one, by where they
  // start, so that a directory that leads back into one of them is seen.
  ImageFolder(Image& image, iso9660::Extent directory, std::string shown,
              std::vector<std::uint32_t> above)
      : image_(image), directory_(directory), shown_(std::move(shown)), above_(std::move(above)) {
    above_.push_back(directory_.sector);
  }

  std::vector<DiscEntry> Entries() override {
    auto records = iso9660::ReadDirectory(image_.read, image_.volume, directory_);
    if (!records) {
      throw UnreadableFolder(shown_, "its directory lies outside the image", kInImage);
    }
    std::vector<DiscEntry> entries;
    entries.reserve(records->size());
    files_.clear();
    folders_.clear();
    files_.reserve(records->size());
    listed_ = true;
    std::size_t number = 0;
    for (auto& record : *records) {
      ++number;
      DiscEntry entry;
      entry.name = record.name.empty() ? "(entry " + std::to_string(number) + " of its folder)"
                                       : EntryName(record.name);
      entry.kind = KindOf(record.kind);
      entry.size_bytes = record.size_bytes;
      entry.modified = record.modified;
      entry.versioned_name = false;
      entry.damage = record.damage;
      if (entry.damage.empty() && (files_.contains(entry.name) || folders_.contains(entry.name))) {
        entry.damage = "another entry of its folder has the same name";
      }
      if (!entry.damage.empty()) {
        entry.kind = EntryKind::kFile;  // listed nowhere, named as damaged
      } else if (entry.kind == EntryKind::kFolder) {
        if (IsEmptyRelocationFolder(entry.name, record)) continue;
        folders_[entry.name] = record.extents.front();
      } else if (entry.kind == EntryKind::kFile) {
        if (record.zisofs && !ZisofsHeaderAgrees(record)) {
          record.zisofs.reset();  // then its bytes are what it holds
          record.size_bytes = 0;
          for (const auto& extent : record.extents) record.size_bytes += extent.bytes;
          entry.size_bytes = record.size_bytes;
        }
        if (LiesPastEnd(record, image_.sectors->count)) {
          entry.damage = "its data lies past the end of the image";
        }
        files_[entry.name] = std::move(record);
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  std::unique_ptr<DiscFolder> OpenFolder(const std::string& name) override {
    if (!listed_) Entries();
    const auto shown = shown_ + "/" + name;
    const auto found = folders_.find(name);
    if (found == folders_.end()) throw UnreadableFolder(shown, kFolderChanged, kInImage);
    if (std::find(above_.begin(), above_.end(), found->second.sector) != above_.end()) {
      throw UnreadableFolder(shown, "its directory loops back to a folder above it", kInImage);
    }
    if (above_.size() >= kMaxFolderDepth) {
      throw UnreadableFolder(
          shown, "folders nested deeper than " + std::to_string(kMaxFolderDepth) + " levels",
          kInImage);
    }
    return std::make_unique<ImageFolder>(image_, found->second, shown, above_);
  }

  UniqueFd OpenFile(const std::string& name) override { return OpenReader(name)->Descriptor(); }

  ListText ReadList(const std::string& name) override {
    return ExtentReader::ReadList(*OpenReader(name), shown_ + "/" + name);
  }

  std::unique_ptr<FileReader> OpenReader(const std::string& name) override {
    if (!listed_) Entries();
    const auto shown = shown_ + "/" + name;
    const auto found = files_.find(name);
    if (found == files_.end()) throw UnreadableFile(shown, "cannot open", ENOENT);
    auto reader = std::make_unique<ExtentReader>(*image_.sectors, found->second.extents, shown);
    if (!found->second.zisofs) return reader;
    return std::make_unique<ZisofsReader>(std::move(reader), *found->second.zisofs, shown);
  }

 private:
  // Whether a file that Rock Ridge calls zisofs starts with zisofs's own
  // header, saying the same size and block size: a ZF entry alone does not
  // make a file's size.
  bool ZisofsHeaderAgrees(const iso9660::Record& record) {
    static constexpr unsigned char kMagic[8] = {0x37, 0xE4, 0x53, 0x96, 0xC9, 0xDB, 0xD6, 0x07};
    unsigned char head[16] = {};
    ExtentReader reader(*image_.sectors, record.extents, shown_);
    if (reader.ReadAt(head, sizeof head, 0) != sizeof head) return false;
    const auto size =
        head[8] | head[9] << 8 | head[10] << 16 | static_cast<std::uint32_t>(head[11]) << 24;
    if (std::memcmp(head, kMagic, sizeof kMagic) != 0 || size != record.zisofs->real_size ||
        head[12] != record.zisofs->header_words || head[13] != record.zisofs->block_log2 ||
        head[13] < 15 || head[13] > 17) {
      return false;
    }
    // Its table of blocks lies inside it.
    const auto blocks = (std::uint64_t{size} + (1u << head[13]) - 1) >> head[13];
    return std::uint64_t{head[12]} * 4 + (blocks + 1) * 4 <= reader.Size();
  }

  // The folder where Rock Ridge puts the folders it relocates (rr_moved),
  // left without entries once they are back where they belong.
  bool IsEmptyRelocationFolder(const std::string& name, const iso9660::Record& record) {
    if (image_.volume.names != iso9660::Names::kRockRidge || above_.size() != 1) return false;
    const auto upper = Upper(name);
    if (upper != "RR_MOVED" && upper != ".RR_MOVED") return false;
    const auto inside = iso9660::ReadDirectory(image_.read, image_.volume, record.extents.front());
    return inside && inside->empty();
  }

  Image& image_;
  iso9660::Extent directory_;
  std::string shown_;
  std::vector<std::uint32_t> above_;
  std::unordered_map<std::string, iso9660::Record> files_;
  std::unordered_map<std::string, iso9660::Extent> folders_;
  bool listed_ = false;
};

class ImageSource : public DiscSource {
 public:
  ImageSource(std::unique_ptr<Image> image, const fs::path& shown)
      : image_(std::move(image)), root_(*image_, image_->volume.root, shown.string(), {}) {}
  DiscFolder& Root() override { return root_; }

 private:
  std::unique_ptr<Image> image_;
  ImageFolder root_;
};

// The data file of an image that is that file itself.
DataTrack WholeFile(const fs::path& image) { return {image, false}; }

struct ImageKind;
std::unique_ptr<Sectors> FileSectorsOf(const fs::path& image, const ImageKind& kind);
std::unique_ptr<Sectors> NeroSectorsOf(const fs::path& image, const ImageKind& kind);

// The kinds of image, one row each: its file name's ending (any other ending
// is a plain image, .iso or a raw .bin), where its data track is and whether
// a sheet says its sectors' size, how its sectors are read, and whether it
// names tracks (then "its first data track" is what holds no file system).
struct ImageKind {
  std::string_view extension;
  DataTrack (*data_track)(const fs::path&);
  bool sheet;
  std::unique_ptr<Sectors> (*sectors)(const fs::path&, const ImageKind&);
  bool has_tracks;
};
constexpr ImageKind kPlainImage{"", WholeFile, false, FileSectorsOf, false};
constexpr ImageKind kImageKinds[] = {
    {".CUE", CueDataTrack, true, FileSectorsOf, true},
    {".TOC", TocDataTrack, true, FileSectorsOf, true},
    {".NRG", WholeFile, false, NeroSectorsOf, true},
};

const ImageKind& KindOf(const fs::path& image) {
  const auto extension = Extension(image);
  for (const auto& kind : kImageKinds) {
    if (kind.extension == extension) return kind;
  }
  return kPlainImage;
}

std::unique_ptr<Sectors> FileSectorsOf(const fs::path& image, const ImageKind& kind) {
  const DataTrack track = kind.data_track(image);
  auto fd = OpenDataFile(track.file);
  const bool raw = kind.sheet ? track.raw : StartsWithSync(fd.get());
  return std::make_unique<FileSectors>(std::move(fd), raw);
}

std::unique_ptr<Sectors> NeroSectorsOf(const fs::path& image, const ImageKind&) {
  OpenDataFile(image);  // a regular file, or refused before libcdio opens it
  return std::make_unique<NeroSectors>(image);
}

std::unique_ptr<Sectors> OpenSectors(const fs::path& image) {
  const auto& kind = KindOf(image);
  return kind.sectors(image, kind);
}

}  // namespace

fs::path ImageDataFile(const fs::path& image) { return KindOf(image).data_track(image).file; }

std::unique_ptr<DiscSource> OpenDiscImage(const fs::path& image) {
  cdio_log_set_handler(QuietLog);
  auto opened = std::make_unique<Image>();
  opened->sectors = OpenSectors(image);
  auto* sectors = opened->sectors.get();
  opened->read = [sectors](std::uint32_t first, std::uint32_t count, char* out) {
    return sectors->Read(first, count, out);
  };
  const auto volume = iso9660::ReadVolume(opened->read);
  if (!volume) {
    throw BuildError(image.string() + (KindOf(image).has_tracks
                                           ? ": no ISO 9660 file system in its first data track"
                                           : ": no ISO 9660 file system in it"));
  }
  opened->volume = *volume;
  return std::make_unique<ImageSource>(std::move(opened), image);
}

std::unique_ptr<DiscSource> OpenDisc(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return OpenDiscImage(path);
  return OpenTree(path);
}

}  // namespace vellum::mkcat

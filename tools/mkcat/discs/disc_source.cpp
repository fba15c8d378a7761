#include "discs/disc_source.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::kSymbolicLink;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISREG(mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

// A folder's entries, read with readdir on a descriptor of its own (a
// duplicate would share the folder's read position); closed on every way out.
class DirStream {
 public:
  DirStream(int folder_fd, const std::string& shown) : shown_(shown) {
    const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      throw UnreadableFolder(shown, error);
    }
  }
  ~DirStream() { ::closedir(dir_); }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  int fd() const { return ::dirfd(dir_); }
  // The next entry, or nullptr at the end.
  const dirent* Next() {
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (entry == nullptr && errno != 0) throw UnreadableFolder(shown_, errno);
    return entry;
  }

 private:
  std::string shown_;
  DIR* dir_ = nullptr;
};

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// A folder of a tree on a file system, held open by its descriptor. Its
// sub-folders are opened relative to it with O_NOFOLLOW, and must be the
// folders its last Entries saw: a folder swapped for a link (to somewhere
// outside the disc) or for another folder while the walk runs is refused.
class TreeFolder : public DiscFolder {
 public:
  TreeFolder(UniqueFd fd, std::string shown) : fd_(std::move(fd)), shown_(std::move(shown)) {}

  std::vector<DiscEntry> Entries() override {
    std::vector<DiscEntry> entries;
    seen_folders_.clear();
    DirStream dir(fd_.get(), shown_);
    while (const dirent* entry = dir.Next()) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the folder was read
        // Mostly a folder that may be listed but not searched (no x bit).
        throw UnreadableFolder(shown_, errno);
      }
      const auto kind = KindOf(st.st_mode);
      if (kind == EntryKind::kFolder) seen_folders_[name] = {st.st_dev, st.st_ino};
      entries.push_back(
          {name, kind, static_cast<std::uint64_t>(st.st_size), st.st_mtime, {}, true});
    }
    return entries;
  }

  std::unique_ptr<DiscFolder> OpenFolder(const std::string& name) override {
    const auto shown = shown_ + "/" + name;
    UniqueFd fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
      // A link where the folder was (ELOOP), or no folder any more.
      if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) {
        throw UnreadableFolder(shown, kFolderChanged);
      }
      throw UnreadableFolder(shown, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw UnreadableFolder(shown, errno);
    const auto seen = seen_folders_.find(name);
    if (seen != seen_folders_.end() && !(seen->second == Identity{st.st_dev, st.st_ino})) {
      throw UnreadableFolder(shown, kFolderChanged);
    }
    return std::make_unique<TreeFolder>(std::move(fd), shown);
  }

  UniqueFd OpenFile(const std::string& name) override {
    struct stat st {};
    return OpenRegular(name, st);
  }

  std::unique_ptr<FileReader> OpenReader(const std::string& name) override {
    struct stat st {};
    auto fd = OpenRegular(name, st);
    return std::make_unique<FdFileReader>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
  }

 private:
  // `name` opened as a regular file, its status in `st` (one look: the
  // listing opens every archive).
  UniqueFd OpenRegular(const std::string& name, struct stat& st) {
    const auto shown = shown_ + "/" + name;
    // O_NONBLOCK: a file swapped for a FIFO must not hang the open.
    UniqueFd fd(::openat(fd_.get(), name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) throw UnreadableFile(shown, "cannot open", errno);
    if (::fstat(fd.get(), &st) != 0) throw UnreadableFile(shown, "cannot read", errno);
    if (!S_ISREG(st.st_mode)) throw UnreadableFile(shown, "cannot read", "not a regular file");
    ::fcntl(fd.get(), F_SETFL, 0);
    return fd;
  }

  UniqueFd fd_;
  std::string shown_;
  std::unordered_map<std::string, Identity> seen_folders_;
};

class TreeSource : public DiscSource {
 public:
  explicit TreeSource(const fs::path& root) {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) throw UnreadableFolder(root.string(), errno);
    root_ = std::make_unique<TreeFolder>(std::move(fd), root.string());
  }
  DiscFolder& Root() override { return *root_; }

 private:
  std::unique_ptr<TreeFolder> root_;
};

}  // namespace

UnreadableFolder::UnreadableFolder(const std::string& folder, int error)
    : UnreadableFolder(folder, std::string(std::strerror(error))) {}

UnreadableFolder::UnreadableFolder(const std::string& folder, const std::string& reason)
    : BuildError("cannot read the folder " + folder + ": " + reason), reason_(reason) {}

UnreadableFolder::UnreadableFolder(const std::string& folder, const std::string& reason, InImage)
    : BuildError(folder + ": " + reason), reason_(reason) {}

UnreadableFile::UnreadableFile(const std::string& file, const std::string& what, int error)
    : UnreadableFile(file, what, std::string(std::strerror(error))) {}

UnreadableFile::UnreadableFile(const std::string& file, const std::string& what,
                               const std::string& reason)
    : BuildError(what + " " + file + ": " + reason), reason_(reason) {}

ListText DiscFolder::ReadList(const std::string& name) {
  return ReadListFile(OpenFile(name).get(), name);
}

std::unique_ptr<DiscSource> OpenTree(const fs::path& root) {
  return std::make_unique<TreeSource>(root);
}

}  // namespace vellum::mkcat

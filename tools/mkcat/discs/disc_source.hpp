// The disc being catalogued, through one interface whether it is a folder
// tree or an image file: its folders, each opened from the one that holds
// it (never by a path looked up again), their entries with names, kinds,
// sizes and dates, and a file's contents as an open, read-only, seekable
// descriptor, which readers take instead of a path they would open.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/build_error.hpp"
#include "base/file_reader.hpp"
#include "base/unique_fd.hpp"
#include "discs/list_file.hpp"

namespace vellum::mkcat {

enum class EntryKind { kFile, kFolder, kSymbolicLink, kOther };

struct DiscEntry {
  std::string name;  // the disc's bytes
  EntryKind kind = EntryKind::kFile;
  std::uint64_t size_bytes = 0;
  std::time_t modified = 0;
  // Why a file's contents cannot be read at all (a cut-short image, a
  // damaged record), or empty when they can.
  std::string damage;
  // Whether the name may still end in an ISO 9660 version (";1"), as on a
  // disc mounted without name translation; an image's reader has taken it
  // off already, once.
  bool versioned_name = true;
};

// A folder of the disc that cannot be opened, read, or have its entries
// looked at (no permission, an I/O error, a damaged image), or that changed
// while it was read.
struct InImage {};
inline constexpr InImage kInImage;

class UnreadableFolder : public BuildError {
 public:
  UnreadableFolder(const std::string& folder, int error);
  UnreadableFolder(const std::string& folder, const std::string& reason);
  // A folder of an image, which no system call failed to open: said as
  // "IMAGE/PATH: reason".
  UnreadableFolder(const std::string& folder, const std::string& reason, InImage);
  // Why, in the system's words (strerror) or the tool's.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

class UnreadableFile : public BuildError {
 public:
  UnreadableFile(const std::string& file, const std::string& what, int error);
  UnreadableFile(const std::string& file, const std::string& what, const std::string& reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// Why a folder is refused that is no longer what the walk saw: swapped for a
// symbolic link, a file or another folder.
inline constexpr const char* kFolderChanged = "changed while the disc was read";

class DiscFolder {
 public:
  virtual ~DiscFolder() = default;
  // Its entries in no particular order, "." and ".." left out. Throws
  // UnreadableFolder.
  virtual std::vector<DiscEntry> Entries() = 0;
  // The sub-folder `name`, as Entries last saw it where it was called.
  // Throws UnreadableFolder when it cannot be opened or is no longer that
  // folder.
  virtual std::unique_ptr<DiscFolder> OpenFolder(const std::string& name) = 0;
  // The contents of file `name`: read-only, seekable, at offset 0. Throws
  // UnreadableFile.
  virtual UniqueFd OpenFile(const std::string& name) = 0;
  // The same file read where it lies, for readers that need only some of
  // its bytes. Throws UnreadableFile.
  virtual std::unique_ptr<FileReader> OpenReader(const std::string& name) = 0;
  // The whole of description list `name`, as ReadListFile reads it from
  // OpenFile. Throws UnreadableFile.
  virtual ListText ReadList(const std::string& name);
};

class DiscSource {
 public:
  virtual ~DiscSource() = default;
  virtual DiscFolder& Root() = 0;
};

// The disc as a folder tree: its root as mounted or copied (an image file is
// the images room's: images/disc_image.hpp, OpenDisc).
std::unique_ptr<DiscSource> OpenTree(const std::filesystem::path& root);

}  // namespace vellum::mkcat

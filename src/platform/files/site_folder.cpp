#include "platform/site_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace vellum::platform {
namespace {

[[noreturn]] void Fail(std::string_view what, const std::string& path, int error_no) {
  throw SiteFolderError(std::string(what) + " " + path + ": " + std::strerror(error_no));
}

// The names an export made before the marker listed its files: the pages,
// the search files and the style at the top, one page per listing below.
bool IsUnlistedExportName(const std::filesystem::path& relative) {
  static const std::set<std::string> kTop = {"index.html", "search.html", "search-index.js",
                                             "search.js", "site.css"};
  const auto parts = std::distance(relative.begin(), relative.end());
  if (parts == 1) return kTop.contains(relative.string());
  if (parts != 2) return false;
  const auto folder = relative.begin()->string();
  const auto name = relative.filename().string();
  return (folder == "cd1" || folder == "cd2") && name.size() == 7 &&
         std::isdigit(static_cast<unsigned char>(name[0])) != 0 &&
         std::isdigit(static_cast<unsigned char>(name[1])) != 0 && name.ends_with(".html");
}

// The files the marker names, one a line after its first line. A marker
// that names none is of an earlier export.
std::set<std::string> ListedFiles(const std::filesystem::path& marker) {
  std::ifstream in(marker, std::ios::binary);
  std::set<std::string> listed;
  std::string line;
  std::getline(in, line);  // what the marker is
  while (std::getline(in, line)) {
    if (!line.empty()) listed.insert(line);
  }
  return listed;
}

// Whether `folder` holds nothing but what an export wrote: the marker, the
// files it lists (or, for an earlier export's marker, the names that export
// writes) and the folders they are in. A file added since, a link, a folder
// of the user's own: the folder is not ours to replace.
bool HoldsOnlyAnExport(const std::filesystem::path& folder) {
  std::error_code error;
  const auto marker = folder / StagedFolder::kMarker;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(marker, error))) {
    return false;
  }
  const auto listed = ListedFiles(marker);
  std::filesystem::recursive_directory_iterator walk(folder, error), end;
  for (; !error && walk != end; walk.increment(error)) {
    const auto relative = walk->path().lexically_relative(folder);
    const auto status = walk->symlink_status(error);
    if (error) return false;
    if (std::filesystem::is_directory(status)) continue;  // an empty one is harmless
    if (!std::filesystem::is_regular_file(status)) return false;
    if (relative == StagedFolder::kMarker) continue;
    const bool ours =
        listed.empty() ? IsUnlistedExportName(relative) : listed.contains(relative.string());
    if (!ours) return false;
  }
  return !error;
}

// The target may be replaced when it is not there, is empty, or holds only
// what an export of this program wrote.
void CheckReplaceable(const std::string& target) {
  struct stat info {};
  if (lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    Fail("cannot look at", target, errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    throw SiteFolderError(target + " is there and is not a folder; name another");
  }
  std::error_code error;
  const std::filesystem::path folder(target);
  if (std::filesystem::is_empty(folder, error) && !error) return;
  if (HoldsOnlyAnExport(folder)) return;
  throw SiteFolderError(target +
                        " holds files that this program did not write; it is left alone "
                        "(remove it or name another folder)");
}

std::string Parent(const std::string& target) {
  const auto parent = std::filesystem::path(target).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::string BaseName(const std::string& target) {
  return std::filesystem::path(target).filename().string();
}

void WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    const ssize_t written = write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Makes every folder of `path` below `dir_fd` that is not there yet.
void MakeFolders(int dir_fd, std::string_view path, const std::string& shown) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder(path.substr(0, slash));
    if (mkdirat(dir_fd, folder.c_str(), 0777) != 0 && errno != EEXIST) {
      Fail("cannot make", shown, errno);
    }
  }
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);  // symbolic links are removed, not followed
}

// An old site, put aside: each of its folders is removed on a thread of its
// own (a site's pages and parts are most of its files), then the rest.
void RemoveOldSite(const std::string& path) {
  std::error_code error;
  {
    std::vector<std::jthread> removers;
    for (std::filesystem::directory_iterator walk(path, error), end; !error && walk != end;
         walk.increment(error)) {
      if (walk->is_directory(error) && !walk->is_symlink(error)) {
        removers.emplace_back([folder = walk->path()] { RemoveTree(folder.string()); });
      }
    }
  }
  RemoveTree(path);
}

}  // namespace

StagedFolder::StagedFolder(std::string target) : target_(std::move(target)) {
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  CheckReplaceable(target_);
  std::string pattern = Parent(target_) + "/." + BaseName(target_) + ".new-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) Fail("cannot make a folder beside", target_, errno);
  staging_ = buffer.data();
  staging_fd_ = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (staging_fd_ < 0) {
    const int error_no = errno;
    RemoveTree(staging_);
    Fail("cannot open", staging_, error_no);
  }
  // mkdtemp makes it private; a site is for a web server to read.
  fchmod(staging_fd_, 0755);
}

StagedFolder::~StagedFolder() {
  if (staging_fd_ >= 0) close(staging_fd_);
  if (!committed_) RemoveTree(staging_);
}

void StagedFolder::WriteFile(std::string_view path, std::string_view content) {
  const std::string shown = target_ + "/" + std::string(path);
  if (path != kMarker) written_.insert(std::string(path));
  MakeFolders(staging_fd_, path, shown);
  const std::string name(path);
  const int fd = openat(staging_fd_, name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail("cannot write", shown, errno);
  try {
    WriteAll(fd, content, shown);
  } catch (...) {
    close(fd);
    throw;
  }
  if (close(fd) != 0) Fail("cannot write", shown, errno);
}

void StagedFolder::Commit() {
  std::string marker =
      "Made by vellumtracker export-html, which replaces this folder while it holds only "
      "these files:\n";
  for (const auto& path : written_) marker += path + "\n";
  WriteFile(kMarker, marker);
  if (fsync(staging_fd_) != 0) Fail("cannot write", target_, errno);
  CheckReplaceable(target_);  // again: it may have come since the start
  if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0) {
    committed_ = true;
    return;
  }
  if (errno == EINVAL) {
    ReplaceInTwoSteps();  // a file system without these renames
    return;
  }
  if (errno != EEXIST && errno != ENOTEMPTY)
    Fail("cannot put the site in place at", target_, errno);
  if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    Fail("cannot put the site in place at", target_, errno);
  }
  // The old site now stands where the new one was.
  committed_ = true;
  RemoveOldSite(staging_);
}

// The old site is moved aside, the new one put in its place, then the old
// one removed; if the second step fails, the old site goes back.
void StagedFolder::ReplaceInTwoSteps() {
  const std::string old_site = staging_ + ".old";
  const bool had_target = rename(target_.c_str(), old_site.c_str()) == 0;
  if (!had_target && errno != ENOENT) Fail("cannot put the site in place at", target_, errno);
  if (rename(staging_.c_str(), target_.c_str()) != 0) {
    const int error_no = errno;
    if (had_target) rename(old_site.c_str(), target_.c_str());
    Fail("cannot put the site in place at", target_, error_no);
  }
  committed_ = true;
  if (had_target) RemoveOldSite(old_site);
}

}  // namespace vellum::platform

/*
 * Looks up outside programs and runs them on an open archive. Run gathers the limits, the stop
 * check and the working folder for RunChild, and Scratch makes that folder at first need. The
 * lookup results and the folder are shared by the calling threads under lock_, which is released
 * before a child starts, so a running tool holds up no lookup.
 */
#include "archives/archive_tools.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "base/build_error.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {

ArchiveTools::ArchiveTools(std::string search_path, int tool_seconds,
                           std::function<bool()> stop_requested)
    : search_path_(std::move(search_path)),
      tool_seconds_(tool_seconds),
      stop_requested_(std::move(stop_requested)) {}

ArchiveTools::~ArchiveTools() {
  if (!scratch_) return;
  // The error_code form keeps a failed removal from throwing out of the destructor; remove_all
  // deletes the link itself, not what it points to.
  std::error_code ignored;
  fs::remove_all(*scratch_, ignored);
}

std::optional<std::string> ArchiveTools::Find(const std::string& program) {
  const std::lock_guard held(lock_);
  const auto known = found_.find(program);
  // A miss is remembered too, as nullopt, so a program installed later stays unfound for this
  // object.
  if (known != found_.end()) return known->second;
  std::optional<std::string> found;
  std::string_view dirs = search_path_;
  // With "bin:/usr/bin" and "arj", "bin" is skipped and "/usr/bin/arj" tried; the last entry has
  // no colon, which empties `dirs` and ends the loop.
  while (!found && !dirs.empty()) {
    const auto colon = dirs.find(':');
    const auto dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty() || dir.front() != '/') continue;  // only whole paths: never the disc's folder
    const auto candidate = std::string(dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) found = candidate;
  }
  found_.emplace(program, found);
  return found;
}

ChildResult ArchiveTools::Run(const std::vector<std::string>& argv, int fd) {
  ChildOptions options;
  options.fd3 = fd;
  options.capture_limit = kMaxMemberBytes;
  options.working_dir = Scratch();
  options.time_limit_seconds = tool_seconds_;
  options.start_lock = &start_lock_;
  options.stop_requested = stop_requested_;
  return RunChild(argv, options);
}

const fs::path& ArchiveTools::Scratch() {
  const std::lock_guard held(lock_);
  if (scratch_) return *scratch_;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir == '/' ? tmpdir : "/tmp") +
                        "/vellumtracker-mkcat.XXXXXX";
  // mkdtemp writes the folder's real name over the X's in `pattern`.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw BuildError("cannot make a scratch folder in " + fs::path(pattern).parent_path().string() +
                     ": " + std::strerror(errno));
  }
  // Kept before the link is made, so the destructor removes the folder even if the link fails.
  scratch_ = pattern;
  if (::symlink("/dev/fd/3", (*scratch_ / "ARCHIVE.ARJ").c_str()) != 0) {
    throw BuildError("cannot make a link in " + scratch_->string() + ": " + std::strerror(errno));
  }
  return *scratch_;
}

std::string ToolFailure(const std::string& program, const ChildResult& result) {
  if (result.timed_out) return program + " took too long";
  return program + " failed (exit status " + std::to_string(result.exit_status) + ")";
}

}  // namespace vellum::mkcat

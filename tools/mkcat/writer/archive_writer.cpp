/*
 * Puts the members into one archive with plain file calls and a zip child process. ArchiveStaging
 * makes its folder when constructed; each Add writes a file there and notes its name, and Finish
 * passes the names to zip, syncs the result and renames it over the target. Errors are thrown from
 * wherever they occur, and the destructor then clears the folder away.
 */
#include "writer/archive_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/build_error.hpp"
#include "base/child_process.hpp"
#include "base/unique_fd.hpp"
#include "format/member_names.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

// To be called straight after the call that failed, since the message is made from the current
// errno.
[[noreturn]] void FailWithErrno(const std::string& what) {
  throw BuildError(what + ": " + std::strerror(errno));
}

// A private folder next to the archive, made with mkdtemp.
fs::path MakeStagingDir(const fs::path& output_dir, const std::string& archive_name) {
  // The folder has to be inside the output folder because rename cannot cross file systems.
  // mkdtemp overwrites the six X's in place, so `pattern` holds the real name afterwards.
  std::string pattern = (output_dir / ("." + archive_name + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    FailWithErrno("cannot write in " + output_dir.string());
  }
  return pattern;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // O_EXCL makes a second member of the same name an error, where it would otherwise overwrite the
  // first.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) FailWithErrno("cannot write " + path.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno("cannot write " + path.string());
    // One write may take only part of the bytes, so the loop goes on from what was taken. Empty
    // contents skip the loop and leave an empty file.
    done += static_cast<std::size_t>(n);
  }
  // close() reports a full disk on some file systems; the descriptor is gone
  // either way.
  if (::close(fd.Release()) != 0) FailWithErrno("cannot write " + path.string());
}

// Makes the archive's bytes durable before the rename makes it the archive.
void SyncFile(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Without this, a crash soon after the rename could leave the new name on a file whose data
  // never reached the disk.
  if (!fd.valid() || ::fsync(fd.get()) != 0) FailWithErrno("cannot write " + path.string());
}

// Makes the rename durable. The archive is in place by then, so a failure
// here is not reported as a failed build.
void SyncFolderQuietly(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) static_cast<void>(::fsync(fd.get()));
}

void RunZip(const fs::path& staging, const std::string& archive_name,
            const std::vector<std::string>& names) {
  std::vector<std::string> argv{"zip", "-q", "-X", "-j", archive_name};
  argv.insert(argv.end(), names.begin(), names.end());
  ChildOptions options;
  // zip runs inside the staging folder, so the bare archive and member names in `argv` are found
  // there, and the order of the arguments sets the order in the archive.
  options.working_dir = staging;
  options.pass_stderr = true;
  const auto result = RunChild(argv, options);
  if (result.exit_status != 0) {
    throw BuildError("zip could not write " + archive_name + " (exit status " +
                     std::to_string(result.exit_status) + ")");
  }
}

}  // namespace

std::string ArchiveName(int disc_number) {
  return format::ArchiveName(static_cast<std::int16_t>(disc_number));
}

std::string ListingMemberName(std::size_t directory_number) {
  return format::ListingFileName(static_cast<std::int16_t>(directory_number));
}

// If the folder cannot be made, the constructor throws and the destructor does not run, which is
// right as there is nothing to remove.
ArchiveStaging::ArchiveStaging(const fs::path& output_dir, const std::string& archive_name)
    : output_dir_(output_dir),
      archive_name_(archive_name),
      staging_(MakeStagingDir(output_dir, archive_name)) {}

ArchiveStaging::~ArchiveStaging() {
  std::error_code ignored;
  // The form with an error code does not report a failed removal by throwing; the destructor may
  // be running because of another exception, and a second one would end the program.
  fs::remove_all(staging_, ignored);
}

void ArchiveStaging::Add(const Member& member) {
  WriteFile(staging_ / member.name, member.bytes);
  // Noted only after the file is complete, so zip is not asked for a member whose writing failed.
  names_.push_back(member.name);
}

void ArchiveStaging::Finish(const std::function<bool()>& stop_requested, const std::string& first) {
  auto names = names_;
  const auto at = std::find(names.begin(), names.end(), first);
  // Moves the one name to the front and keeps the others in order: 01.CDR, 02.CDR, INDEX.CDR with
  // INDEX.CDR as `first` become INDEX.CDR, 01.CDR, 02.CDR. A name that was not added changes
  // nothing.
  if (at != names.end()) std::rotate(names.begin(), at, at + 1);
  RunZip(staging_, archive_name_, names);
  const fs::path staged = staging_ / archive_name_;
  SyncFile(staged);
  // The last moment at which a stop leaves the old archive in place, asked after the slow work of
  // zip and fsync. An empty function means there is nothing to ask.
  if (stop_requested && stop_requested()) throw Interrupted();
  const fs::path target = output_dir_ / archive_name_;
  if (::rename(staged.c_str(), target.c_str()) != 0)
    FailWithErrno("cannot write " + target.string());
  SyncFolderQuietly(output_dir_);
}

void WriteArchive(const fs::path& output_dir, const std::string& archive_name,
                  const std::vector<Member>& members, const std::function<bool()>& stop_requested) {
  ArchiveStaging staging(output_dir, archive_name);
  for (const auto& member : members) staging.Add(member);
  staging.Finish(stop_requested);
}

}  // namespace vellum::mkcat

#include "mkcat/archive_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mkcat/build_error.hpp"
#include "mkcat/child_process.hpp"
#include "mkcat/unique_fd.hpp"

namespace fs = std::filesystem;

namespace vellum::mkcat {
namespace {

[[noreturn]] void FailWithErrno(const std::string& what) {
  throw BuildError(what + ": " + std::strerror(errno));
}

// A private folder next to the archive, made with mkdtemp and removed with
// everything in it when this goes out of scope.
class StagingDir {
 public:
  StagingDir(const fs::path& output_dir, const std::string& archive_name) {
    std::string pattern = (output_dir / ("." + archive_name + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      FailWithErrno("cannot write in " + output_dir.string());
    }
    path_ = pattern;
  }
  ~StagingDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingDir(const StagingDir&) = delete;
  StagingDir& operator=(const StagingDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  // O_EXCL makes a second member of the same name fail here instead of overwriting the first.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) FailWithErrno("cannot write " + path.string());
  std::size_t done = 0;
  // One write may take only part of the bytes, so the loop resumes at `done`; an empty member
  // skips it and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno("cannot write " + path.string());
    done += static_cast<std::size_t>(n);
  }
  // close() reports a full disk on some file systems; the descriptor is gone
  // either way.
  if (::close(fd.Release()) != 0) FailWithErrno("cannot write " + path.string());
}

// Makes the archive's bytes durable before the rename makes it the archive.
void SyncFile(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) FailWithErrno("cannot write " + path.string());
}

// Makes the rename durable. The archive is in place by then, so a failure
// here is not reported as a failed build.
void SyncFolderQuietly(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) static_cast<void>(::fsync(fd.get()));
}

void RunZip(const fs::path& staging, const std::string& archive_name,
            const std::vector<Member>& members) {
  std::vector<std::string> argv{"zip", "-q", "-X", "-j", archive_name};
  for (const auto& member : members) argv.push_back(member.name);
  ChildOptions options;
  options.working_dir = staging;
  options.pass_stderr = true;
  const auto result = RunChild(argv, options);
  if (result.exit_status != 0) {
    throw BuildError("zip could not write " + archive_name + " (exit status " +
                     std::to_string(result.exit_status) + ")");
  }
}

}  // namespace

void WriteArchive(const fs::path& output_dir, const std::string& archive_name,
                  const std::vector<Member>& members, const std::function<bool()>& stop_requested) {
  StagingDir staging(output_dir, archive_name);
  for (const auto& member : members) WriteFile(staging.path() / member.name, member.bytes);
  RunZip(staging.path(), archive_name, members);
  const fs::path staged = staging.path() / archive_name;
  SyncFile(staged);
  if (stop_requested && stop_requested()) throw Interrupted();
  const fs::path target = output_dir / archive_name;
  if (::rename(staged.c_str(), target.c_str()) != 0)
    FailWithErrno("cannot write " + target.string());
  SyncFolderQuietly(output_dir);
}

}  // namespace vellum::mkcat

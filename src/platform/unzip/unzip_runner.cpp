#include "platform/unzip_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "format/member_names.hpp"
#include "platform/child_group.hpp"
#include "platform/child_process.hpp"
#include "platform/fatal_error.hpp"
#include "platform/record_file.hpp"
#include "platform/signals.hpp"
#include "text/letter_case.hpp"

namespace vellum::platform {
namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

std::optional<std::string> AbsoluteDirectory(std::string_view dir) {
  if (dir.starts_with('/')) return std::string(dir);
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (!cwd) return std::nullopt;
  return std::string(cwd.get()) + "/" + std::string(dir);
}

// Errors that mean the unzip program is not there (or not runnable), which
// like any other failure of unzip leaves the member missing.
bool IsMissingProgram(int error_no) {
  return error_no == ENOENT || error_no == EACCES || error_no == ENOEXEC || error_no == ENOTDIR ||
         error_no == ELOOP || error_no == ENAMETOOLONG;
}

// How long unzip's group has after SIGTERM before SIGKILL. Info-ZIP ends at
// once on SIGTERM; what does not (a wrapper that ignores it) is killed.
constexpr std::chrono::milliseconds kStopGrace{250};

UnzipStatus Outcome(std::optional<int> wait_status) {
  if (!wait_status) return {};
  UnzipStatus outcome{.started = true};
  if (WIFEXITED(*wait_status)) outcome.exit_status = WEXITSTATUS(*wait_status);
  if (WIFSIGNALED(*wait_status)) outcome.signal_no = WTERMSIG(*wait_status);
  return outcome;
}

// Waits for unzip to end, in slices: a stop signal, or `check` (asked after
// every slice in which unzip has not ended) answering true, stops unzip's
// whole group at once, so that quitting never waits on a long unpack. An
// exception from `check` goes on up, and the group is stopped on its way
// (ChildGroup). The stop signals are let in only inside the waits
// (WaitForFdOrStopSignalFor), so one that comes while unzip runs is never
// missed. Whatever unzip left running when it ended is stopped too.
UnzipStatus WaitForChild(ChildGroup& unzip, const AbandonCheck& check) {
  unzip.WaitUntilEnded([&check](int watch) {
    switch (WaitForFdOrStopSignalFor(watch, POLLIN, kWaitSliceMs)) {
      case FdWait::kStopSignal:
        return false;
      case FdWait::kReady:
        return true;
      case FdWait::kTimedOut:
        break;
    }
    return !(check && check());
  });
  return Outcome(unzip.StopAndReap());
}

// Starts `args` as unzip in a session of its own (ChildKind::kArchiveTool),
// its stdout on `output_fd` (-1: /dev/null), in the folder `scratch_fd`
// (-1: ours; a run on a pipe may write no file at all), writing no file past
// `max_file_bytes`. The pid, or -1 when there is no unzip program. Throws as
// UnzipRunner::Unzip says.
pid_t Spawn(const std::string& program, std::vector<std::string> args, int scratch_fd,
            int output_fd, std::int64_t max_file_bytes, std::shared_mutex& spawn_lock) {
  ChildCommand command;
  command.argv = std::move(args);
  command.program = program;
  command.kind = ChildKind::kArchiveTool;
  command.grouping = ChildGrouping::kOwnSession;
  command.stdout_fd = output_fd;
  command.working_dir_fd = scratch_fd;
  command.max_file_bytes = max_file_bytes;
  ChildStart start;
  {
    // The limits are the process's own for the moment of the start: two runs
    // started at once from two threads must not save and give back each
    // other's.
    const std::lock_guard lock(spawn_lock);
    start = StartChild(command);
  }
  const int error_no = start.error_no;
  if (error_no == 0) return start.pid;
  if (error_no == ENOMEM || error_no == EAGAIN) throw FatalError(msg::kOutOfMemory);
  if (!IsMissingProgram(error_no)) throw FatalError(msg::kIllegalFunctionCall);
  return -1;
}

// Runs `args` with stdout on a pipe, handing what comes to `take` until it
// returns false (enough, or more than there should be: unzip is then
// stopped) or the output ends. A stop signal, or `check` answering true,
// stops unzip too; `check` is asked at least every kWaitSliceMs. Nothing
// unzip may write reaches the disk: the file-size limit of its run is 0.
UnzipStatus RunReadingOutput(const std::string& program, std::vector<std::string> args,
                             std::shared_mutex& spawn_lock, const AbandonCheck& check,
                             const std::function<bool(std::string_view)>& take) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) FailWithErrno(errno);
  FdCloser read_end{ends[0]};
  // A roomy pipe lets unzip run ahead while the reader works on what came.
  fcntl(ends[1], F_SETPIPE_SZ, 1024 * 1024);
  pid_t pid = -1;
  {
    FdCloser write_end{ends[1]};
    pid = Spawn(program, std::move(args), -1, write_end.fd, 0, spawn_lock);
  }
  if (pid < 0) return {};
  ChildGroup unzip(pid, kStopGrace);
  std::array<char, 64 * 1024> buffer;
  bool stop = false;
  auto next_check = std::chrono::steady_clock::now();
  while (!stop) {
    const FdWait waited = WaitForFdOrStopSignalFor(read_end.fd, POLLIN, kWaitSliceMs);
    if (check && std::chrono::steady_clock::now() >= next_check) {
      next_check = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitSliceMs);
      stop = check();
    }
    if (waited == FdWait::kStopSignal) stop = true;
    if (stop) continue;
    // Once unzip has ended, what it started may still hold the pipe open;
    // unzip's output is all read.
    if (waited == FdWait::kTimedOut && unzip.Ended()) break;
    if (waited == FdWait::kTimedOut) continue;
    const ssize_t got = read(read_end.fd, buffer.data(), buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    stop = !take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  // Closing our end first: an unzip still writing gets EPIPE, never blocks.
  close(read_end.fd);
  read_end.fd = -1;
  if (stop) return Outcome(unzip.StopAndReap());
  return WaitForChild(unzip, check);
}

// The size of the unpacked member (any letter case), or -1.
std::int64_t MemberSize(int dir_fd, std::string_view member) {
  const auto name = FindEntryIgnoringCase(dir_fd, member);
  struct stat info {};
  if (!name || fstatat(dir_fd, name->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  return info.st_size;
}

bool AllOf(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdefABCDEF";

// The next word of `line` (blank-separated), taken off its front.
std::string_view TakeWord(std::string_view& line) {
  const auto start = std::min(line.find_first_not_of(' '), line.size());
  line.remove_prefix(start);
  const auto end = std::min(line.find(' '), line.size());
  const auto word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
}

// One member's line of `unzip -v`: length, method, size, ratio, date, time,
// CRC-32 and, after two blanks, the name.
std::optional<ArchiveMember> ParseMemberLine(std::string_view line) {
  std::string_view words[7];
  for (auto& word : words) word = TakeWord(line);
  const auto& length = words[0];
  const auto& date = words[4];
  const auto& time = words[5];
  const auto& crc = words[6];
  if (!AllOf(length, kDigits) || length.size() > 18 || date.find('-') == std::string_view::npos ||
      time.find(':') == std::string_view::npos || crc.size() != 8 || !AllOf(crc, kHexDigits) ||
      line.size() < 3 || !line.starts_with("  ")) {
    return std::nullopt;
  }
  line.remove_prefix(2);
  return ArchiveMember{std::string(line), std::stoull(std::string(length)),
                       static_cast<std::uint32_t>(std::stoul(std::string(crc), nullptr, 16))};
}

// Parses a listing as it comes, line by line, and refuses one longer than
// the cap. Members are the lines between the two rules under the header:
// the archive's comment, which comes before them, could look like one.
class ListingParser {
 public:
  explicit ListingParser(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // False once the listing is longer than the cap.
  bool Take(std::string_view chunk) {
    seen_ += chunk.size();
    if (seen_ > max_bytes_) return false;
    for (;;) {
      const auto end = chunk.find('\n');
      if (end == std::string_view::npos) break;
      partial_.append(chunk.substr(0, end));
      TakeLine();
      chunk.remove_prefix(end + 1);
    }
    partial_.append(chunk);
    return true;
  }

  bool cut() const { return seen_ > max_bytes_; }
  std::vector<ArchiveMember> members() {
    TakeLine();
    return std::move(members_);
  }

 private:
  void TakeLine() {
    if (partial_.starts_with("--------")) {
      ++rules_;
    } else if (rules_ == 1) {
      if (auto member = ParseMemberLine(partial_)) members_.push_back(std::move(*member));
    }
    partial_.clear();
  }

  int rules_ = 0;
  std::size_t max_bytes_;
  std::size_t seen_ = 0;
  std::string partial_;
  std::vector<ArchiveMember> members_;
};

std::vector<std::string> PipeArgv(std::string_view archive_path) {
  return {"unzip", "-p", "-qq", "-P", "", "--", std::string(archive_path)};
}

// Splits one stream of the members' bytes by their listed sizes. A piece
// whose CRC-32 is the listed one is handed over at once; the others (and
// those the stream ended before) are left for a run of their own.
class MemberSplitter {
 public:
  MemberSplitter(const std::vector<MemberToRead>& members, ArchiveReader::MemberSink& sink)
      : members_(members), sink_(sink) {
    StartMember();
  }

  // False once the stream holds more than the sizes add up to.
  bool Take(std::string_view chunk) {
    for (;;) {
      if (next_ == members_.size()) return chunk.empty();
      const auto& listed = members_[next_].listed;
      const auto part = chunk.substr(0, listed.size_bytes - bytes_.size());
      bytes_.append(part);
      crc_ = Crc32(part, crc_);
      chunk.remove_prefix(part.size());
      if (bytes_.size() < listed.size_bytes) return true;
      if (crc_ == listed.crc32) {
        sink_.Take(next_, {listed.name, std::move(bytes_), {}});
      } else {
        unchecked_.push_back(next_);
      }
      ++next_;
      StartMember();
    }
  }

  // The members not handed over, in order.
  std::vector<std::size_t> Unchecked() const {
    auto left = unchecked_;
    for (std::size_t i = next_; i < members_.size(); ++i) left.push_back(i);
    return left;
  }

 private:
  void StartMember() {
    bytes_ = std::string();
    crc_ = 0;
    if (next_ < members_.size()) bytes_.reserve(members_[next_].listed.size_bytes);
  }

  const std::vector<MemberToRead>& members_;
  ArchiveReader::MemberSink& sink_;
  std::size_t next_ = 0;
  std::string bytes_;
  std::uint32_t crc_ = 0;
  std::vector<std::size_t> unchecked_;
};

// Hands members on under their numbers among all the members asked for.
class IndexedSink final : public ArchiveReader::MemberSink {
 public:
  IndexedSink(const std::vector<std::size_t>& index_of, ArchiveReader::MemberSink& sink)
      : index_of_(index_of), sink_(sink) {}
  void Take(std::size_t index, MemberContents contents) override {
    sink_.Take(index_of_[index], std::move(contents));
  }

 private:
  const std::vector<std::size_t>& index_of_;
  ArchiveReader::MemberSink& sink_;
};

}  // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  // zlib takes at most 4 GiB a call.
  constexpr std::size_t kMaxCall = 1U << 30;
  while (!bytes.empty()) {
    const auto part = bytes.substr(0, kMaxCall);
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
    bytes.remove_prefix(part.size());
  }
  return crc;
}

bool UnzipStatus::failed_to_write() const {
  // 50 is Info-ZIP's "disk full" (also given for other failed writes); 51 is
  // an archive that ends early, not a write.
  if (!started || cut_at_limit) return false;
  return signal_no == SIGXFSZ || (signal_no == 0 && exit_status == 50);
}

std::string DescribeUnzipStatus(const UnzipStatus& status) {
  if (!status.started) return "cannot run unzip (is it installed?)";
  if (status.signal_no != 0)
    return "unzip was stopped by signal " + std::to_string(status.signal_no);
  switch (status.exit_status) {
    case 0:
      return "read";
    case 1:
      return "damaged (unzip warned about it)";
    case 2:
    case 3:
      return "damaged (bad data, a bad CRC, or not a valid zip archive)";
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return "too large for unzip's memory";
    case 9:
      return "not a zip archive, or cut short";
    case 11:
      return "member not in the archive";
    case 50:
      return "disk full";
    case 51:
      return "cut short (the archive ends early)";
    case 81:
      return "stored with a method unzip cannot unpack";
    case 82:
      return "encrypted";
    default:
      return "unzip failed with status " + std::to_string(status.exit_status);
  }
}

std::vector<ArchiveMember> ParseMemberListing(std::string_view listing) {
  ListingParser parser(listing.size());
  parser.Take(listing);
  return parser.members();
}

// A FIFO or device is refused: unzip would hang on it.
std::optional<std::string> FindArchive(std::string_view archive_dir, std::string_view archive) {
  const std::string dir_path(archive_dir.empty() ? "." : archive_dir);
  FdCloser dir{open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return std::nullopt;
  const auto name = FindEntryIgnoringCase(dir.fd, archive);
  if (!name) return std::nullopt;
  struct stat info {};
  if (fstatat(dir.fd, name->c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto absolute_dir = AbsoluteDirectory(dir_path);
  if (!absolute_dir) return std::nullopt;
  return *absolute_dir + "/" + *name;
}

std::vector<std::string> UnzipArgv(std::string_view archive_path, std::string_view member,
                                   std::string_view scratch_path) {
  return {"unzip",
          "-qq",
          "-o",
          "-C",
          "-j",
          "-P",
          "",
          "-d",
          std::string(scratch_path),
          "--",
          std::string(archive_path),
          std::string(member)};
}

UnzipStatus UnzipRunner::Unzip(std::string_view archive_dir, std::string_view archive,
                               std::string_view member, const ScratchDir& scratch) {
  // Without the archive unzip would go looking for ARCHIVE.zip instead.
  const auto archive_path = FindArchive(archive_dir, archive);
  if (!archive_path) return {};
  const std::int64_t max_bytes =
      text::SameIgnoringCase(member, format::kIndexMember) ? kMaxIndexBytes : kMaxMemberBytes;
  // Anything unzip might leave in its working directory lands in scratch.
  const pid_t pid = Spawn(program_, UnzipArgv(*archive_path, member, scratch.path()), scratch.fd(),
                          -1, max_bytes, spawn_lock_);
  if (pid < 0) return {};
  ChildGroup unzip(pid, kStopGrace);
  auto status = WaitForChild(unzip, while_waiting_);
  // A stop signal stopped unzip: the member may be missing or cut short, and
  // nothing is to be made of it.
  if (const int signal_no = PendingStopSignal(); signal_no != 0)
    throw StopSignalReceived{signal_no};
  // Where the limit stops it, unzip either dies of SIGXFSZ or (when it gets
  // EFBIG) exits with its "disk full" status: the member's size tells.
  status.cut_at_limit = (status.signal_no == SIGXFSZ || status.exit_status == 50) &&
                        MemberSize(scratch.fd(), member) >= max_bytes;
  return status;
}

ArchiveReader::Listing UnzipRunner::ListMembers(std::string_view archive_path) {
  // unzip says the same of an archive it may not open as of one that is not
  // a zip archive; the system's reason is clearer. (Without blocking: an
  // archive swapped for a FIFO since it was found must not hang the search.)
  FdCloser archive{open(std::string(archive_path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (archive.fd < 0) return {{}, std::strerror(errno)};
  struct stat info {};
  if (fstat(archive.fd, &info) != 0 || !S_ISREG(info.st_mode)) return {{}, "not a regular file"};
  ListingParser parser(max_listing_bytes_);
  const auto status =
      RunReadingOutput(program_, {"unzip", "-v", "--", std::string(archive_path)}, spawn_lock_,
                       while_waiting_, [&](std::string_view chunk) { return parser.Take(chunk); });
  if (parser.cut()) {
    return {{},
            "its list of members is longer than " + std::to_string(max_listing_bytes_) +
                " bytes; the archive is not read"};
  }
  if (!status.ok()) return {{}, DescribeUnzipStatus(status)};
  return {parser.members(), {}};
}

void UnzipRunner::ReadMembers(std::string_view archive_path,
                              const std::vector<MemberToRead>& members, MemberSink& sink) {
  // A member listed as larger than it may be is left out of the stream
  // (whose pieces would hold that much) and read on its own.
  std::vector<MemberToRead> in_stream;
  std::vector<std::size_t> index_of, alone;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].listed.size_bytes > members[i].max_bytes) {
      alone.push_back(i);
    } else {
      in_stream.push_back(members[i]);
      index_of.push_back(i);
    }
  }
  if (!in_stream.empty()) {
    auto args = PipeArgv(archive_path);
    for (const auto& member : in_stream) args.push_back(member.listed.name);
    IndexedSink renumbered(index_of, sink);
    MemberSplitter splitter(in_stream, renumbered);
    RunReadingOutput(program_, args, spawn_lock_, while_waiting_,
                     [&](std::string_view chunk) { return splitter.Take(chunk); });
    // How that run ended does not matter: the pieces that checked are their
    // members', whatever unzip made of the others.
    for (const auto i : splitter.Unchecked()) alone.push_back(index_of[i]);
  }
  std::sort(alone.begin(), alone.end());  // in the archive's order
  for (const auto i : alone) {
    if (PendingStopSignal() != 0) return;
    sink.Take(i, ReadOneMember(archive_path, members[i]));
  }
}

// A member on its own, as the viewer reads it: whatever size the archive
// declares, its bytes are the member's when their CRC-32 is the listed one.
MemberContents UnzipRunner::ReadOneMember(std::string_view archive_path,
                                          const MemberToRead& member) {
  const auto& listed = member.listed;
  MemberContents contents{listed.name, std::string(), {}};
  auto& bytes = *contents.bytes;
  auto args = PipeArgv(archive_path);
  args.push_back(listed.name);
  const auto status =
      RunReadingOutput(program_, args, spawn_lock_, while_waiting_, [&](std::string_view chunk) {
        contents.too_large = bytes.size() + chunk.size() > member.max_bytes;
        bytes.append(chunk.substr(0, member.max_bytes - bytes.size()));
        return !contents.too_large;
      });
  if (contents.too_large) {
    contents.problem = "larger than " + std::to_string(member.max_bytes) + " bytes";
  } else if (Crc32(bytes) == listed.crc32) {
    return contents;
  } else {
    contents.problem = status.ok() ? "damaged: its bytes are not the ones the archive lists"
                                   : DescribeUnzipStatus(status);
  }
  contents.bytes.reset();
  return contents;
}

}  // namespace vellum::platform

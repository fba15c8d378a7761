// Getting members out of a catalogue archive with Info-ZIP unzip. The
// program never reads an archive itself; it runs unzip directly (no shell),
// in a session and process group of its own with no terminal, and lets it
// write only into the scratch directory, or to a pipe. A run that is stopped
// (a stop signal, a caller gone) stops unzip with everything it started. For the viewer a missing
// archive, a missing member, a missing unzip program or a failed run all just leave no member
// behind, which shows when the member is opened; only how the run ended is handed back
// (UnzipStatus). The search reads members through a pipe instead (ArchiveReader), which costs no
// disk.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/listing_record.hpp"
#include "platform/child_group.hpp"
#include "platform/scratch_dir.hpp"

namespace vellum::platform {

// How a run of unzip ended.
struct UnzipStatus {
  bool started = false;  // false: no unzip program, or nothing was run
  int exit_status = 0;   // unzip's exit status, when it exited
  int signal_no = 0;     // the signal that ended it, when one did
  // The member reached the most it may grow to (kMaxIndexBytes for the
  // index, kMaxMemberBytes for any other) and was cut there.
  bool cut_at_limit = false;

  bool ok() const { return started && signal_no == 0 && exit_status == 0; }
  // The member could not be written whole: unzip's status for a full disk or
  // a failed write, or a file-size limit (the user's own) below ours.
  bool failed_to_write() const;
};

// What went wrong, in a few words, from unzip's status: "not a zip archive,
// or cut short", "encrypted", ...; for a search's messages.
std::string DescribeUnzipStatus(const UnzipStatus& status);

// The interface the catalogue uses, so tests can count or replace runs.
class Unzipper {
 public:
  virtual ~Unzipper() = default;

  // Unpacks `member` (matched without regard to letter case, path dropped)
  // from the archive named `archive` in `archive_dir` (also matched without
  // regard to case) into `scratch`, and returns once unzip has ended, with
  // how it ended (not started: no archive, or no unzip program).
  virtual UnzipStatus Unzip(std::string_view archive_dir, std::string_view archive,
                            std::string_view member, const ScratchDir& scratch) = 0;
};

// The largest member unzip may write: one byte past the largest listing whose
// record count fits 16 bits. A larger member is cut at this length, which is
// still too long, so opening it ends in "Overflow" as the full file would.
inline constexpr auto kMaxMemberBytes = static_cast<std::int64_t>(format::kOverflowingLength);
// The index has no length limit of its own; this cap, far above any index of
// 99 names, only keeps a hostile archive from filling the disk.
inline constexpr std::int64_t kMaxIndexBytes = 64 * 1024 * 1024;

// One member as the archive lists it: its name, and the size and CRC-32 of
// its bytes as the archive declares them (which an archive may lie about).
struct ArchiveMember {
  std::string name;
  std::uint64_t size_bytes = 0;
  std::uint32_t crc32 = 0;
  bool operator==(const ArchiveMember&) const = default;
};

// A member to read, and the most bytes it may have.
struct MemberToRead {
  ArchiveMember listed;
  std::uint64_t max_bytes = 0;
};

// A member read into memory, or why it could not be.
struct MemberContents {
  std::string name;
  std::optional<std::string> bytes;  // nullopt: not read
  std::string problem;               // why not, in a few words
  bool too_large = false;            // not read: it has more than its max_bytes
};

// The CRC-32 of `bytes` (the zip format's), going on from `crc` (0 to start).
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// The longest member listing of an archive read: far more than any
// catalogue's (100 members of interest), some million members' lines.
inline constexpr std::size_t kMaxListingBytes = 64 * 1024 * 1024;

// Reading whole members into memory through a pipe, for the search.
class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;

  struct Listing {
    std::vector<ArchiveMember> members;  // in the archive's order
    std::string problem;                 // why there is no listing; empty if there is
  };
  // The members of the archive at `archive_path` with their sizes and
  // CRC-32s (one run of `unzip -v`). A listing that could not be had, or
  // that is longer than the runner's cap, is empty, and `problem` says why
  // (an archive that cannot be opened, unzip's status, a listing cut).
  virtual Listing ListMembers(std::string_view archive_path) = 0;

  // Where ReadMembers hands the members over.
  class MemberSink {
   public:
    virtual ~MemberSink() = default;
    // Member `index` (of the members given), once, as soon as it is whole
    // and checked, in any order.
    virtual void Take(std::size_t index, MemberContents contents) = 0;
  };

  // Reads `members` (as ListMembers gave them, in its order; names without
  // wildcard characters) in one run of `unzip -p`, whose output their listed
  // sizes split, handing each to `sink` as it comes, while unzip goes on. A
  // piece is a member's only when its CRC-32 is the listed one: sizes can
  // lie, and a piece that does not check (or a run cut short) is read again
  // in a run of its own for that member, so no byte of one member is ever
  // given to another, and a member that unzip cannot unpack is told apart
  // from the rest. A member listed as larger than its max_bytes is read on
  // its own straight away; one that holds more is too_large. A stop signal
  // ends the runs at once (PendingStopSignal says so); what was not handed
  // over by then never is.
  virtual void ReadMembers(std::string_view archive_path, const std::vector<MemberToRead>& members,
                           MemberSink& sink) = 0;
};

// The lines of `unzip -v` as members: other lines (the header, rules,
// totals) are left out.
std::vector<ArchiveMember> ParseMemberListing(std::string_view listing);

// The argument vector: unzip -qq -o -C -j -P "" -d SCRATCH -- ARCHIVE MEMBER.
std::vector<std::string> UnzipArgv(std::string_view archive_path, std::string_view member,
                                   std::string_view scratch_path);

// The full path of the archive named `archive` in `archive_dir`, matched
// without regard to letter case, when it is a regular file; nullopt otherwise.
std::optional<std::string> FindArchive(std::string_view archive_dir, std::string_view archive);

class UnzipRunner final : public Unzipper, public ArchiveReader {
 public:
  // `program` is looked up on PATH; tests name a missing one. While unzip
  // runs, `while_waiting` is asked at least every kWaitSliceMs (the viewer's
  // asks whether the caller's terminal is still there): an exception from
  // it ends the run and goes on up, true ends the run as a failed one; in
  // both, unzip is stopped first.
  // A member listing longer than `max_listing_bytes` is refused (tests
  // lower it).
  explicit UnzipRunner(std::string program = "unzip", AbandonCheck while_waiting = {},
                       std::size_t max_listing_bytes = kMaxListingBytes)
      : program_(std::move(program)),
        while_waiting_(std::move(while_waiting)),
        max_listing_bytes_(max_listing_bytes) {}

  // Throws FatalError only when unzip cannot be started for a reason other
  // than its absence: "Out of memory", or "Illegal function call". The index
  // member may grow to kMaxIndexBytes, any other to kMaxMemberBytes.
  UnzipStatus Unzip(std::string_view archive_dir, std::string_view archive, std::string_view member,
                    const ScratchDir& scratch) override;

  Listing ListMembers(std::string_view archive_path) override;
  void ReadMembers(std::string_view archive_path, const std::vector<MemberToRead>& members,
                   MemberSink& sink) override;

  // Held for writing while unzip starts, when the process's own file-size
  // limit is lowered for the child to inherit: a thread that writes a file
  // holds it shared, so that its write never meets the lowered limit.
  std::shared_mutex& child_start_lock() { return spawn_lock_; }

 private:
  MemberContents ReadOneMember(std::string_view archive_path, const MemberToRead& member);

  std::string program_;
  AbandonCheck while_waiting_;
  std::size_t max_listing_bytes_;
  std::shared_mutex spawn_lock_;  // two discs may be read at once
};

}  // namespace vellum::platform

// Getting one member out of a catalogue archive with Info-ZIP unzip. The
// program never reads an archive itself; it runs unzip directly (no shell),
// in a session of its own with no terminal, and lets it write only into the
// scratch directory. Nothing about the run is reported: a missing archive, a
// missing member, a missing unzip program or a failed run all just leave no
// member behind, which shows when the member is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/scratch_dir.hpp"

namespace vellum::platform {

// The interface the catalogue uses, so tests can count or replace runs.
class Unzipper {
 public:
  virtual ~Unzipper() = default;

  // Unpacks `member` (matched without regard to letter case, path dropped)
  // from the archive named `archive` in `archive_dir` (also matched without
  // regard to case) into `scratch`, and returns once unzip has ended.
  virtual void Unzip(std::string_view archive_dir, std::string_view archive,
                     std::string_view member, const ScratchDir& scratch) = 0;

  // Unpacks each of `members` as Unzip does. This default runs Unzip once a
  // member; the real runner unpacks them all in one run. No members: nothing.
  virtual void UnzipMembers(std::string_view archive_dir, std::string_view archive,
                            const std::vector<std::string>& members, const ScratchDir& scratch) {
    for (const auto& member : members) Unzip(archive_dir, archive, member, scratch);
  }
};

// The largest member unzip may write: one byte past the largest listing whose
// record count fits 16 bits. A larger member is cut at this length, which is
// still too long, so opening it ends in "Overflow" as the full file would.
inline constexpr std::int64_t kMaxMemberBytes = 2'686'935;

// The argument vector: unzip -qq -o -C -j -P "" -d SCRATCH -- ARCHIVE MEMBER.
std::vector<std::string> UnzipArgv(std::string_view archive_path, std::string_view member,
                                   std::string_view scratch_path);
// The same with several members after the archive, in the order given.
std::vector<std::string> UnzipMembersArgv(std::string_view archive_path,
                                          const std::vector<std::string>& members,
                                          std::string_view scratch_path);

// The full path of the archive named `archive` in `archive_dir`, matched
// without regard to letter case, when it is a regular file; nullopt otherwise.
std::optional<std::string> FindArchive(std::string_view archive_dir, std::string_view archive);

class UnzipRunner final : public Unzipper {
 public:
  // `program` is looked up on PATH; tests name a missing one.
  explicit UnzipRunner(std::string program = "unzip") : program_(std::move(program)) {}

  // Throws FatalError only when unzip cannot be started for a reason other
  // than its absence: "Out of memory", or "Illegal function call".
  void Unzip(std::string_view archive_dir, std::string_view archive, std::string_view member,
             const ScratchDir& scratch) override;
  // One run of unzip for all the members (a single process start, not one a
  // member). Throws as Unzip does.
  void UnzipMembers(std::string_view archive_dir, std::string_view archive,
                    const std::vector<std::string>& members, const ScratchDir& scratch) override;

 private:
  std::string program_;
};

}  // namespace vellum::platform

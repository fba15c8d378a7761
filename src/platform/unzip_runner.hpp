// Getting one member out of a catalogue archive with Info-ZIP unzip. The
// program never reads an archive itself; it runs unzip directly (no shell),
// in a session of its own with no terminal, and lets it write only into the
// scratch directory. Nothing about the run is reported: a missing archive, a
// missing member, a missing unzip program or a failed run all just leave no
// member behind, which shows when the member is opened.
#pragma once

#include <cstdint>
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
};

// The largest member unzip may write: one byte past the largest listing whose
// record count fits 16 bits. A larger member is cut at this length, which is
// still too long, so opening it ends in "Overflow" as the full file would.
inline constexpr std::int64_t kMaxMemberBytes = 2'686'935;

// The argument vector: unzip -qq -o -C -j -P "" -d SCRATCH -- ARCHIVE MEMBER.
std::vector<std::string> UnzipArgv(std::string_view archive_path, std::string_view member,
                                   std::string_view scratch_path);

class UnzipRunner final : public Unzipper {
 public:
  // `program` is looked up on PATH; tests name a missing one.
  explicit UnzipRunner(std::string program = "unzip") : program_(std::move(program)) {}

  // Throws FatalError only when unzip cannot be started for a reason other
  // than its absence: "Out of memory", or "Illegal function call".
  void Unzip(std::string_view archive_dir, std::string_view archive, std::string_view member,
             const ScratchDir& scratch) override;

 private:
  std::string program_;
};

}  // namespace vellum::platform

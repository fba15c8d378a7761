// What one build is asked to do: the command line's choices, as the program
// and the rooms it drives read them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/text.hpp"

namespace vellum::mkcat {

// How long an archive's program may run on one archive.
inline constexpr int kToolSeconds = 20;

struct BuildOptions {
  std::filesystem::path disc_root;
  int disc_number = 1;  // 1..9: the digit of ROMn.DTA
  std::filesystem::path output_dir = ".";
  std::optional<std::filesystem::path> dirs_file;    // --dirs
  bool first_99 = false;                             // --first-99
  bool top_only = false;                             // --top-only
  bool group = false;                                // --group
  Charset charset = Charset::kAuto;                  // --charset
  std::optional<std::filesystem::path> report_file;  // --report
  bool archive_descriptions = true;                  // off with --no-archive-descriptions
  unsigned jobs = 0;  // --jobs: archives read at once, at most one per core; 0: one per core
  std::string tool_search_path = "/usr/local/bin:/usr/bin:/bin";  // where arj, unzip ... are
  int tool_seconds = kToolSeconds;  // how long an archive's program may run
  // Asked between files, while an archive's program runs or the listing
  // waits for an archive's description, and before the archive is put in
  // place, from several threads at once; true stops the build with
  // Interrupted, leaving nothing behind.
  std::function<bool()> stop_requested;
};

}  // namespace vellum::mkcat

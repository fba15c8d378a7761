// Print throughput: a 32767-record listing (631 pages) printed to a file, next
// to `pr -l 66` paginating the same listing into a file and `cat` copying it,
// the floor for moving that many bytes. All three run in one program so that
// they meet the same machine state.
//
//   print_bench [benchmark options]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/listing_record.hpp"
#include "platform/printer.hpp"
#include "printing/page_layout.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vellum;

constexpr int kRecords = 32767;

// A print job's key source when nobody presses a key: Poll costs what a
// non-blocking read of an idle terminal would, a function call that finds
// nothing.
class NoKeys final : public screen::KeySource {
 public:
  screen::Key Wait(bool) override { return screen::Key::Char(screen::ch::kEsc); }
  std::optional<screen::Key> Poll() override { return std::nullopt; }
};

void WriteListing(const fs::path& path) {
  std::string bytes;
  char name[16], line[128];
  for (int n = 1; n <= kRecords; ++n) {
    std::snprintf(name, sizeof name, "F%d.ZIP", n);
    std::snprintf(line, sizeof line, "%-12s %8d 01-02-93 %-49.49s\r\n", name, n * 37,
                  "A file of the listing, with a description of what it holds");
    bytes += line;
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// One pread per record, as the print command reads a listing.
format::ListingRecord ReadRecord(int fd, int record_no) {
  char bytes[format::kRecordSize] = {};
  const off_t at = static_cast<off_t>(record_no - 1) * format::kRecordSize;
  const ssize_t got = pread(fd, bytes, sizeof bytes, at);
  return format::ListingRecord::FromBytes({bytes, static_cast<std::size_t>(got > 0 ? got : 0)});
}

void Truncate(const fs::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

void PrintListingToFile(benchmark::State& state, const fs::path& listing, const fs::path& out) {
  const int fd = open(listing.c_str(), O_RDONLY | O_CLOEXEC);
  const std::array<std::string, 6> header = {
      "",
      "-=\xF0 Quilmarsh BBS \xF0=-",
      "Selected : CD-ROM-1",
      "Directory:UTILITIES",
      "    ",
      "File Name        Size   Date   D e s c r i p t i o n" + std::string(26, ' ')};
  platform::PrinterDestination printer(
      platform::ParsePrinterSettings(out.c_str(), nullptr, nullptr));
  NoKeys keys;
  for (auto _ : state) {
    state.PauseTiming();
    Truncate(out);
    state.ResumeTiming();
    auto job = printer.StartJob({});
    printing::PrinterChannel channel(*job);
    printing::PrintListing(
        kRecords, [&](int record_no) { return ReadRecord(fd, record_no); }, header, channel, keys);
    job->End();
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
}

// Runs `argv` with its output into `out` and waits for it.
void RunTool(benchmark::State& state, std::vector<std::string> argv, const fs::path& out) {
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
      state.SkipWithError("cannot start the tool");
      posix_spawn_file_actions_destroy(&actions);
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(out)));
}

}  // namespace

int main(int argc, char** argv) {
  char dir_template[] = "/tmp/vellum-print-bench-XXXXXX";
  if (mkdtemp(dir_template) == nullptr) return 1;
  const fs::path dir = dir_template;
  const fs::path listing = dir / "listing.cdr";
  WriteListing(listing);

  benchmark::RegisterBenchmark("PrintListing/631_pages", PrintListingToFile, listing,
                               dir / "printout")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("pr_l66/same_listing", RunTool,
                               std::vector<std::string>{"pr", "-l", "66", listing.string()},
                               dir / "pr.out")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("cat/same_listing", RunTool,
                               std::vector<std::string>{"cat", listing.string()}, dir / "cat.out")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}

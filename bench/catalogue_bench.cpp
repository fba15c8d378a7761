// What it costs to get at a listing. Opening a listing takes its record count
// from the file's length, so a 32767-record listing opens as fast as a short
// one; a page of 16 records is 16 reads of one record each; and unpacking a
// 2.6 MB listing and opening it is set beside a bare run of unzip on the same
// archive, which is the floor.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "catalogue/catalogue.hpp"
#include "fakes/archive_fixture.hpp"

namespace vellum::catalogue {
namespace {

constexpr int kLargestListing = format::kMaxRecords;

std::string ListingOf(int records) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(records) * format::kRecordSize);
  for (int i = 1; i <= records; ++i) bytes += testing::Record("FILE" + std::to_string(i) + ".ZIP");
  return bytes;
}

// One archive folder with ROM1.DTA (01.CDR: 10 records, 02.CDR: 32767) and a
// catalogue over it, made once for the whole run.
struct Setup {
  testing::TempDir archive_dir;
  testing::TempDir scratch_parent;
  platform::ScratchDir scratch{scratch_parent.path()};
  platform::UnzipRunner unzip;
  Catalogue catalogue{scratch, unzip, [] {}, archive_dir.path()};

  Setup() {
    testing::MakeZip(archive_dir / "ROM1.DTA",
                     {{"01.CDR", ListingOf(10)}, {"02.CDR", ListingOf(kLargestListing)}});
    testing::WriteFile(scratch.path() + "/01.CDR", ListingOf(10));
    testing::WriteFile(scratch.path() + "/02.CDR", ListingOf(kLargestListing));
  }
};

Setup& Shared() {
  static auto* setup = new Setup;  // lives for the whole run
  return *setup;
}

void BM_OpenAndCount(benchmark::State& state) {
  auto& setup = Shared();
  const std::string name = state.range(0) == 10 ? "01.CDR" : "02.CDR";
  for (auto _ : state) {
    auto listing = setup.catalogue.OpenListing(name);
    benchmark::DoNotOptimize(listing.RecordCount());
  }
}
BENCHMARK(BM_OpenAndCount)->Arg(10)->Arg(kLargestListing);

void BM_ReadPage(benchmark::State& state) {
  auto listing = Shared().catalogue.OpenListing("02.CDR");
  int top = 1;
  for (auto _ : state) {
    for (int line = 0; line < 16; ++line) benchmark::DoNotOptimize(listing.ReadRecord(top + line));
    top = top + 16 > kLargestListing - 15 ? 1 : top + 16;
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_ReadPage);

void BM_ExtractAndOpenLargestListing(benchmark::State& state) {
  auto& catalogue = Shared().catalogue;
  for (auto _ : state) {
    catalogue.ExtractListing(1, 2);
    {
      auto listing = catalogue.OpenListing("02.CDR");
      benchmark::DoNotOptimize(listing.RecordCount());
    }
    catalogue.DeleteMember("02.CDR");
  }
}
BENCHMARK(BM_ExtractAndOpenLargestListing)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UnzipAloneLargestListing(benchmark::State& state) {
  auto& setup = Shared();
  testing::TempDir out;
  const std::string archive = setup.archive_dir / "ROM1.DTA";
  for (auto _ : state) {
    testing::RunOrThrow(platform::UnzipArgv(archive, "02.CDR", out.path().string()));
    unlink((out / "02.CDR").c_str());
  }
}
BENCHMARK(BM_UnzipAloneLargestListing)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellum::catalogue

BENCHMARK_MAIN();

#include "archives/description_prefetch.hpp"

#include <sched.h>

#include <algorithm>
#include <chrono>

#include "base/build_error.hpp"

namespace vellum::mkcat {
namespace {

// How often a listing waiting for a description asks whether to stop.
constexpr std::chrono::milliseconds kStopSlice{100};

// Archives open or being read per worker: enough that the workers, given
// half a window at a time, seldom wait for the listing to open the next
// ones, nor the listing for the workers. Open archives are descriptors: the whole
// window stays well below the usual limit of 1024.
constexpr std::size_t kWindowPerWorker = 8;
constexpr std::size_t kMaxWindow = 256;

}  // namespace

unsigned AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

DescriptionPool::DescriptionPool(ArchiveDescriptionReader& reader, unsigned workers,
                                 std::function<bool()> stop_requested)
    : reader_(reader), stop_requested_(std::move(stop_requested)) {
  for (unsigned i = 0; i < std::max(1u, workers); ++i) threads_.emplace_back([this] { Work(); });
}

DescriptionPool::~DescriptionPool() {
  {
    const std::lock_guard held(lock_);
    closing_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void DescriptionPool::Submit(std::vector<std::shared_ptr<PrefetchJob>> jobs) {
  if (jobs.empty()) return;
  {
    const std::lock_guard held(lock_);
    for (auto& job : jobs) queue_.push_back(std::move(job));
  }
  // One worker is woken; each wakes the next while jobs remain (Work), so
  // the listing's thread does not pay for waking them all.
  queued_.notify_one();
}

void DescriptionPool::Wait(const PrefetchJob& job) {
  std::unique_lock held(lock_);
  awaited_ = &job;
  while (!job.done) {
    finished_.wait_for(held, kStopSlice);
    if (!job.done && stop_requested_ && stop_requested_()) {
      awaited_ = nullptr;
      throw Interrupted();
    }
  }
  awaited_ = nullptr;
}

void DescriptionPool::DropAbandoned() {
  const std::lock_guard held(lock_);
  std::erase_if(queue_, [](const auto& job) { return job.use_count() == 1; });
}

void DescriptionPool::ReadHere(PrefetchJob& job) {
  job.read = reader_.Read(*job.file, job.name);
  job.done = true;
}

void DescriptionPool::Work() {
  for (;;) {
    std::shared_ptr<PrefetchJob> job;
    bool more = false;
    {
      std::unique_lock held(lock_);
      queued_.wait(held, [&] { return closing_ || !queue_.empty(); });
      if (closing_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      more = !queue_.empty();
    }
    if (more) queued_.notify_one();
    ArchiveDescription read;
    std::exception_ptr error;
    try {
      // Once a stop has come, no more programs are started.
      if (stop_requested_ && stop_requested_()) throw Interrupted();
      read = reader_.Read(*job->file, job->name);
    } catch (...) {
      error = std::current_exception();
    }
    bool awaited = false;
    {
      const std::lock_guard held(lock_);
      job->read = std::move(read);
      job->error = error;
      job->done = true;
      awaited = awaited_ == job.get();
    }
    // Only the listing waits, and only for one job at a time.
    if (awaited) finished_.notify_one();
  }
}

FolderPrefetch::FolderPrefetch(DescriptionPool& pool, std::vector<Archive> archives)
    : pool_(pool),
      archives_(std::move(archives)),
      window_(std::min(kMaxWindow, kWindowPerWorker * pool.workers())) {
  FillWindow();
}

FolderPrefetch::~FolderPrefetch() {
  // A listing that stopped early leaves its jobs: those not started go now;
  // those running hold their own share and end on their own.
  ahead_.clear();
  pool_.DropAbandoned();
}

bool FolderPrefetch::NextIs(const std::string& name) const {
  return !ahead_.empty() && ahead_.front()->name == name;
}

ArchiveDescription FolderPrefetch::TakeNext() {
  const auto job = std::move(ahead_.front());
  ahead_.pop_front();
  pool_.Wait(*job);  // also what makes the worker's writes visible here
  FillWindow();
  if (job->error) std::rethrow_exception(job->error);
  return std::move(job->read);
}

void FolderPrefetch::FillWindow() {
  // Refilled by halves, so that the workers are woken once for many jobs.
  if (ahead_.size() > window_ / 2) return;
  std::vector<std::shared_ptr<PrefetchJob>> opened;
  while (ahead_.size() < window_ && next_opened_ < archives_.size()) {
    auto& archive = archives_[next_opened_++];
    auto job = std::make_shared<PrefetchJob>();
    job->name = std::move(archive.name);
    try {
      job->file = archive.open();
      if (!job->file->ReadableFromAnyThread()) pool_.ReadHere(*job);
    } catch (...) {
      job->error = std::current_exception();
      job->done = true;
    }
    ahead_.push_back(job);
    if (!job->done) opened.push_back(std::move(job));
  }
  pool_.Submit(std::move(opened));
}

}  // namespace vellum::mkcat

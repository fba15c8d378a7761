// Archives' descriptions read on worker threads, ahead of the listing that
// takes them. The listing names a folder's archives in its own order and
// takes their descriptions in that order, so the catalogue, the summary and
// the report are the same whatever order the reads end in; everything that
// counts or reports stays on the listing's thread.
//
// Files are opened on the listing's thread (a disc image's reader is not
// thread-safe); the workers read those that may be read from any thread,
// the listing's thread the others, in turn. At most a window of archives
// of a folder are open or read at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archives/archive_descriptions.hpp"
#include "base/file_reader.hpp"

namespace vellum::mkcat {

// The number of processors this process may run on.
unsigned AvailableCores();

// One archive to read: its name (which tells its format) and, once opened,
// what reading it gave.
struct PrefetchJob {
  std::string name;
  std::unique_ptr<FileReader> file;
  ArchiveDescription read;
  std::exception_ptr error;  // what opening or reading it threw
  bool done = false;
};

// The worker threads.
class DescriptionPool {
 public:
  // `workers` threads (at least one) read with `reader`; `stop_requested`,
  // when set, is asked while the listing waits.
  DescriptionPool(ArchiveDescriptionReader& reader, unsigned workers,
                  std::function<bool()> stop_requested = {});
  // Jobs not started are dropped; those running end first.
  ~DescriptionPool();
  DescriptionPool(const DescriptionPool&) = delete;
  DescriptionPool& operator=(const DescriptionPool&) = delete;

  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }
  // Queues `jobs`.
  void Submit(std::vector<std::shared_ptr<PrefetchJob>> jobs);
  // Waits until `job` is done. Throws Interrupted at a stop.
  void Wait(const PrefetchJob& job);
  // Drops the jobs not started that no one but the queue holds.
  void DropAbandoned();
  // Reads `job` on the calling thread.
  void ReadHere(PrefetchJob& job);

 private:
  void Work();

  ArchiveDescriptionReader& reader_;
  std::function<bool()> stop_requested_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<std::shared_ptr<PrefetchJob>> queue_;
  const PrefetchJob* awaited_ = nullptr;  // the job the listing waits for
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// One folder's archives, read ahead.
class FolderPrefetch {
 public:
  struct Archive {
    std::string name;  // as ArchiveDescriptionReader::Read takes it
    std::function<std::unique_ptr<FileReader>()> open;  // called on this thread; may throw
  };
  FolderPrefetch(DescriptionPool& pool, std::vector<Archive> archives);
  ~FolderPrefetch();
  FolderPrefetch(const FolderPrefetch&) = delete;
  FolderPrefetch& operator=(const FolderPrefetch&) = delete;

  // Whether the next archive to take is `name`.
  bool NextIs(const std::string& name) const;
  // What reading the next archive gave; rethrows what opening or reading it
  // threw.
  ArchiveDescription TakeNext();

 private:
  void FillWindow();

  DescriptionPool& pool_;
  std::vector<Archive> archives_;
  std::size_t window_;
  std::size_t next_opened_ = 0;                     // archives_[next_opened_] is the next to open
  std::deque<std::shared_ptr<PrefetchJob>> ahead_;  // opened, not taken, in order
};

}  // namespace vellum::mkcat

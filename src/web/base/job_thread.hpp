// A thread of the site's own that does jobs in the order they are given,
// while the caller goes on: the export makes pages and the search's parts
// while the discs are still being read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vellum::web {

class JobThread {
 public:
  // `most_pending`: how many jobs may be queued or under way at once.
  explicit JobThread(std::size_t most_pending = 2);
  // Stops the thread, with whatever it had still to do.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Queues a job, once fewer than `most_pending` wait (what a job holds, such
  // as a listing, is held no longer than that). Once one has failed, the
  // rest are dropped.
  void Run(std::function<void()> job);
  // Queues `job` (taking it) when there is room at once; false, leaving it,
  // when there is none.
  bool TryRun(std::function<void()>& job);
  // Waits until every job given is done; throws what a job threw.
  void Drain();

 private:
  void Work(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;  // a job has come
  std::condition_variable done_;      // a job is done
  std::deque<std::function<void()>> jobs_;
  std::size_t most_pending_;
  std::size_t pending_ = 0;  // jobs queued or being done
  std::exception_ptr failure_;
  std::jthread thread_;  // last: it starts once all it uses is there
};

}  // namespace vellum::web

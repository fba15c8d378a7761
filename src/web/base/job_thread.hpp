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
  JobThread();
  // Stops the thread, with whatever it had still to do.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Queues a job, once fewer than kMostPending wait (what a job holds, such
  // as a listing, is held no longer than that). Once one has failed, the
  // rest are dropped.
  void Run(std::function<void()> job);
  // Waits until every job given is done; throws what a job threw.
  void Drain();

 private:
  static constexpr std::size_t kMostPending = 2;
  void Work(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;  // a job has come
  std::condition_variable done_;      // a job is done
  std::deque<std::function<void()>> jobs_;
  std::size_t pending_ = 0;  // jobs queued or being done
  std::exception_ptr failure_;
  std::jthread thread_;  // last: it starts once all it uses is there
};

}  // namespace vellum::web

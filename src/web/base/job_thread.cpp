/*
 * Runs queued jobs one at a time on its own thread, outside the lock. Callers raise the pending
 * count as they queue; the worker lowers it after each job and wakes those waiting for room or for
 * the end. The first exception is kept for good: later jobs are taken but not run, and every drain
 * throws it again.
 */
#include "web/base/job_thread.hpp"

#include <pthread.h>
#include <signal.h>

namespace vellum::web {
namespace {

// Signals that end the program go to the thread that waits for them; only
// a fault of this thread's own stays with it.
void KeepSignalsForTheMainThread() {
  sigset_t signals;
  sigfillset(&signals);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS}) {
    sigdelset(&signals, fault);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

JobThread::JobThread(std::size_t most_pending)
    : most_pending_(most_pending), thread_([this](const std::stop_token& stop) {
        KeepSignalsForTheMainThread();
        Work(stop);
      }) {}

JobThread::~JobThread() {
  thread_.request_stop();
  thread_.join();
}

void JobThread::Run(std::function<void()> job) {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ < most_pending_; });
    jobs_.push_back(std::move(job));
    ++pending_;
  }
  wake_.notify_one();
}

bool JobThread::TryRun(std::function<void()>& job) {
  {
    const std::lock_guard lock(mutex_);
    // The job under way counts too: with a limit of 2, one running and one queued leave no room.
    if (pending_ >= most_pending_) return false;
    jobs_.push_back(std::move(job));
    ++pending_;
  }
  wake_.notify_one();
  return true;
}

void JobThread::Drain() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return pending_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

void JobThread::Work(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The wait returns true while jobs are queued even after a stop request, hence the second check.
  while (wake_.wait(lock, stop, [&] { return !jobs_.empty(); }) && !stop.stop_requested()) {
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    const bool wanted = !failure_;
    lock.unlock();
    try {
      if (wanted) job();
    } catch (...) {
      const std::lock_guard failed(mutex_);
      failure_ = std::current_exception();
    }
    job = nullptr;  // what it held goes here, not under the lock
    lock.lock();
    --pending_;
    // Wakes all, since Run and Drain wait here for different conditions.
    done_.notify_all();
  }
}

}  // namespace vellum::web

// Work done on a few threads and handed over in its own order: jobs 0 to
// n-1 run on the workers, each as soon as a worker is free and the memory
// it may take fits the budget, and the caller's thread takes each result
// in job order as soon as it and all before it are done. So the first
// result is out as soon as its job is, and what waits to be taken never
// holds more than the budget (one job alone may always run, however large).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vellum::app {

template <typename Result>
struct OrderedWork {
  std::size_t jobs = 0;
  std::size_t threads = 1;
  std::uint64_t budget_bytes = 0;
  // What job i may hold while it runs, before it is known.
  std::function<std::uint64_t(std::size_t)> cost;
  // The job itself, on worker `worker` (0 to threads - 1, for what a worker
  // keeps from job to job). An exception it throws is rethrown on the
  // caller's thread when its turn comes, and nothing after it is taken.
  std::function<Result(std::size_t job, std::size_t worker)> work;
  // What a done job's result holds until it is taken.
  std::function<std::uint64_t(const Result&)> held;
  // Takes job i's result, on the caller's thread, in job order. An
  // exception from it stops the workers (after their current job) and goes
  // on up.
  std::function<void(std::size_t, Result&)> take;
  // Asked on the caller's thread at least every kWaitSlice while it waits
  // (a stop signal's check, which may throw).
  std::function<void()> while_waiting;

  // Set once the run ends (early too: a failure, or the caller's
  // exception), before the workers are joined, so that a long job can give
  // up at once.
  std::atomic<bool>* stopping = nullptr;

  static constexpr std::chrono::milliseconds kWaitSlice{20};

  void Run() const;
};

template <typename Result>
void OrderedWork<Result>::Run() const {
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    std::uint64_t held = 0;
    bool done = false;
  };
  std::vector<Slot> slots(jobs);
  std::mutex lock;
  std::condition_variable can_start, finished;
  std::size_t next = 0;
  std::uint64_t in_use = 0;
  bool stop = false;

  const auto startable = [&] {
    return stop || next == jobs || in_use == 0 || in_use + cost(next) <= budget_bytes;
  };
  // Each change wakes one worker, which wakes the next if it, too, can
  // start: no herd of workers woken to find nothing to do.
  // Runs `job`, whose cost is counted, and leaves its result in its slot.
  const auto run = [&](std::size_t job, std::uint64_t job_cost, std::size_t me) {
    Slot done;
    try {
      done.result.emplace(work(job, me));
      done.held = held(*done.result);
    } catch (...) {
      done.failure = std::current_exception();
    }
    done.done = true;
    const std::lock_guard guard(lock);
    in_use = in_use - job_cost + done.held;
    slots[job] = std::move(done);
    finished.notify_one();
    can_start.notify_one();
  };
  // Each change wakes one worker, which wakes the next if it, too, can
  // start: no herd of workers woken to find nothing to do.
  const auto worker = [&](std::size_t me) {
    std::unique_lock guard(lock);
    for (;;) {
      can_start.wait(guard, startable);
      if (stop || next == jobs) {
        can_start.notify_one();
        return;
      }
      const std::size_t job = next++;
      const std::uint64_t job_cost = cost(job);
      in_use += job_cost;
      if (startable()) can_start.notify_one();
      guard.unlock();
      run(job, job_cost, me);
      guard.lock();
    }
  };

  std::vector<std::jthread> workers;
  std::jthread launcher;
  // Stops and joins the workers on every way out, an exception's too.
  struct Stopper {
    std::mutex& lock;
    bool& stop;
    std::condition_variable& can_start;
    std::jthread& launcher;
    std::vector<std::jthread>& workers;
    std::atomic<bool>* stopping;
    ~Stopper() {
      {
        const std::lock_guard guard(lock);
        stop = true;
      }
      if (stopping) *stopping = true;
      can_start.notify_all();
      if (launcher.joinable()) launcher.join();
      workers.clear();
    }
  } stopper{lock, stop, can_start, launcher, workers, stopping};

  // The first job is the caller's own, which would only wait for it: it
  // starts at once, while another thread starts the other workers.
  const std::size_t worker_count = std::min(std::max<std::size_t>(threads, 1), jobs);
  if (jobs > 0) {
    std::uint64_t first_cost = 0;
    {
      const std::lock_guard guard(lock);
      first_cost = cost(0);
      in_use += first_cost;
      next = 1;
    }
    launcher = std::jthread([&] {
      for (std::size_t i = 1; i < worker_count; ++i) workers.emplace_back(worker, i);
    });
    run(0, first_cost, 0);
    launcher.join();
    workers.emplace_back(worker, 0);
  }

  for (std::size_t job = 0; job < jobs; ++job) {
    std::unique_lock guard(lock);
    while (!slots[job].done) {
      finished.wait_for(guard, kWaitSlice);
      guard.unlock();
      if (while_waiting) while_waiting();
      guard.lock();
    }
    Slot slot = std::move(slots[job]);
    guard.unlock();
    if (slot.failure) std::rethrow_exception(slot.failure);
    take(job, *slot.result);
    slot.result.reset();
    guard.lock();
    in_use -= slot.held;
    can_start.notify_one();
  }
}

}  // namespace vellum::app

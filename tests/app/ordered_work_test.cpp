#include "app/ordered_work.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vellum::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Work whose results are their job numbers, costing nothing.
OrderedWork<int> Numbers(std::size_t jobs, std::size_t threads) {
  OrderedWork<int> work;
  work.jobs = jobs;
  work.threads = threads;
  work.budget_bytes = 100;
  work.cost = [](std::size_t) { return std::uint64_t{0}; };
  work.held = [](const int&) { return std::uint64_t{0}; };
  work.work = [](std::size_t job, std::size_t) { return static_cast<int>(job); };
  return work;
}

TEST(OrderedWorkTest, ResultsComeInJobOrderAndTheFirstBeforeTheLastIsDone) {
  auto work = Numbers(8, 4);
  std::atomic<bool> first_taken = false;
  std::atomic<bool> last_saw_first = false;
  work.work = [&](std::size_t job, std::size_t) {
    // Later jobs finish first, but for the last, which waits for the first
    // to be taken (as a reader waits for find's first hit).
    if (job == 7) {
      for (int i = 0; i < 400 && !first_taken; ++i) std::this_thread::sleep_for(5ms);
      last_saw_first = first_taken.load();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (7 - job)));
    }
    return static_cast<int>(job);
  };
  std::vector<int> taken;
  work.take = [&](std::size_t job, int& result) {
    EXPECT_EQ(result, static_cast<int>(job));
    taken.push_back(result);
    first_taken = true;
  };
  work.Run();
  EXPECT_THAT(taken, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_TRUE(last_saw_first);
}

TEST(OrderedWorkTest, WhatRunsAndWhatWaitsToBeTakenStaysInTheBudget) {
  auto work = Numbers(12, 8);
  work.budget_bytes = 25;
  work.cost = [](std::size_t) { return std::uint64_t{10}; };
  work.held = [](const int&) { return std::uint64_t{10}; };
  std::atomic<int> running = 0, most_running = 0, done = 0;
  work.work = [&](std::size_t job, std::size_t) {
    const int now = ++running;
    for (int seen = most_running; now > seen && !most_running.compare_exchange_weak(seen, now);) {
    }
    // The first job is slow: the others may not pile up behind it.
    std::this_thread::sleep_for(job == 0 ? 50ms : 2ms);
    --running;
    ++done;
    return static_cast<int>(job);
  };
  std::vector<int> done_at_take;
  work.take = [&](std::size_t, int&) { done_at_take.push_back(done); };
  work.Run();
  EXPECT_EQ(most_running, 2);
  ASSERT_EQ(done_at_take.size(), 12U);
  EXPECT_LE(done_at_take.front(), 2);  // the slow one, and one held behind it
}

TEST(OrderedWorkTest, AJobTooLargeForTheBudgetRunsAlone) {
  auto work = Numbers(3, 4);
  work.budget_bytes = 10;
  work.cost = [](std::size_t) { return std::uint64_t{1000}; };
  std::vector<int> taken;
  work.take = [&](std::size_t, int& result) { taken.push_back(result); };
  work.Run();
  EXPECT_THAT(taken, ElementsAre(0, 1, 2));
}

TEST(OrderedWorkTest, AFailureEndsTheRunInItsTurn) {
  {
    auto work = Numbers(6, 3);
    work.work = [](std::size_t job, std::size_t) {
      if (job == 3) throw std::runtime_error("job 3");
      return static_cast<int>(job);
    };
    std::vector<int> taken;
    work.take = [&](std::size_t, int& result) { taken.push_back(result); };
    EXPECT_THROW(work.Run(), std::runtime_error);
    EXPECT_THAT(taken, ElementsAre(0, 1, 2));
  }
  {
    // A reader gone: the workers stop after the job they are on.
    auto work = Numbers(1000, 2);
    std::atomic<int> started = 0;
    work.work = [&](std::size_t job, std::size_t) {
      ++started;
      std::this_thread::sleep_for(1ms);
      return static_cast<int>(job);
    };
    work.take = [](std::size_t, int&) { throw std::runtime_error("gone"); };
    EXPECT_THROW(work.Run(), std::runtime_error);
    EXPECT_LT(started, 50);
  }
}

}  // namespace
}  // namespace vellum::app

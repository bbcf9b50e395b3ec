// Worker threads run the routine on a thread of their own and are not waited for.
#include "app/start_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace orvendel {
namespace {

// Tells when the thread that ran a routine is done with it. The routine
// captures token(); the token goes with the routine, which start_worker's
// thread drops only after the routine returned or what it threw was caught.
class RoutineDropped {
 public:
  // The only token: the test keeps none, so the routine's is the last.
  std::shared_ptr<void> token() { return std::move(token_); }
  // Waits for the routine to go; false after 10 s (a hang).
  bool wait() { return dropped_.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }

 private:
  struct Token {
    std::promise<void> dropped;
    ~Token() { dropped.set_value(); }
  };
  std::shared_ptr<Token> token_ = std::make_shared<Token>();
  std::future<void> dropped_ = token_->dropped.get_future();
};

TEST(StartWorkerTest, RunsTheRoutineOnANewDetachedThread) {
  std::promise<std::thread::id> ran_on;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  RoutineDropped dropped;
  ASSERT_TRUE(start_worker([&, released, token = dropped.token()] {
    ran_on.set_value(std::this_thread::get_id());
    released.wait();
    finished = true;
  }));
  auto id = ran_on.get_future();
  ASSERT_EQ(id.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
  // start_worker returned while the routine was still running.
  EXPECT_FALSE(finished);
  release.set_value();
  ASSERT_TRUE(dropped.wait());
  EXPECT_TRUE(finished);
}

TEST(StartWorkerTest, WhatTheRoutineThrowsEndsItsThreadOnly) {
  // Set while the exception unwinds the routine: an exception that nothing
  // catches ends the process instead, unwound or not.
  std::atomic<bool> unwound{false};
  struct Unwinding {
    std::atomic<bool>& flag;
    ~Unwinding() { flag = true; }
  };
  RoutineDropped dropped;
  ASSERT_TRUE(start_worker([&unwound, token = dropped.token()] {
    Unwinding unwinding{unwound};
    throw std::runtime_error("from the routine");
  }));
  // Dropped after the catch: the process lived through the throw.
  ASSERT_TRUE(dropped.wait());
  EXPECT_TRUE(unwound);
}

}  // namespace
}  // namespace orvendel

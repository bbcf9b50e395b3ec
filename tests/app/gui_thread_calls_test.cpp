// Calls handed from workers to the GUI thread: run there and over when run
// returns, served by a nested event loop, and released unrun when the
// receiver goes.
#include "app/gui_thread_calls.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/app/window_test_support.h"

namespace orvendel::testing {
namespace {

// Threads that each count in done when their routine has returned.
class WorkerThreads {
 public:
  ~WorkerThreads() {
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.detach();  // deadlocked: nothing more to learn from it
    }
  }
  template <typename Routine>
  void start(Routine routine) {
    threads_.emplace_back([this, routine] {
      routine();
      ++done_;
    });
  }
  // Runs the GUI thread's event loop until every routine has returned, and
  // joins their threads; false when one never did.
  bool finish() {
    if (!wait_until([&] { return done_ == static_cast<int>(threads_.size()); })) return false;
    for (auto& thread : threads_) thread.join();
    return true;
  }

 private:
  std::atomic<int> done_{0};
  std::vector<std::thread> threads_;
};

TEST(GuiThreadCallsTest, ACallOnTheGuiThreadRunsAtOnce) {
  GuiThreadCalls calls;
  int ran = 0;
  EXPECT_TRUE(calls.run([&] {
    ++ran;
    calls.run([&] { ++ran; });  // from inside another call
  }));
  EXPECT_EQ(ran, 2);
  EXPECT_THROW(calls.run([] { throw std::runtime_error("on the GUI thread"); }),
               std::runtime_error);
}

TEST(GuiThreadCallsTest, AWorkersCallRunsOnTheGuiThreadAndIsOverWhenRunReturns) {
  GuiThreadCalls calls;
  const std::thread::id gui_thread = std::this_thread::get_id();
  // Plain values: the hand-off alone orders the two threads' accesses.
  int handed = 0, written = 0, seen = 0;
  std::thread::id ran_on;
  bool ran = false;
  WorkerThreads workers;
  workers.start([&] {
    handed = 7;
    ran = calls.run([&] {
      ran_on = std::this_thread::get_id();
      written = handed * 6;
    });
    seen = written;
  });
  ASSERT_TRUE(workers.finish());
  EXPECT_TRUE(ran);
  EXPECT_EQ(ran_on, gui_thread);
  EXPECT_EQ(seen, 42);
}

// As while a context menu is open: the GUI thread is inside an event handler
// that runs an event loop of its own.
TEST(GuiThreadCallsTest, AWorkersCallIsServedByANestedEventLoop) {
  GuiThreadCalls calls;
  bool in_handler = false, ran_in_handler = false, handled = false;
  WorkerThreads workers;
  QTimer::singleShot(0, &calls, [&] {
    in_handler = true;
    workers.start([&] { calls.run([&] { ran_in_handler = in_handler; }); });
    EXPECT_TRUE(workers.finish());  // the nested loop
    in_handler = false;
    handled = true;
  });
  ASSERT_TRUE(wait_until([&] { return handled; }));
  EXPECT_TRUE(ran_in_handler);
}

// Takes every event of the object it watches: a worker's wake-up taken here
// leaves its call waiting.
class EventTaker : public QObject {
 public:
  int taken = 0;

 protected:
  bool eventFilter(QObject*, QEvent*) override {
    ++taken;
    return true;
  }
};

TEST(GuiThreadCallsTest, CallsStillWaitingWhenTheReceiverGoesAreReleasedUnrun) {
  constexpr int kWaiting = 3;
  auto calls = std::make_unique<GuiThreadCalls>();
  EventTaker taker;
  calls->installEventFilter(&taker);
  std::atomic<int> ran{0}, dropped{0};
  WorkerThreads workers;
  for (int i = 0; i < kWaiting; ++i) {
    workers.start([&, receiver = calls.get()] {
      if (!receiver->run([&] { ++ran; })) ++dropped;
    });
  }
  // Each call is in the queue before its wake-up is posted.
  ASSERT_TRUE(wait_until([&] { return taker.taken == kWaiting; }));
  calls.reset();
  ASSERT_TRUE(workers.finish());
  EXPECT_EQ(dropped, kWaiting);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace orvendel::testing

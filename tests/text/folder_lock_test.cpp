// The folder lock: what flock's answers mean, two holders in one process,
// a wait that ends when the folder comes free or when it is stopped (told
// by the test, never by a time passing), and a holder killed.
#include "text/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "support/temporary_folder.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::TemporaryFolder;

TEST(FolderLock, WhatFlockSays) {
  const struct {
    int result;
    int err;
    LockAttempt want;
  } rows[] = {
      {0, 0, LockAttempt::kHeld},
      {0, EWOULDBLOCK, LockAttempt::kHeld},  // err is not looked at
      {-1, EWOULDBLOCK, LockAttempt::kBusy},
      {-1, EINTR, LockAttempt::kTryAgain},
      {-1, ENOLCK, LockAttempt::kUnsupported},
      {-1, EOPNOTSUPP, LockAttempt::kUnsupported},
      {-1, EINVAL, LockAttempt::kUnsupported},
      {-1, EBADF, LockAttempt::kUnsupported},
  };
  for (const auto& r : rows)
    EXPECT_EQ(read_lock_attempt(r.result, r.err), r.want) << r.result << " " << r.err;
}

TEST(FolderLock, OneHolderAtATimeWithinOneProcess) {
  TemporaryFolder root;
  std::filesystem::create_directory(root / "连载评书");
  const Text folder = root.path().string() + "/" + "连载评书"_gbk;

  FolderLock first = FolderLock::try_lock(folder);
  ASSERT_EQ(first.state(), FolderLockState::kHeld);
  EXPECT_EQ(FolderLock::try_lock(folder).state(), FolderLockState::kBusy);
  // Another folder is free meanwhile.
  EXPECT_TRUE(FolderLock::try_lock(root.path().string()).held());

  FolderLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());
  EXPECT_EQ(FolderLock::try_lock(folder).state(), FolderLockState::kBusy);

  moved.release();
  EXPECT_EQ(moved.state(), FolderLockState::kNoFolder);
  FolderLock second = FolderLock::try_lock(folder);
  EXPECT_TRUE(second.held());
  moved = std::move(second);  // the lock goes with the move, none is let go
  EXPECT_EQ(FolderLock::try_lock(folder).state(), FolderLockState::kBusy);
}

TEST(FolderLock, WhatCannotBeOpenedIsNoFolder) {
  TemporaryFolder root;
  std::ofstream(root / "file") << "x";
  const struct {
    Text folder;
    int error;
  } rows[] = {
      {"", ENOENT},
      {root.path().string() + "/missing", ENOENT},
      {root.path().string() + "/file", ENOTDIR},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.folder);
    const FolderLock lock = FolderLock::try_lock(r.folder);
    EXPECT_EQ(lock.state(), FolderLockState::kNoFolder);
    EXPECT_EQ(lock.error(), r.error);
    std::stop_source stop;
    int told = 0;
    EXPECT_EQ(FolderLock::wait(r.folder, stop.get_token(), [&] { ++told; }).state(),
              FolderLockState::kNoFolder);
    EXPECT_EQ(told, 0);
  }
}

// How a wait ends, each row with what on_wait does when it is told that
// another holds the folder.
TEST(FolderLock, AWaitEndsWhenTheFolderIsFreeOrWhenStopped) {
  enum class Holder { kNone, kHeldThenReleasedByOnWait, kHeldThenStoppedByOnWait, kStoppedBefore };
  const struct {
    Holder holder;
    FolderLockState want;
    int told;
  } rows[] = {
      {Holder::kNone, FolderLockState::kHeld, 0},
      {Holder::kHeldThenReleasedByOnWait, FolderLockState::kHeld, 1},
      {Holder::kHeldThenStoppedByOnWait, FolderLockState::kStopped, 1},
      {Holder::kStoppedBefore, FolderLockState::kStopped, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.holder));
    TemporaryFolder root;
    const Text folder = root.path().string();
    FolderLock other;
    if (r.holder != Holder::kNone) other = FolderLock::try_lock(folder);
    std::stop_source stop;
    if (r.holder == Holder::kStoppedBefore) stop.request_stop();
    int told = 0;
    // An hour between tries: only on_wait's doing can end the wait.
    const FolderLock lock = FolderLock::wait(
        folder, stop.get_token(),
        [&] {
          ++told;
          if (r.holder == Holder::kHeldThenReleasedByOnWait) other.release();
          if (r.holder == Holder::kHeldThenStoppedByOnWait) stop.request_stop();
        },
        std::chrono::hours(1));
    EXPECT_EQ(lock.state(), r.want);
    EXPECT_EQ(told, r.told);
    // A stopped wait holds nothing: the other still holds, or the folder is free.
    if (r.want == FolderLockState::kStopped) {
      EXPECT_EQ(FolderLock::try_lock(folder).held(), !other.held());
    }
  }
}

// A stop asked from another thread wakes the wait at once, an hour between
// tries notwithstanding: the test would hang (and time out) otherwise.
TEST(FolderLock, AStopFromAnotherThreadEndsTheWaitAtOnce) {
  TemporaryFolder root;
  const Text folder = root.path().string();
  const FolderLock other = FolderLock::try_lock(folder);
  std::stop_source stop;
  std::promise<void> waiting;
  std::thread stopper([&] {
    waiting.get_future().wait();
    stop.request_stop();
  });
  int told = 0;
  const FolderLock lock = FolderLock::wait(
      folder, stop.get_token(),
      [&] {
        ++told;
        waiting.set_value();
      },
      std::chrono::hours(1));
  stopper.join();
  EXPECT_EQ(lock.state(), FolderLockState::kStopped);
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(other.held());
}

// The holder lets go on another thread while the wait polls: the wait then
// takes the folder, and has told its wait only once however often it tried.
TEST(FolderLock, AWaitTakesTheFolderOnceAnotherHolderLetsGo) {
  TemporaryFolder root;
  const Text folder = root.path().string();
  FolderLock other = FolderLock::try_lock(folder);
  std::promise<void> waiting;
  std::thread holder([&] {
    waiting.get_future().wait();
    other.release();
  });
  int told = 0;
  std::stop_source stop;
  const FolderLock lock = FolderLock::wait(
      folder, stop.get_token(),
      [&] {
        ++told;
        waiting.set_value();
      },
      std::chrono::milliseconds(1));
  holder.join();
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(told, 1);
}

// A process that holds the folder and is killed lets it go with its end.
TEST(FolderLock, AKilledHolderLetsTheFolderGo) {
  TemporaryFolder root;
  const Text folder = root.path().string();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    const FolderLock lock = FolderLock::try_lock(folder);
    const char held = lock.held() ? 'h' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // holds it until killed
  }
  ::close(ready[1]);
  char held = 0;
  EXPECT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(held, 'h');
  EXPECT_EQ(FolderLock::try_lock(folder).state(), FolderLockState::kBusy);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(FolderLock::try_lock(folder).held());
}

}  // namespace
}  // namespace orvendel

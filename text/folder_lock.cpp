/*
 * Takes an exclusive, non-blocking flock on a descriptor of the folder itself, opened from the GBK
 * path after converting it to UTF-8. try_lock makes one attempt, retries at once only when a
 * signal interrupts flock, and keeps the descriptor only when it gets the lock. wait repeats
 * try_lock until the result is not kBusy, calls on_wait once, and sleeps on a condition that only
 * the stop token wakes. Moves hand the descriptor over and leave the source holding nothing.
 */
#include "text/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "text/encoding.h"

namespace orvendel {

LockAttempt read_lock_attempt(int result, int err) {
  if (result == 0) return LockAttempt::kHeld;
  if (err == EWOULDBLOCK) return LockAttempt::kBusy;
  if (err == EINTR) return LockAttempt::kTryAgain;
  return LockAttempt::kUnsupported;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, FolderLockState::kNoFolder)),
      error_(std::exchange(other.error_, 0)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Lets go of what this object holds before taking the other's descriptor, so assigning over a
    // held lock frees that folder first.
    release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, FolderLockState::kNoFolder);
    error_ = std::exchange(other.error_, 0);
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  // Closing the only descriptor of the open file description lets the lock go.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  state_ = FolderLockState::kNoFolder;
  error_ = 0;
}

FolderLock FolderLock::try_lock(const Text& folder) {
  FolderLock lock;
  if (folder.empty()) {
    lock.error_ = ENOENT;
    return lock;
  }
  const std::string native = convert_encoding(folder, Encoding::kGbk, Encoding::kUtf8);
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    lock.error_ = errno;
    return lock;
  }
  for (;;) {
    const int result = ::flock(fd, LOCK_EX | LOCK_NB);
    // errno is read at once, before another call can overwrite it.
    const int err = result == 0 ? 0 : errno;
    switch (read_lock_attempt(result, err)) {
      case LockAttempt::kTryAgain:
        continue;
      case LockAttempt::kHeld:
        lock.fd_ = fd;
        lock.state_ = FolderLockState::kHeld;
        return lock;
      case LockAttempt::kBusy:
        lock.state_ = FolderLockState::kBusy;
        break;
      case LockAttempt::kUnsupported:
        lock.state_ = FolderLockState::kUnsupported;
        lock.error_ = err;
        break;
    }
    ::close(fd);
    return lock;
  }
}

FolderLock FolderLock::wait(const Text& folder, std::stop_token stop,
                            const std::function<void()>& on_wait,
                            std::chrono::milliseconds poll_interval) {
  // Woken early only by a stop request: the condition is never notified
  // otherwise, and the mutex guards nothing else.
  std::mutex mutex;
  std::condition_variable_any woken;
  bool told = false;
  for (;;) {
    if (stop.stop_requested()) {
      FolderLock stopped;
      stopped.state_ = FolderLockState::kStopped;
      return stopped;
    }
    FolderLock lock = try_lock(folder);
    // Any state but kBusy ends the wait, so kNoFolder and kUnsupported return on the first try
    // without calling on_wait.
    if (lock.state() != FolderLockState::kBusy) return lock;
    if (!told) {
      told = true;
      if (on_wait) on_wait();
      continue;  // on_wait may have freed the folder or asked to stop
    }
    std::unique_lock guard(mutex);
    // The predicate is always false, so this returns only when poll_interval passes or stop is
    // requested, and the loop top then gives kStopped.
    woken.wait_for(guard, stop, poll_interval, [] { return false; });
  }
}

}  // namespace orvendel

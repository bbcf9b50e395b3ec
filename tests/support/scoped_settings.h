#pragma once
// The process-wide settings tests change (the length of a retry's second,
// the transfer time-outs, the largest file the process may write), each
// through a guard that puts the setting back when it goes, so that a failed
// assertion cannot leave it changed for the next test.

#include <sys/resource.h>

#include <chrono>
#include <csignal>

#include "catalogue/retry_policy.h"
#include "web/transfer_timeouts.h"

namespace orvendel::testing {

// One second of every retry wait lasts length while the guard lives.
class RetrySecond {
 public:
  explicit RetrySecond(std::chrono::milliseconds length) : saved_(retry_second()) {
    set_retry_second(length);
  }
  ~RetrySecond() { set_retry_second(saved_); }
  RetrySecond(const RetrySecond&) = delete;
  RetrySecond& operator=(const RetrySecond&) = delete;

 private:
  std::chrono::milliseconds saved_;
};

// The transfer time-outs are timeouts while the guard lives.
class TransferTimeoutsSet {
 public:
  explicit TransferTimeoutsSet(TransferTimeouts timeouts) : saved_(transfer_timeouts()) {
    set_transfer_timeouts(timeouts);
  }
  ~TransferTimeoutsSet() { set_transfer_timeouts(saved_); }
  TransferTimeoutsSet(const TransferTimeoutsSet&) = delete;
  TransferTimeoutsSet& operator=(const TransferTimeoutsSet&) = delete;

 private:
  TransferTimeouts saved_;
};

// No file of the process may grow past bytes while the guard lives: a write
// beyond fails with EFBIG instead of raising SIGXFSZ, which is ignored
// meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : saved_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
    rlimit small = saved_limit_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
    std::signal(SIGXFSZ, saved_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  void (*saved_handler_)(int);
};

}  // namespace orvendel::testing

#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP turned into a stop request that the
// commands pass to every transfer.

#include <atomic>
#include <stop_token>
#include <thread>

namespace orvendel::cli {

// Made first thing in main, before any other thread: from then on the
// signals are held back in every thread and taken by a thread of its own,
// which requests the stop. A signal ignored when the program started (as
// under nohup) stays ignored. Destroying it ends that thread; the signals
// stay held back.
class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  std::stop_token token() const { return stop_.get_token(); }
  // The number of the first signal that came; 0 while none did.
  int signal() const { return signal_.load(); }

 private:
  std::stop_source stop_;
  std::atomic<int> signal_{0};
  std::jthread watcher_;
};

}  // namespace orvendel::cli

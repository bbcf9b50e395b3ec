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
// under nohup) stays ignored. Destroying it wakes and ends that thread at
// once; the signals stay held back. Should the descriptors it takes the
// signals by not be had, the signals keep their default actions and end the
// program without the stop.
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
  int signals_ = -1;  // the held-back signals, as a signalfd
  int wake_ = -1;     // an eventfd written to end the watcher
  std::jthread watcher_;
};

}  // namespace orvendel::cli

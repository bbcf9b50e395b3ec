#include "cli/stop_signals.h"

#include <signal.h>

#include <ctime>

#include "text/ending_signals.h"

namespace orvendel::cli {
namespace {

// The ending signals the program heeds. One that it was started ignoring
// must not be held back either: a signal held back is kept for sigtimedwait
// even while its action is to ignore it.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : ending_signals_to_heed()) sigaddset(&set, s);
  return set;
}

}  // namespace

StopOnSignals::StopOnSignals() {
  const sigset_t set = ending_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  watcher_ = std::jthread([this, set](std::stop_token ending) {
    // Woken every 100 ms to see whether the program is ending.
    const timespec wait{0, 100'000'000};
    while (!ending.stop_requested()) {
      const int s = sigtimedwait(&set, nullptr, &wait);
      if (s <= 0) continue;
      int none = 0;
      signal_.compare_exchange_strong(none, s);
      stop_.request_stop();
    }
  });
}

StopOnSignals::~StopOnSignals() = default;

}  // namespace orvendel::cli

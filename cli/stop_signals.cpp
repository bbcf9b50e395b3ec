#include "cli/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "text/ending_signals.h"

namespace orvendel::cli {
namespace {

// The ending signals the program heeds. One that it was started ignoring
// must not be held back either: a signal held back is kept for the signal
// descriptor even while its action is to ignore it.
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
  signals_ = signalfd(-1, &set, SFD_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC);
  if (signals_ < 0 || wake_ < 0) {
    // No descriptor to take them by: the signals keep their own actions,
    // which end the program at once, rather than being held back unheard.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  // The thread sleeps until a signal comes or the object is destroyed, so
  // that the program ends the moment its work is done.
  watcher_ = std::jthread([this] {
    pollfd watched[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
      if (poll(watched, 2, -1) < 0) continue;  // interrupted
      if (watched[1].revents != 0) return;
      signalfd_siginfo info;
      if (read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
      int none = 0;
      signal_.compare_exchange_strong(none, static_cast<int>(info.ssi_signo));
      stop_.request_stop();
    }
  });
}

StopOnSignals::~StopOnSignals() {
  if (watcher_.joinable()) {
    const std::uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  if (signals_ >= 0) close(signals_);
  if (wake_ >= 0) close(wake_);
}

}  // namespace orvendel::cli

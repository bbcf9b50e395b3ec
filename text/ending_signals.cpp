/*
 * Picks from kEndingSignals the signals not currently ignored, reading each one's action without
 * changing it.
 */
#include "text/ending_signals.h"

#include <signal.h>

namespace orvendel {

std::vector<int> ending_signals_to_heed() {
  std::vector<int> heeded;
  for (int signal : kEndingSignals) {
    struct sigaction action {};
    // A null new action only reads the current one; if the query fails, the signal is still
    // heeded.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    heeded.push_back(signal);
  }
  return heeded;
}

}  // namespace orvendel

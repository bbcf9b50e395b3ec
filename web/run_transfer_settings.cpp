/*
 * One process-wide record of the run's settings and a shared pacer, both behind one mutex. Setting
 * the settings also replaces the pacer with one at the new rate, which drops any time already
 * reserved. Each wait_for_run_rate reserves its slot under the lock, then sleeps outside it, so
 * waiting transfers do not hold each other up.
 */
#include "web/run_transfer_settings.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace orvendel {
namespace {

using Clock = std::chrono::steady_clock;

struct RunState {
  std::mutex mutex;
  RunTransferSettings settings;
  RatePacer pacer;
};

// Never destroyed: a transfer may still be running when the process ends.
RunState& run_state() {
  // A function-local static, so the allocation happens once, on the first call from any thread.
  static RunState* const state = new RunState;
  return *state;
}

}  // namespace

Clock::time_point RatePacer::reserve(Clock::time_point now, std::int64_t bytes) {
  if (bytes_per_second <= 0 || bytes <= 0) return now;
  // max stops a pacer idle since the past from granting a burst: with 1000 bytes a second, 250
  // bytes at now give now + 0.25 s when the reservation lies behind.
  reserved_until = std::max(now, reserved_until) +
                   std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                       static_cast<double>(bytes) / static_cast<double>(bytes_per_second)));
  return reserved_until;
}

void set_run_transfer_settings(const RunTransferSettings& settings) {
  RunState& state = run_state();
  std::lock_guard lock(state.mutex);
  state.settings = settings;
  state.pacer = {.bytes_per_second = settings.bytes_per_second};
}

RunTransferSettings run_transfer_settings() {
  RunState& state = run_state();
  std::lock_guard lock(state.mutex);
  return state.settings;
}

bool wait_for_run_rate(std::int64_t bytes, const std::stop_token& stop) {
  RunState& state = run_state();
  Clock::time_point until;
  {
    std::lock_guard lock(state.mutex);
    // Reads the pacer's rate, which set_run_transfer_settings keeps equal to
    // settings.bytes_per_second.
    if (state.pacer.bytes_per_second <= 0) return true;
    until = state.pacer.reserve(Clock::now(), bytes);
  }
  // Slices short enough that a stop is heard within a tenth of a second.
  while (Clock::now() < until) {
    if (stop.stop_requested()) return false;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(100)));
  }
  // Checked once more after the last sleep, so a stop requested during it still returns false.
  return !stop.stop_requested();
}

}  // namespace orvendel

#pragma once
// Waiting for something the code under test does on another thread.

#include <chrono>
#include <functional>
#include <thread>

namespace orvendel::testing {

// Whether done() holds, checked every millisecond until it does or timeout
// has passed: a bound on a hang, never a measure of speed (a test asserts
// what happened, not when).
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace orvendel::testing

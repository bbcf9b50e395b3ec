#include "web/run_transfer_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace orvendel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The run's rate is shared: pieces reserve its time one after the other,
// whichever transfer received them; time gone unused is not saved up.
TEST(RatePacer, PiecesReserveTheRunsTimeInTurn) {
  const Clock::time_point t{};
  const struct {
    std::int64_t bytes_per_second;
    // Each piece: when it arrived (ms after t), its bytes, and when it may
    // be handed on (ms after t).
    std::vector<std::array<int, 3>> pieces;
  } rows[] = {
      // 1000 bytes a second: two transfers' pieces at once take turns.
      {1000, {{0, 500, 500}, {0, 500, 1000}, {0, 1000, 2000}}},
      // After a pause the rate starts from the piece's arrival.
      {1000, {{0, 500, 500}, {5000, 100, 5100}}},
      // A piece arriving within the reserved time waits for its end.
      {2000, {{0, 1000, 500}, {200, 1000, 1000}, {900, 200, 1100}}},
      // No bound, or nothing received: at once.
      {0, {{0, 1000000, 0}, {10, 1, 10}}},
      {1000, {{0, 0, 0}, {0, 1000, 1000}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes_per_second);
    RatePacer pacer{.bytes_per_second = r.bytes_per_second};
    for (const auto& [arrived, bytes, goes_on] : r.pieces) {
      EXPECT_EQ(pacer.reserve(t + milliseconds(arrived), bytes), t + milliseconds(goes_on))
          << arrived << " ms, " << bytes << " bytes";
    }
  }
}

}  // namespace
}  // namespace orvendel

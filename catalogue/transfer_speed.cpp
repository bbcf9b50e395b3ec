/*
 * Writes speeds and times left for people and measures speed with SpeedMeter. SpeedMeter keeps a
 * deque of (time, bytes) reports that add trims to about the last 3 s. bytes_per_second divides
 * the bytes between the oldest and newest of those reports by the time between them.
 */
#include "catalogue/transfer_speed.h"

#include <algorithm>
#include <cmath>

#include "catalogue/download_reasons.h"

namespace orvendel {
namespace {

constexpr auto kSpeedWindow = std::chrono::seconds(3);
constexpr auto kShortestSpan = std::chrono::milliseconds(100);

}  // namespace

std::string speed_text(double bytes_per_second) {
  // Rounded to the byte, and kept within what a size can count.
  const double bytes = std::min(std::max(std::round(bytes_per_second), 0.0), 9e18);
  return size_text(static_cast<std::int64_t>(bytes)) + "/s";
}

std::string time_left_text(std::optional<double> seconds) {
  // !(x >= 0) also turns NaN into "--:--".
  if (!seconds || !(*seconds >= 0) || *seconds >= 100 * 3600) return "--:--";
  const auto whole = static_cast<long>(std::ceil(*seconds));
  // 3723 s: h = 1, m = 62 % 60 = 2, s = 3, so "1:02:03".
  const long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  const auto two = [](long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return h > 0 ? std::to_string(h) + ":" + two(m) + ":" + two(s) : std::to_string(m) + ":" + two(s);
}

std::optional<double> seconds_left(std::int64_t have, std::optional<std::int64_t> length,
                                   double bytes_per_second) {
  if (!length || !(bytes_per_second > 0)) return std::nullopt;
  // A have past length gives a negative time, which time_left_text shows as "--:--".
  return static_cast<double>(*length - have) / bytes_per_second;
}

void SpeedMeter::add(std::int64_t have, Clock::time_point at) {
  // Fewer bytes than the last report means the file came anew, so older reports would give a wrong
  // speed.
  if (!reports_.empty() && have < reports_.back().second) reports_.clear();
  reports_.emplace_back(at, have);
  while (reports_.size() > 2 && at - reports_.front().first > kSpeedWindow) reports_.pop_front();
}

double SpeedMeter::bytes_per_second() const {
  if (reports_.size() < 2) return 0;
  const auto span = reports_.back().first - reports_.front().first;
  // Reports closer than 100 ms give 0, not a speed from one brief burst.
  if (span < kShortestSpan) return 0;
  return static_cast<double>(reports_.back().second - reports_.front().second) /
         std::chrono::duration<double>(span).count();
}

}  // namespace orvendel

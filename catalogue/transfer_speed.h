#pragma once
// How fast a transfer goes and how long it has left, measured from its
// reports of how much has arrived, and written as a person reads them: the
// window's tooltips and the command line's live view show the same.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace orvendel {

// A speed as a person reads it: size_text of the bytes a second + "/s":
// 0 -> "0 B/s", 1536 -> "1.5 KB/s", 1258291 -> "1.2 MB/s"; a negative speed
// reads "0 B/s", and one past 9e18 bytes a second reads as 9e18.
std::string speed_text(double bytes_per_second);

// Time left as minutes:seconds, or hours:minutes:seconds from an hour on:
// 42 -> "0:42", 61.4 -> "1:01", 3723 -> "1:02:03"; rounded up to the second
// (0.2 -> "0:01"). nullopt, a negative time or one of 100 hours or more:
// "--:--" (not known).
std::string time_left_text(std::optional<double> seconds);

// The seconds a transfer has left at this speed: (length - have) / speed;
// nullopt without a length or at no speed (0 or less).
std::optional<double> seconds_left(std::int64_t have, std::optional<std::int64_t> length,
                                   double bytes_per_second);

// The speed of a transfer from its reports of how much has arrived: the
// bytes between the oldest report of the last 3 s (or the last two reports,
// when they are further apart) and the newest, over the time between them.
// A report with fewer bytes than the one before (the file came anew) starts
// the count over.
class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;
  void add(std::int64_t have, Clock::time_point at);
  // 0 until two reports at least 100 ms apart have come.
  double bytes_per_second() const;

 private:
  std::deque<std::pair<Clock::time_point, std::int64_t>> reports_;
};

}  // namespace orvendel

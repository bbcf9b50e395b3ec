#pragma once
// The live view of a download on a terminal: a line for each running track
// (name, bytes, speed, time left) and an overall line. Everything here is
// text and arithmetic; download_report.h draws it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvendel::cli {

// A speed as a person reads it: size_text of the bytes a second + "/s":
// 0 -> "0 B/s", 1536 -> "1.5 KB/s", 1258291 -> "1.2 MB/s"; a negative speed
// reads "0 B/s", and one past 9e18 bytes a second reads as 9e18.
std::string speed_text(double bytes_per_second);

// Time left as minutes:seconds, or hours:minutes:seconds from an hour on:
// 42 -> "0:42", 61.4 -> "1:01", 3723 -> "1:02:03"; rounded up to the second
// (0.2 -> "0:01"). nullopt, a negative time or one of 100 hours or more:
// "--:--" (not known).
std::string time_left_text(std::optional<double> seconds);

// How many terminal columns text (UTF-8) takes: 2 for a wide character (CJK
// ideographs, kana, hangul, full-width forms: "中" is 2, "ａ" is 2), 0 for a
// control byte, 1 for any other character: "a中b" -> 4.
int display_width(std::string_view text);

// text cut to at most columns columns, ending in "…" when it was cut, never
// in the middle of a character: ("三国演义", 5) -> "三国…", ("abc", 3) -> "abc",
// ("abcd", 3) -> "ab…", (anything, 0) -> "".
std::string fit_to_width(std::string_view text, int columns);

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

// One running track's line: "  " + name + "  " + have [" / " + length] +
// "  " + speed + "  " + time left (from the length, else "--:--"), or, while
// it waits to be tried again, "  " + name + "  " + note.
struct RunningTrack {
  std::string name = {};  // UTF-8
  std::int64_t have = 0;
  std::optional<std::int64_t> length = {};
  double bytes_per_second = 0;
  std::string note = {};  // why it waits to be tried again (retry_reason), UTF-8; "" while it runs
};
std::string running_line(const RunningTrack& track);

// The overall line: "12/250 tracks: 10 saved, 1 failed, 1 paid, 3.4 MB at 1.2 MB/s".
struct RunTotals {
  int ended = 0;
  int total = 0;
  int saved = 0;
  int failed = 0;  // no document included
  int paid = 0;
  std::int64_t bytes = 0;  // of the tracks saved and those running
  double bytes_per_second = 0;
};
std::string overall_line(const RunTotals& totals);

}  // namespace orvendel::cli

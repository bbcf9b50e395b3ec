#pragma once
// The live view of a download on a terminal: a line for each running track
// (name, bytes, speed, time left) and an overall line. Everything here is
// text and arithmetic; download_report.h draws it. Speeds and times left
// are the core's (catalogue/transfer_speed.h), as the window shows them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/transfer_speed.h"

namespace orvendel::cli {

// How many terminal columns text (UTF-8) takes: 2 for a wide character (CJK
// ideographs, kana, hangul, full-width forms: "中" is 2, "ａ" is 2), 0 for a
// control byte, 1 for any other character: "a中b" -> 4.
int display_width(std::string_view text);

// text cut to at most columns columns, ending in "…" when it was cut, never
// in the middle of a character: ("三国演义", 5) -> "三国…", ("abc", 3) -> "abc",
// ("abcd", 3) -> "ab…", (anything, 0) -> "".
std::string fit_to_width(std::string_view text, int columns);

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

// The overall line while a run goes on: "12/250 tracks: 10 saved, 1 failed,
// 1 paid, 3.4 MB at 1.2 MB/s" (with ", 3 already there" after the saved ones
// once there are some), the speed that of the tracks running.
struct RunTotals {
  int ended = 0;
  int total = 0;
  int saved = 0;
  int already_there = 0;  // whole on disk before the run: not fetched
  int failed = 0;         // no document included
  int paid = 0;
  std::int64_t bytes = 0;  // of the tracks saved and those running
  double bytes_per_second = 0;
};
std::string overall_line(const RunTotals& totals);

// A run's length as a person reads it: 0.25 -> "0.25 s", 4.2 -> "4.2 s",
// 42.4 -> "42 s", 125 -> "2 min 5 s", 3725 -> "1 h 2 min"; 0 or a negative
// length reads "0 s".
std::string duration_text(double seconds);

// What a run did, once it has ended, and its average speed over its time:
// "250 tracks: 3 saved, 247 already there, 0 failed, 0 paid; 87.1 MB in
// 42 s, 2.1 MB/s". The bytes are those saved; no time gives "0 B/s".
std::string closing_line(const RunTotals& totals, double seconds);

}  // namespace orvendel::cli

/*
 * Checks the terminal progress pieces: the display width of text, cutting text to a width with an
 * ellipsis, the running, overall and closing lines, and the duration text. It then feeds
 * DownloadReport its events by hand in each output mode, to see what reaches stdout and stderr.
 */
#include "cli/progress_view.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/download_report.h"
#include "text/gbk_literal.h"

namespace orvendel::cli {
namespace {

TEST(ProgressView, WidthsAndCutting) {
  const struct {
    std::string text;
    int width;
  } widths[] = {{"", 0},  {"abc", 3},    {"中", 2},   {"a中b", 4}, {"ａ", 2},
                {"€", 1}, {"\x1b[J", 2}, {"\xff", 1}, {"カナ", 4}, {"한", 2}};
  // CJK, fullwidth, kana and hangul characters take two columns and the euro sign one. In "\x1b[J"
  // the escape byte counts nothing and "[J" counts two, and the invalid byte 0xff counts one.
  for (const auto& r : widths) EXPECT_EQ(display_width(r.text), r.width) << r.text;

  const struct {
    std::string text;
    int columns;
    std::string want;
  } cuts[] = {{"三国演义", 5, "三国…"},
              {"三国演义", 8, "三国演义"},
              {"三国演义", 7, "三国演…"},
              {"abc", 3, "abc"},
              {"abcd", 3, "ab…"},
              {"abc", 0, ""},
              {"abc", -1, ""},
              {"中", 1, "…"}};
  // The ellipsis takes one column. In 5 columns "三国演义" keeps two characters (4 columns) plus "…",
  // and in 7 it keeps three (6 columns) plus "…". One column cannot hold a wide character and
  // gives "…" alone, and zero or fewer columns give nothing.
  for (const auto& r : cuts) {
    EXPECT_EQ(fit_to_width(r.text, r.columns), r.want) << r.text << " " << r.columns;
    EXPECT_LE(display_width(fit_to_width(r.text, r.columns)), std::max(r.columns, 0));
  }
}

TEST(ProgressView, Lines) {
  // 1258291 and 3565158 bytes show as 1.2 MB and 3.4 MB in units of 1048576. The 2306867 bytes
  // left at 1 MB/s take about 2.2 s, shown as 0:03.
  EXPECT_EQ(running_line(
                {.name = "第1集", .have = 1258291, .length = 3565158, .bytes_per_second = 1048576}),
            "  第1集  1.2 MB / 3.4 MB  1.0 MB/s  0:03");
  // Without a length the size stands alone, and a speed of zero gives "--:--" for the time left. A
  // note takes the place of sizes, speed and time.
  EXPECT_EQ(running_line({.name = "a", .have = 2048, .bytes_per_second = 0}),
            "  a  2.0 KB  0 B/s  --:--");
  EXPECT_EQ(
      running_line({.name = "a", .have = 10, .length = 20, .note = "服务器返回 503，1 秒后重试"}),
      "  a  服务器返回 503，1 秒后重试");
  EXPECT_EQ(overall_line({.ended = 12,
                          .total = 250,
                          .saved = 10,
                          .failed = 1,
                          .paid = 1,
                          .bytes = 3565158,
                          .bytes_per_second = 1258291}),
            "12/250 tracks: 10 saved, 1 failed, 1 paid, 3.4 MB at 1.2 MB/s");
  // "already there" appears only when it is nonzero; bytes and speed are always shown, even at 0
  // B.
  EXPECT_EQ(overall_line({.ended = 12, .total = 250, .saved = 2, .already_there = 9, .paid = 1}),
            "12/250 tracks: 2 saved, 9 already there, 0 failed, 1 paid, 0 B at 0 B/s");

  // The closing line: what the run did, and its average speed over its time.
  const struct {
    RunTotals totals;
    double seconds;
    std::string want;
  } closings[] = {
      {{.ended = 250, .total = 250, .saved = 3, .already_there = 247, .bytes = 91331379},
       42.4,
       "250 tracks: 3 saved, 247 already there, 0 failed, 0 paid; 87.1 MB in 42 s, 2.1 MB/s"},
      {{.ended = 1, .total = 1, .failed = 1},
       0.25,
       "1 track: 0 saved, 0 already there, 1 failed, 0 paid; 0 B in 0.25 s, 0 B/s"},
      {{.ended = 2, .total = 2, .saved = 2, .bytes = 3 * 1048576},
       125,
       "2 tracks: 2 saved, 0 already there, 0 failed, 0 paid; 3.0 MB in 2 min 5 s, 24.6 KB/s"},
      {{.ended = 0, .total = 0},
       0,
       "0 tracks: 0 saved, 0 already there, 0 failed, 0 paid; 0 B in 0 s, 0 B/s"},
  };
  // 91331379 bytes are 87.1 MB, and over 42.4 s that is about 2.05 MB/s, shown as 2.1. In the
  // third row 3145728 bytes over 125 s come to about 25166 B/s, which is 24.6 KB/s. Zero seconds
  // give 0 B/s rather than a division by zero.
  for (const auto& c : closings) EXPECT_EQ(closing_line(c.totals, c.seconds), c.want);
  // 3725 s is 1 h 2 min 5 s; at this length the seconds are dropped.
  EXPECT_EQ(duration_text(3725), "1 h 2 min");
}

// The report of a run, fed its events by hand.
TEST(DownloadReport, EachModeOnItsStreams) {
  const std::vector<TrackSummary> tracks = {{"1", "甲"_gbk, "9"}, {"2", "乙"_gbk, "9"}};
  const TrackEnded saved{
      .row = 0, .id = "1", .outcome = TrackOutcome::kDone, .attempts = 1, .file = "/d/甲.mp3"_gbk};
  TrackEnded failed{.row = 1, .id = "2", .outcome = TrackOutcome::kFailed, .attempts = 4};
  failed.reason.outcome = FetchOutcome::kHttpStatus;
  failed.reason.http_status = 503;
  // The failed track made 4 attempts, so the message counts 3 retries.
  const std::string error = "orvendel-cli: 下载失败 2 乙: 服务器返回 503（重试 3 次后仍失败）\n";

  const struct {
    OutputMode mode;
    std::string out;  // "" for the terminal, checked below
  } rows[] = {
      {OutputMode::kPlain, "已完成\t1\t甲\t/d/甲.mp3\n下载失败\t2\t乙\t\n"},
      {OutputMode::kJson,
       "{\"status\":\"已完成\",\"id\":\"1\",\"name\":\"甲\",\"file\":\"/d/甲.mp3\","
       "\"outcome\":\"done\",\"reason\":\"\",\"attempts\":1}\n"
       "{\"status\":\"下载失败\",\"id\":\"2\",\"name\":\"乙\",\"file\":\"\",\"outcome\":\"failed\","
       "\"reason\":\"服务器返回 503（重试 3 次后仍失败）\",\"attempts\":4}\n"},
      {OutputMode::kTerminal, ""},
  };
  for (const auto& r : rows) {
    std::ostringstream out, err;
    // The report reads time through the lambda, so moving now by two seconds before finish() gives
    // "2.0 s" in the closing line.
    DownloadReport::Clock::time_point now{};
    DownloadReport report(out, err, r.mode, 80, tracks, [&] { return now; });
    const DownloadEvents events = report.events(AudioQuality::kHigh);
    events.started({0, "1"});
    events.progress({0, "1", 100, 200});
    events.started({1, "2"});
    events.ended(saved);
    events.ended(failed);
    now += std::chrono::seconds(2);
    report.finish();
    const std::string closing =
        "2 tracks: 1 saved, 0 already there, 1 failed, 0 paid; 0 B in 2.0 s, 0 B/s\n";
    // A track not saved is told once: on a terminal in its line, otherwise
    // also on stderr; the closing line below the tracks on a terminal,
    // otherwise on stderr.
    EXPECT_EQ(err.str(), r.mode == OutputMode::kTerminal ? "" : error + closing);
    const RunTotals totals = report.totals();
    EXPECT_EQ(totals.saved, 1);
    EXPECT_EQ(totals.failed, 1);
    EXPECT_EQ(totals.ended, 2);
    if (r.mode != OutputMode::kTerminal) {
      EXPECT_EQ(out.str(), r.out);
      continue;
    }
    // Live lines, each taken away before what follows, the ended tracks
    // above them, and the overall line left at the end.
    const std::string shown = out.str();
    // 100 of 200 bytes show before any speed is known, so the speed is 0 B/s and the time left is
    // "--:--".
    EXPECT_NE(shown.find("  甲  100 B / 200 B  0 B/s  --:--\n"), std::string::npos) << shown;
    // "\x1b[3F" moves the cursor up three lines and "\x1b[J" clears everything below. At that
    // moment the three lines are the two live track lines and the overall line, and the finished
    // track is printed in their place.
    EXPECT_NE(shown.find("\x1b[3F\x1b[J已完成\t1\t甲\t/d/甲.mp3\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("下载失败\t2\t乙\t服务器返回 503（重试 3 次后仍失败）\n"),
              std::string::npos)
        << shown;
    // At finish only the overall line is left, so the report goes up one line, clears it and
    // writes the closing line as the last output.
    const std::string end = "\x1b[1F\x1b[J" + closing;
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
  }
}

}  // namespace
}  // namespace orvendel::cli

#pragma once
// What a download run shows its user as its events come: on a terminal the
// live view (progress_view.h) with each ended track printed above it (a
// track that was not saved with its reason, told once); when stdout is not a
// terminal one plain line per ended track (text_line of finished_record);
// with --json one JSON object per ended track, and in both a track that was
// not saved is also told on stderr with its reason. Once the run has ended,
// its closing line (closing_line): on a terminal below the tracks, otherwise
// on stderr, so that stdout keeps one line a track. What the run says of its
// album folder goes to stderr, "orvendel-cli: waiting for another run in
// 三国" (the folder's last name). The events come from the
// run's threads; each call is safe from any.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include "catalogue/download_run.h"
#include "catalogue/page_readers.h"
#include "cli/progress_view.h"

namespace orvendel::cli {

enum class OutputMode { kTerminal, kPlain, kJson };

class DownloadReport {
 public:
  using Clock = std::chrono::steady_clock;

  // tracks: the run's tracks by row (their listed names are shown). columns:
  // the terminal's width, for kTerminal. now: the clock speeds and the run's
  // length are measured by; the run begins when the report is made.
  DownloadReport(std::ostream& out, std::ostream& err, OutputMode mode, int columns,
                 const std::vector<TrackSummary>& tracks,
                 std::function<Clock::time_point()> now = Clock::now);

  // The listeners run_downloads calls.
  DownloadEvents events(AudioQuality quality);

  // Ends the view: the live lines go, and the closing line is printed.
  void finish();
  RunTotals totals() const;

 private:
  struct Running {
    SpeedMeter meter;
    std::int64_t have = 0;
    std::optional<std::int64_t> length;
    std::string note;
  };

  void started(const TrackStarted& track);
  void progress(const TrackProgress& track);
  void retrying(const TrackRetrying& track);
  void ended(const TrackEnded& track);
  void album_folder(const AlbumFolderNotice& notice);

  // Under mutex_: the live lines redrawn (at most every 100 ms unless
  // forced), or taken away.
  void redraw(bool forced);
  void erase_live_lines();
  RunTotals totals_locked() const;
  std::string name_of(int row) const;

  std::ostream& out_;
  std::ostream& err_;
  const OutputMode mode_;
  const int columns_;
  const std::vector<TrackSummary>& tracks_;

  mutable std::mutex mutex_;
  std::map<int, Running> running_;  // by row
  RunTotals totals_;
  std::int64_t saved_bytes_ = 0;
  int drawn_ = 0;  // live lines on the screen
  std::function<Clock::time_point()> now_;
  const Clock::time_point began_;
  Clock::time_point last_draw_;
};

}  // namespace orvendel::cli

#pragma once
// What a download run shows its user as its events come: on a terminal the
// live view (progress_view.h) with each ended track printed above it; when
// stdout is not a terminal one plain line per ended track (text_line of
// finished_record); with --json one JSON object per ended track. In every
// mode a track that was not saved is also told on stderr with its reason.
// The events come from the run's threads; each call is safe from any.

#include <chrono>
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
  // tracks: the run's tracks by row (their listed names are shown). columns:
  // the terminal's width, for kTerminal.
  DownloadReport(std::ostream& out, std::ostream& err, OutputMode mode, int columns,
                 const std::vector<TrackSummary>& tracks);

  // The listeners run_downloads calls.
  DownloadEvents events(AudioQuality quality);

  // Ends the view: the live lines go; on a terminal the overall line stays.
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
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace orvendel::cli

/*
 * Turns the events run_downloads raises into output on out_ and err_. events() wraps the private
 * handlers in lambdas that hold this, so the report must outlive every call of those listeners. On
 * a terminal, started, progress and retrying only change running_ (one entry per row) under mutex_
 * and redraw the live lines. ended tallies totals_, erases the live lines, prints the track's
 * record and draws them again, so finished tracks pile up above the view. finish prints the
 * closing line once the run is over.
 */
#include "cli/download_report.h"

#include "catalogue/download_reasons.h"
#include "cli/output_lines.h"
#include "web/code_pages.h"

namespace orvendel::cli {
namespace {

// Unforced redraws, which come from progress events, closer together than this leave the screen as
// it was.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

DownloadReport::DownloadReport(std::ostream& out, std::ostream& err, OutputMode mode, int columns,
                               const std::vector<TrackSummary>& tracks,
                               std::function<Clock::time_point()> now)
    : out_(out),
      err_(err),
      mode_(mode),
      columns_(columns),
      tracks_(tracks),
      now_(std::move(now)),
      began_(now_()) {
  // The count that ended, saved, paid and failed are measured against in the closing and overall
  // lines.
  totals_.total = static_cast<int>(tracks.size());
}

DownloadEvents DownloadReport::events(AudioQuality quality) {
  DownloadEvents events;
  // Every track gets the same quality, whatever the track.
  events.quality = [quality](const TrackToFetch&) { return quality; };
  events.started = [this](const TrackStarted& t) { started(t); };
  events.progress = [this](const TrackProgress& t) { progress(t); };
  events.retrying = [this](const TrackRetrying& t) { retrying(t); };
  events.ended = [this](const TrackEnded& t) { ended(t); };
  events.album_folder = [this](const AlbumFolderNotice& n) { album_folder(n); };
  return events;
}

std::string DownloadReport::name_of(int row) const {
  return gbk_to_utf8(tracks_.at(static_cast<std::size_t>(row)).name);
}

void DownloadReport::started(const TrackStarted& track) {
  if (mode_ != OutputMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  // operator[] makes an empty entry, so the track shows at 0 bytes before its first progress
  // event.
  running_[track.row];
  redraw(true);
}

void DownloadReport::progress(const TrackProgress& track) {
  if (mode_ != OutputMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  Running& running = running_[track.row];
  running.meter.add(track.have, now_());
  running.have = track.have;
  running.length = track.length;
  // A retry note stays on the track's line only until bytes arrive again.
  running.note.clear();
  redraw(false);
}

void DownloadReport::retrying(const TrackRetrying& track) {
  if (mode_ != OutputMode::kTerminal) return;
  std::lock_guard lock(mutex_);
  running_[track.row].note = gbk_to_utf8(retry_reason(track));
  redraw(true);
}

void DownloadReport::ended(const TrackEnded& track) {
  // Built before the lock is taken; tracks_ is only read, never changed.
  const TrackSummary& summary = tracks_.at(static_cast<std::size_t>(track.row));
  const Record record = finished_record(summary, track);
  std::lock_guard lock(mutex_);
  running_.erase(track.row);
  ++totals_.ended;
  switch (track.outcome) {
    case TrackOutcome::kDone:
      ++totals_.saved;
      // Finished tracks' bytes are kept here, since their running_ entries are gone; totals_locked
      // adds the running ones.
      saved_bytes_ += track.reason.received;
      break;
    case TrackOutcome::kAlreadyThere:
      ++totals_.already_there;
      break;
    // A dry run's track counts only as ended.
    case TrackOutcome::kWouldSave:
      break;
    case TrackOutcome::kPaid:
      ++totals_.paid;
      break;
    case TrackOutcome::kFailed:
    case TrackOutcome::kNoDocument:
      break;
  }
  const bool not_saved = failed_to_save(track.outcome);
  if (not_saved) ++totals_.failed;
  erase_live_lines();
  if (mode_ == OutputMode::kJson) {
    out_ << json_line(record);
  } else if (mode_ == OutputMode::kTerminal && not_saved) {
    // One screen: the reason stands in the track's line instead of a line of its own.
    out_ << text_line(
        {record[0], record[1], record[2], {"reason", gbk_to_utf8(track_reason(track))}});
  } else {
    out_ << text_line(record);
  }
  out_.flush();
  // On a terminal the reason already stands in the track's line, so it is told just once.
  if (not_saved && mode_ != OutputMode::kTerminal) {
    err_ << "orvendel-cli: " << gbk_to_utf8(track_status(track.outcome)) << " "
         << gbk_to_utf8(summary.id) << " " << gbk_to_utf8(summary.name) << ": "
         << gbk_to_utf8(track_reason(track)) << "\n";
    err_.flush();
  }
  redraw(true);
}

namespace {

// What the run says of its album folder, on stderr, with the folder's name:
// "waiting for another run in 三国".
std::string album_folder_line(const AlbumFolderNotice& notice) {
  // rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole string is kept;
  // "/d/三国" -> "三国".
  const std::string name = gbk_to_utf8(notice.folder.substr(notice.folder.rfind('/') + 1));
  switch (notice.note) {
    case AlbumFolderNote::kWaiting:
      return "waiting for another run in " + name;
    case AlbumFolderNote::kNotLocked:
      return name + ": its file system cannot be locked; the run goes on without the lock";
    case AlbumFolderNote::kIndexRebuilt:
      return name + ": the index was damaged and is made anew from the files' tags: " +
             "deleted episodes are forgotten";
  }
  // Reached only for a note the switch does not name.
  return name;
}

}  // namespace

void DownloadReport::album_folder(const AlbumFolderNotice& notice) {
  std::lock_guard lock(mutex_);
  erase_live_lines();
  err_ << "orvendel-cli: " << album_folder_line(notice) << "\n";
  err_.flush();
  redraw(true);
}

void DownloadReport::finish() {
  std::lock_guard lock(mutex_);
  erase_live_lines();
  // Seconds since the report was made, fed to closing_line for the run's length.
  const double seconds = std::chrono::duration<double>(now_() - began_).count();
  const std::string line = closing_line(totals_locked(), seconds);
  std::ostream& stream = mode_ == OutputMode::kTerminal ? out_ : err_;
  stream << (mode_ == OutputMode::kTerminal ? fit_to_width(line, columns_ - 1) : line) << "\n";
  stream.flush();
}

RunTotals DownloadReport::totals() const {
  std::lock_guard lock(mutex_);
  return totals_locked();
}

// Bytes count saved tracks plus partial ones: 3000 saved with running tracks at 500 and 200 gives
// 3700; speed is the sum of the running meters.
RunTotals DownloadReport::totals_locked() const {
  RunTotals totals = totals_;
  totals.bytes = saved_bytes_;
  for (const auto& [row, running] : running_) {
    totals.bytes += running.have;
    totals.bytes_per_second += running.meter.bytes_per_second();
  }
  return totals;
}

void DownloadReport::erase_live_lines() {
  // Up to the first live line, then everything below it cleared.
  if (drawn_ > 0) out_ << "\x1b[" << drawn_ << "F\x1b[J";
  drawn_ = 0;
}

void DownloadReport::redraw(bool forced) {
  if (mode_ != OutputMode::kTerminal) return;
  const auto now = now_();
  // last_draw_ starts at the clock's epoch, so the first unforced redraw is not held back.
  if (!forced && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  erase_live_lines();
  // One column short of the width, so that no line wraps and moves the count.
  for (const auto& [row, running] : running_) {
    const RunningTrack line{.name = name_of(row),
                            .have = running.have,
                            .length = running.length,
                            .bytes_per_second = running.meter.bytes_per_second(),
                            .note = running.note};
    out_ << fit_to_width(running_line(line), columns_ - 1) << "\n";
    ++drawn_;
  }
  // The overall line always comes last, so drawn_ ends at the running tracks plus one.
  out_ << fit_to_width(overall_line(totals_locked()), columns_ - 1) << "\n";
  ++drawn_;
  out_.flush();
}

}  // namespace orvendel::cli

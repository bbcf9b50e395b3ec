#include <mutex>

#include "catalogue/download_reasons.h"
#include "catalogue/download_run.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "workflows/controls.h"
#include "workflows/list_layout.h"
#include "workflows/workflows.h"

namespace orvendel {
namespace {

constexpr const char* kDownloading = "下载中"_gbk;

// How far the moving mark steps for each piece of this many bytes, when no
// length is announced.
constexpr double kMovingMarkBytes = 64 * 1024;

// One row of a download run. Its writes land only while the row still holds
// the same track: an album listing may replace the rows while the download
// runs. Each of its writes is one step of the window.
class TrackRow {
 public:
  TrackRow(Controls& controls, int row, const Text& id) : controls_(controls), row_(row), id_(id) {}

  // 下载中, without the reason an earlier run left.
  void start() const {
    write([&] {
      controls_.table_set_tooltip(kTrackList, row_, kTrackStatusColumn, {});
      controls_.table_set_cell(kTrackList, row_, kTrackStatusColumn, kDownloading);
    });
  }
  void show_progress(Progress progress) const {
    write([&] { controls_.table_set_progress(kTrackList, row_, kTrackStatusColumn, progress); });
  }
  void show_reason(const Text& reason) const {
    write([&] { controls_.table_set_tooltip(kTrackList, row_, kTrackStatusColumn, reason); });
  }
  // Takes the bar away and writes the last status (none: left as it is) and
  // the reason, and notes the file the track was put in (none: "") beside
  // the list, then does more, all in one step.
  template <typename More>
  void finish(const char* status, const Text& reason, const Text& file, TrackListing& listing,
              More more) const {
    controls_.run_as_one_step([&] {
      if (holds_its_track()) {
        controls_.table_set_progress(kTrackList, row_, kTrackStatusColumn, {});
        if (status != nullptr)
          controls_.table_set_cell(kTrackList, row_, kTrackStatusColumn, status);
        controls_.table_set_tooltip(kTrackList, row_, kTrackStatusColumn, reason);
        listing.set_file(row_, file);
      }
      more();
    });
  }

 private:
  bool holds_its_track() const {
    return compare_text(controls_.table_get_cell(kTrackList, row_, kTrackIdColumn), id_) == 0;
  }
  template <typename Write>
  void write(Write op) const {
    controls_.run_as_one_step([&] {
      if (holds_its_track()) op();
    });
  }

  Controls& controls_;
  const int row_;
  const Text& id_;
};

// What is drawn behind a row's status for this much of a file.
Progress progress_of(std::int64_t have, std::optional<std::int64_t> length) {
  if (length && *length > 0) {
    return {Progress::Kind::kShare, static_cast<double>(have) / static_cast<double>(*length)};
  }
  const double steps = static_cast<double>(have) / kMovingMarkBytes;
  return {Progress::Kind::kMoving, steps / 16 - static_cast<std::int64_t>(steps / 16)};
}

}  // namespace

void download_tracks(const Workbench& bench) {
  Controls& controls = bench.controls;
  DownloadPlan plan{
      .tracks = {}, .site_base = bench.site_base, .working_directory = bench.working_directory};
  // The tracks as listed when the run begins and the listing that made them
  // are read, and the count begins, in one step: once a listing replaces the
  // rows, the run counts in the caption no more.
  Job listed;
  int ended = 0;
  const auto count = [&] {
    if (listed.current() && !plan.tracks.empty()) {
      controls.set_caption(Control::分组框2,
                           concat_text("下载("_gbk, number_to_text(ended), "/",
                                       number_to_text(static_cast<int>(plan.tracks.size())), ")"));
    }
  };
  // The step may run on the window's thread; the lock hands what it read
  // over to this one in a way that every checker of threads sees.
  std::mutex handed_over;
  controls.run_as_one_step([&] {
    const std::lock_guard lock(handed_over);
    listed = bench.state.listings.latest();
    const int rows = controls.table_row_count(kTrackList);
    for (int row = 0; row < rows; ++row)
      plan.tracks.push_back({row, controls.table_get_cell(kTrackList, row, kTrackIdColumn)});
    count();
  });
  { const std::lock_guard lock(handed_over); }

  DownloadEvents events;
  // The quality is read anew for every track.
  events.quality = [&](const TrackToFetch&) {
    return controls.radio_checked(Control::单选框1) ? AudioQuality::kHigh : AudioQuality::kNormal;
  };
  events.started = [&](const TrackStarted& track) {
    bench.state.download_row.store(track.row, std::memory_order_relaxed);
    TrackRow(controls, track.row, track.id).start();
  };
  events.retrying = [&](const TrackRetrying& track) {
    TrackRow(controls, track.row, track.id).show_reason(retry_reason(track));
  };
  events.progress = [&](const TrackProgress& track) {
    TrackRow(controls, track.row, track.id).show_progress(progress_of(track.have, track.length));
  };
  events.ended = [&](const TrackEnded& track) {
    TrackRow(controls, track.row, track.id)
        .finish(track_status(track.outcome), track_reason(track), track.file,
                bench.state.listed_tracks, [&] {
                  ++ended;
                  count();
                });
  };
  run_downloads(plan, events);
}

}  // namespace orvendel

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "catalogue/download_reasons.h"
#include "catalogue/download_run.h"
#include "catalogue/name_template.h"
#include "catalogue/transfer_speed.h"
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
  // The bar behind the status, and how far the track has come in its tooltip.
  void show_progress(Progress progress, const Text& how_far) const {
    write([&] {
      controls_.table_set_progress(kTrackList, row_, kTrackStatusColumn, progress);
      controls_.table_set_tooltip(kTrackList, row_, kTrackStatusColumn, how_far);
    });
  }
  void show_reason(const Text& reason) const {
    write([&] { controls_.table_set_tooltip(kTrackList, row_, kTrackStatusColumn, reason); });
  }
  // Takes the bar away and writes the last status (nullptr: none, the
  // status goes) and the reason, and notes the file the track was put in
  // (none: "") beside the list, then does more, all in one step.
  template <typename More>
  void finish(const char* status, const Text& reason, const Text& file, TrackListing& listing,
              More more) const {
    controls_.run_as_one_step([&] {
      if (holds_its_track()) {
        controls_.table_set_progress(kTrackList, row_, kTrackStatusColumn, {});
        controls_.table_set_cell(kTrackList, row_, kTrackStatusColumn,
                                 status != nullptr ? status : "");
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

// The last part of a path: "/m/专辑/第1集.mp3" -> "第1集.mp3".
Text file_name_of(const Text& path) {
  const std::size_t slash = path.rfind('/');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

// What an ended row's status tells when the pointer rests on it: for a saved
// track the file it went into, "已保存为：第1集.mp3" (with the retries it
// took, or why it has no tag); for one already whole on disk the file it is
// in, "已下载过：第1集.mp3"; for a paid track that it is paid; otherwise
// track_reason.
Text ended_tooltip(const TrackEnded& track) {
  switch (track.outcome) {
    case TrackOutcome::kDone: {
      const Text retried = track_reason(track);
      return concat_text("已保存为："_gbk, file_name_of(track.file),
                         retried.empty() ? Text() : concat_text("（"_gbk, retried, "）"_gbk));
    }
    case TrackOutcome::kAlreadyThere:
      return concat_text("已下载过："_gbk, file_name_of(track.file));
    case TrackOutcome::kPaid:
      return "收费专辑，没有音频地址"_gbk;
    case TrackOutcome::kFailed:
    case TrackOutcome::kNoDocument:
    case TrackOutcome::kWouldSave:
      break;
  }
  return track_reason(track);
}

// What the run says of its album folder, named by its last name: a row's
// tooltip while another run holds it, "等待另一个下载结束：三国"; the 下载
// box's tooltip for the rest.
Text album_folder_note(const AlbumFolderNotice& notice) {
  const Text name = file_name_of(notice.folder);
  switch (notice.note) {
    case AlbumFolderNote::kWaiting:
      return concat_text("等待另一个下载结束："_gbk, name);
    case AlbumFolderNote::kNotLocked:
      return concat_text("文件夹无法加锁，下载未加锁："_gbk, name);
    case AlbumFolderNote::kIndexRebuilt:
      return concat_text("专辑索引已损坏，已按文件重建，删除过的曲目不再记得："_gbk, name);
  }
  return name;
}

// "下载(6/8，新增 6)": of the tracks ended, how many were fetched now (a
// track found whole on disk is ended but not new); with failures
// "下载(8/8，新增 4，失败 4)".
Text run_caption(int ended, int total, int fetched, int failed) {
  Text caption = concat_text("下载("_gbk, number_to_text(ended), "/", number_to_text(total),
                             "，新增 "_gbk, number_to_text(fetched));
  if (failed > 0) caption += concat_text("，失败 "_gbk, number_to_text(failed));
  return caption + ")";
}

}  // namespace

void download_tracks(const Workbench& bench, const DownloadChoice& choice) {
  Controls& controls = bench.controls;
  DownloadPlan plan{
      .tracks = {}, .site_base = bench.site_base, .working_directory = bench.working_directory};
  // Read once as the run begins: 文件名加序号 names the files "001 第1集.mp3".
  if (bench.state.numbered_names.load(std::memory_order_relaxed)) {
    plan.names = *read_name_template("{n} {title}").name_template;
  }
  // The tracks as listed when the run begins and the listing that made them
  // are read, and the count begins, in one step: once a listing replaces the
  // rows, the run counts in the caption no more.
  Job listed;
  int ended = 0, fetched = 0, failed = 0;
  const auto count = [&] {
    if (listed.current() && !plan.tracks.empty()) {
      controls.set_caption(
          Control::分组框2,
          run_caption(ended, static_cast<int>(plan.tracks.size()), fetched, failed));
    }
  };
  // The step may run on the window's thread; the lock hands what it read
  // over to this one in a way that every checker of threads sees.
  std::mutex handed_over;
  controls.run_as_one_step([&] {
    const std::lock_guard lock(handed_over);
    listed = bench.state.listings.latest();
    const int rows = controls.table_row_count(kTrackList);
    for (int row = 0; row < rows; ++row) {
      if (choice.row && *choice.row != row) continue;
      const std::optional<ListedTrack> listed_row = bench.state.listed_tracks.row(row);
      plan.tracks.push_back({.row = row,
                             .id = controls.table_get_cell(kTrackList, row, kTrackIdColumn),
                             .place = listed_row ? listed_row->place : 0});
    }
    plan.album_track_count = bench.state.listed_tracks.album_track_count();
    plan.album_path = bench.state.listed_tracks.album_path();
    count();
  });
  { const std::lock_guard lock(handed_over); }

  // The rows under way, each with its track and how fast its audio comes.
  struct UnderWay {
    Text id;
    SpeedMeter meter;
  };
  std::mutex mutex;
  std::map<int, UnderWay> under_way;
  std::set<int> ended_rows;
  bool waited = false;  // the rows' tooltips say the run waits for its folder
  Text folder_notes;    // the 下载 box's tooltip: what else the run said of its folder
  const std::stop_token stop = bench.state.download_stop.renew();

  DownloadEvents events;
  // The quality is read anew for every track.
  events.quality = [&](const TrackToFetch&) {
    return controls.radio_checked(Control::单选框1) ? AudioQuality::kHigh : AudioQuality::kNormal;
  };
  events.started = [&](const TrackStarted& track) {
    bench.state.download_row.store(track.row, std::memory_order_relaxed);
    {
      const std::lock_guard lock(mutex);
      under_way[track.row].id = track.id;
    }
    TrackRow(controls, track.row, track.id).start();
  };
  events.retrying = [&](const TrackRetrying& track) {
    TrackRow(controls, track.row, track.id).show_reason(retry_reason(track));
  };
  events.progress = [&](const TrackProgress& track) {
    double speed;
    {
      const std::lock_guard lock(mutex);
      SpeedMeter& meter = under_way[track.row].meter;
      meter.add(track.have, SpeedMeter::Clock::now());
      speed = meter.bytes_per_second();
    }
    TrackRow(controls, track.row, track.id)
        .show_progress(progress_of(track.have, track.length),
                       progress_reason(track.have, track.length, speed));
  };
  events.album_folder = [&](const AlbumFolderNotice& notice) {
    const Text note = album_folder_note(notice);
    if (notice.note == AlbumFolderNote::kWaiting) {
      {
        const std::lock_guard lock(mutex);
        waited = true;
      }
      for (const TrackToFetch& track : plan.tracks)
        TrackRow(controls, track.row, track.id).show_reason(note);
      return;
    }
    Text notes;
    {
      const std::lock_guard lock(mutex);
      folder_notes += folder_notes.empty() ? note : concat_text("\n", note);
      notes = folder_notes;
    }
    controls.run_as_one_step([&] {
      if (listed.current()) controls.set_tooltip(Control::分组框2, notes);
    });
  };
  events.ended = [&](const TrackEnded& track) {
    {
      const std::lock_guard lock(mutex);
      under_way.erase(track.row);
      ended_rows.insert(track.row);
    }
    TrackRow(controls, track.row, track.id)
        .finish(track_status(track.outcome), ended_tooltip(track), track.file,
                bench.state.listed_tracks, [&] {
                  ++ended;
                  if (track.outcome == TrackOutcome::kDone) ++fetched;
                  if (failed_to_save(track.outcome)) ++failed;
                  count();
                });
  };
  run_downloads(plan, events, stop);

  // Stopped: the rows still under way end without a status, as the rows the
  // run never reached. Every thread of the run has ended.
  if (!stop.stop_requested()) return;
  for (const auto& [row, track] : under_way)
    TrackRow(controls, row, track.id).finish(nullptr, {}, {}, bench.state.listed_tracks, [] {});
  // Stopped while waiting for the folder: the rows it never reached say so no more.
  if (!waited) return;
  for (const TrackToFetch& track : plan.tracks)
    if (!ended_rows.contains(track.row) && !under_way.contains(track.row))
      TrackRow(controls, track.row, track.id).show_reason({});
}

}  // namespace orvendel

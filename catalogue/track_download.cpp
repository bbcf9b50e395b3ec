#include "catalogue/track_download.h"

#include <cerrno>
#include <mutex>

#include "catalogue/controls.h"
#include "catalogue/download_reasons.h"
#include "catalogue/download_run.h"
#include "catalogue/workflows.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"

namespace orvendel {
namespace {

constexpr const char* kDownloading = "下载中"_gbk;

constexpr Control kTracks = Control::超级列表框2;
constexpr int kStatusColumn = 3;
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
      controls_.table_set_tooltip(kTracks, row_, kStatusColumn, {});
      controls_.table_set_cell(kTracks, row_, kStatusColumn, kDownloading);
    });
  }
  void show_progress(Progress progress) const {
    write([&] { controls_.table_set_progress(kTracks, row_, kStatusColumn, progress); });
  }
  void show_reason(const Text& reason) const {
    write([&] { controls_.table_set_tooltip(kTracks, row_, kStatusColumn, reason); });
  }
  // Takes the bar away and writes the last status (none: left as it is) and
  // the reason, then does more, all in one step.
  template <typename More>
  void finish(const char* status, const Text& reason, More more) const {
    controls_.run_as_one_step([&] {
      if (holds_its_track()) {
        controls_.table_set_progress(kTracks, row_, kStatusColumn, {});
        if (status != nullptr) controls_.table_set_cell(kTracks, row_, kStatusColumn, status);
        controls_.table_set_tooltip(kTracks, row_, kStatusColumn, reason);
      }
      more();
    });
  }

 private:
  bool holds_its_track() const {
    return compare_text(controls_.table_get_cell(kTracks, row_, 0), id_) == 0;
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

SaveOutcome transfer_outcome(int status, TransferFailure failure, bool whole) {
  if (status != 0 && (status < 200 || status > 299)) return SaveOutcome::kHttpStatus;
  switch (failure) {
    case TransferFailure::kNone:
      // A length announced but not met ends the transfer with kCutOff as a rule.
      return whole ? SaveOutcome::kSaved : SaveOutcome::kCutOff;
    case TransferFailure::kRefusedAddress:
      return SaveOutcome::kRefusedAddress;
    case TransferFailure::kHostNotFound:
    case TransferFailure::kConnectionRefused:
    case TransferFailure::kCouldNotConnect:
      return SaveOutcome::kCouldNotConnect;
    case TransferFailure::kStalled:
      return SaveOutcome::kStalled;
    case TransferFailure::kCutOff:
      return SaveOutcome::kCutOff;
    case TransferFailure::kTls:
      return SaveOutcome::kTlsFailed;
    case TransferFailure::kNotStarted:
    case TransferFailure::kTooLarge:
    case TransferFailure::kAborted:
    case TransferFailure::kTooManyRedirects:
    case TransferFailure::kBadResponse:
    case TransferFailure::kOther:
      return SaveOutcome::kTransferFailed;
  }
  return SaveOutcome::kTransferFailed;
}

SaveResult fetch_result(const WebResponse& response) {
  SaveResult result;
  result.outcome = transfer_outcome(response.status, response.failure,
                                    response.failure == TransferFailure::kNone);
  result.transfer = response.failure;
  result.http_status = response.status;
  result.received = static_cast<std::int64_t>(response.body.size());
  return result;
}

SaveOutcome write_failure_outcome(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
      return SaveOutcome::kDiskFull;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
      return SaveOutcome::kFolderNotWritable;
    default:
      return SaveOutcome::kWriteFailed;
  }
}

AudioTransfer transfer_audio(TemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress) {
  AudioTransfer transfer;
  if (file.ok()) {
    bool begun = false;
    const AudioDownload download = download_audio(
        request, {.begin =
                      [&](std::int64_t offset) {
                        // The whole file comes: what the file holds goes.
                        begun = offset == 0 ? file.restart() : offset == file.size();
                        return begun;
                      },
                  .data = [&](std::string_view piece) { return !begun || file.write(piece); },
                  .progress = on_progress});
    transfer.result.outcome =
        transfer_outcome(download.status, download.failure, download.complete());
    transfer.result.transfer = download.failure;
    transfer.result.http_status = download.status;
    transfer.result.received = file.size();
    transfer.result.announced = download.length;
    transfer.validator = download.validator;
    transfer.length = download.length;
    transfer.retry_after = download.retry_after;
  }
  // A file that could not be made or written outweighs the transfer, which
  // it cut short.
  if (file.error() != 0) {
    transfer.result.outcome = write_failure_outcome(file.error());
    transfer.result.system_error = file.error();
  }
  return transfer;
}

SaveResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                            const AudioProgress& on_progress) {
  const std::optional<Text> target = join_name(folder, file_name);
  if (!target) return {.outcome = SaveOutcome::kRefusedName};  // not one file in folder
  TemporaryFile file(folder);
  SaveResult result = transfer_audio(file, {.url = url}, on_progress).result;
  if (result.saved() && !file.commit(*target)) {
    result.outcome = write_failure_outcome(file.error());
    result.system_error = file.error();
  }
  return result;
}

void download_tracks(const Workbench& bench) {
  Controls& controls = bench.controls;
  DownloadPlan plan{
      .tracks = {}, .site_base = bench.site_base, .working_directory = current_directory()};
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
    const int rows = controls.table_row_count(kTracks);
    for (int row = 0; row < rows; ++row)
      plan.tracks.push_back({row, controls.table_get_cell(kTracks, row, 0)});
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
        .finish(track_status(track.outcome), track_reason(track), [&] {
          ++ended;
          count();
        });
  };
  run_downloads(plan, events);
}

}  // namespace orvendel

#include "catalogue/track_download.h"

#include <cerrno>
#include <chrono>
#include <map>

#include "catalogue/page_readers.h"
#include "catalogue/track_files.h"
#include "catalogue/workflows.h"
#include "json/json_object.h"
#include "text/file_system.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "web/audio_download.h"
#include "web/code_pages.h"
#include "web/web_request.h"

namespace orvendel {
namespace {

constexpr const char* kDownloading = "下载中"_gbk;
constexpr const char* kDone = "已完成"_gbk;
constexpr const char* kFailed = "下载失败"_gbk;
constexpr const char* kPaid = "未下载，该专辑属于收费专辑"_gbk;

constexpr int kStatusColumn = 3;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// How far the moving mark steps for each piece of this many bytes, when no
// length is announced.
constexpr double kMovingMarkBytes = 64 * 1024;

// One row of a download run. Its writes land only while the row it was read
// from still holds the same track: an album listing may replace the rows
// while the download runs.
class TrackRow {
 public:
  TrackRow(const Workbench& bench, const Text& id) : bench_(bench), id_(id) {}

  void set_status(const Text& status) const {
    write([&](int row) { bench_.controls.table_set_cell(kTracks, row, kStatusColumn, status); });
  }
  void set_progress(Progress progress) const {
    write([&](int row) {
      bench_.controls.table_set_progress(kTracks, row, kStatusColumn, progress);
    });
  }
  // Takes the bar away and writes the final status, in one step.
  void finish(const Text& status) const {
    write([&](int row) {
      bench_.controls.table_set_progress(kTracks, row, kStatusColumn, {});
      bench_.controls.table_set_cell(kTracks, row, kStatusColumn, status);
    });
  }

 private:
  static constexpr Control kTracks = Control::超级列表框2;

  template <typename Write>
  void write(Write op) const {
    Controls& controls = bench_.controls;
    controls.run_as_one_step([&] {
      const int row = bench_.state.download_row.load(std::memory_order_relaxed);
      if (compare_text(controls.table_get_cell(kTracks, row, 0), id_) == 0) op(row);
    });
  }

  const Workbench& bench_;
  const Text id_;
};

// A name for the track's file that no other track of this run has been
// saved under: "t.mp3", then "t (2).mp3", "t (3).mp3", ... A track that
// failed took no name, and a file left by an earlier run is overwritten.
Text unclaimed_file_name(const std::map<Text, Text>& saved, const Text& folder, const Text& title,
                         const Text& id) {
  for (int number = 1;; ++number) {
    const Text name = track_file_name(title, number);
    const auto it = saved.find(join_path(folder, name));
    if (it == saved.end() || it->second == id) return name;
  }
}

// Turns byte counts into progress reports, at most one per interval.
class ProgressReporter {
 public:
  explicit ProgressReporter(const std::function<void(Progress)>& report) : report_(report) {}

  void operator()(std::int64_t received, std::optional<std::int64_t> announced) {
    if (!report_) return;
    const auto now = std::chrono::steady_clock::now();
    if (reported_once_ && now - last_ < kProgressInterval) return;
    reported_once_ = true;
    last_ = now;
    Progress progress;
    if (announced && *announced > 0) {
      progress = {Progress::Kind::kShare, static_cast<double>(received) / *announced};
    } else {
      const double steps = static_cast<double>(received) / kMovingMarkBytes;
      progress = {Progress::Kind::kMoving, steps / 16 - static_cast<std::int64_t>(steps / 16)};
    }
    report_(progress);
  }

 private:
  const std::function<void(Progress)>& report_;
  bool reported_once_ = false;
  std::chrono::steady_clock::time_point last_;
};

// How a download that made its file ended, the file's writing aside.
SaveOutcome transfer_outcome(const AudioDownload& download) {
  if (download.status != 0 && (download.status < 200 || download.status > 299)) {
    return SaveOutcome::kHttpStatus;
  }
  switch (download.failure) {
    case TransferFailure::kNone:
      // A length announced but not met ends the transfer with kCutOff as a rule.
      return download.complete() ? SaveOutcome::kSaved : SaveOutcome::kCutOff;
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

// The status a row shows once its track's saving has ended.
const char* status_text(const SaveResult& result) {
  switch (result.outcome) {
    case SaveOutcome::kSaved:
      return kDone;
    case SaveOutcome::kRefusedName:
    case SaveOutcome::kRefusedAddress:
    case SaveOutcome::kFolderNotWritable:
    case SaveOutcome::kDiskFull:
    case SaveOutcome::kWriteFailed:
    case SaveOutcome::kHttpStatus:
    case SaveOutcome::kCouldNotConnect:
    case SaveOutcome::kStalled:
    case SaveOutcome::kCutOff:
    case SaveOutcome::kTlsFailed:
    case SaveOutcome::kTransferFailed:
      return kFailed;
  }
  return kFailed;
}

}  // namespace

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

SaveResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                            const std::function<void(Progress)>& on_progress) {
  SaveResult result;
  const std::optional<Text> target = join_name(folder, file_name);
  if (!target) {  // not one file in folder: nothing to fetch for
    result.outcome = SaveOutcome::kRefusedName;
    return result;
  }
  TemporaryFile file(folder);
  if (file.ok()) {
    ProgressReporter reporter(on_progress);
    const AudioDownload download = download_audio(
        url, [&](std::string_view piece) { return file.write(piece); },
        [&](std::int64_t received, std::optional<std::int64_t> announced) {
          reporter(received, announced);
        });
    result.outcome = transfer_outcome(download);
    result.transfer = download.failure;
    result.http_status = download.status;
    result.received = download.received;
    result.announced = download.announced_length;
    if (result.saved()) file.commit(*target);
  }
  // A file that could not be made, written or put in place outweighs the
  // transfer, which it cut short.
  if (file.error() != 0) {
    result.outcome = write_failure_outcome(file.error());
    result.system_error = file.error();
  }
  return result;
}

void download_tracks(const Workbench& bench) {
  Controls& controls = bench.controls;
  JsonObject json;             // one engine for the run; every parse starts it afresh
  std::map<Text, Text> saved;  // file path -> id of the track saved there in this run
  const int rows = controls.table_row_count(Control::超级列表框2);
  for (int i = 1; i <= rows; ++i) {
    bench.state.download_row.store(i - 1, std::memory_order_relaxed);
    const Text id = controls.table_get_cell(Control::超级列表框2, i - 1, 0);
    const std::optional<TrackDocument> document = read_track_document(
        json, utf8_to_gbk(fetch_page(concat_text(bench.site_base, "/tracks/", id, ".json"))));
    if (!document) continue;  // no document: the row gets no status

    // The quality is read anew for every row.
    const Text& audio =
        controls.radio_checked(Control::单选框1) ? document->play_path_64 : document->play_path_32;
    const Text& title = document->title;
    const std::optional<Text> folder = album_folder(current_directory(), document->album_title);
    // The folder is made before the address is looked at, so a paid track makes it too.
    if (folder && !file_exists(*folder)) create_directory(*folder);

    const TrackRow track(bench, id);
    if (compare_text(audio, "") == 0) {
      track.set_status(kPaid);
      continue;
    }
    if (!folder) {  // nowhere to put the file
      track.set_status(status_text({.outcome = SaveOutcome::kFolderNotWritable}));
      continue;
    }
    const Text file_name = unclaimed_file_name(saved, *folder, title, id);
    track.set_status(kDownloading);
    const SaveResult result = save_url_to_file(
        audio, *folder, file_name, [&](Progress progress) { track.set_progress(progress); });
    if (result.saved()) saved.try_emplace(join_path(*folder, file_name), id);
    track.finish(status_text(result));
  }
}

}  // namespace orvendel

#include "catalogue/download_run.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "catalogue/audio_file.h"
#include "catalogue/file_names_ledger.h"
#include "catalogue/page_readers.h"
#include "catalogue/retry_policy.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "catalogue/track_files.h"
#include "text/file_system.h"
#include "text/text_primitives.h"
#include "web/resume_rule.h"

namespace orvendel {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// One track of a run, as the run's threads see it (under the run's lock).
struct Track {
  TrackToFetch ref;

  // The document, once its fetch has ended.
  bool document_fetched = false;
  std::optional<TrackDocument> document;
  FetchResult document_result;
  int document_attempts = 0;

  // Taken up at its turn, in list order: the next track may then start.
  bool taken_up = false;
  // Where its file goes; nullopt for a track that ends without a file (no
  // document, paid, no folder).
  std::optional<Text> folder;

  // Its whole file, waiting to be put in place under its name.
  std::unique_ptr<TemporaryFile> whole;
  FetchResult audio_result;
  int audio_attempts = 0;

  bool ended = false;
};

// Reports of one transfer's progress: the first at once, then at most one
// an interval, and the one that completes an announced length.
class ProgressReports {
 public:
  ProgressReports(const DownloadEvents& events, const TrackToFetch& track)
      : events_(events), track_(track) {}

  void operator()(std::int64_t have, std::optional<std::int64_t> length) {
    if (!events_.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && now - last_ < kProgressInterval && have != length) return;
    reported_ = true;
    last_ = now;
    try {  // what the listener throws is none of the transfer's business
      events_.progress({track_.row, track_.id, have, length});
    } catch (...) {
    }
  }

 private:
  const DownloadEvents& events_;
  const TrackToFetch& track_;
  bool reported_ = false;
  std::chrono::steady_clock::time_point last_;
};

// The document readers kept from one run to the next: the engine each holds
// takes long to start, and reading with one is quick. A reader serves one
// document thread at a time.
class ReaderShelf {
 public:
  std::unique_ptr<TrackDocumentReader> take() {
    std::lock_guard lock(mutex_);
    if (readers_.empty()) return std::make_unique<TrackDocumentReader>();
    std::unique_ptr<TrackDocumentReader> reader = std::move(readers_.back());
    readers_.pop_back();
    return reader;
  }
  void put_back(std::unique_ptr<TrackDocumentReader> reader) {
    std::lock_guard lock(mutex_);
    if (readers_.size() < kDocumentsAhead) readers_.push_back(std::move(reader));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TrackDocumentReader>> readers_;
};

std::vector<Text> ids_of(const DownloadPlan& plan) {
  std::vector<Text> ids;
  ids.reserve(plan.tracks.size());
  for (const TrackToFetch& track : plan.tracks) ids.push_back(track.id);
  return ids;
}

// Never destroyed: a run may still be reading when the process ends.
ReaderShelf& reader_shelf() {
  static ReaderShelf* const shelf = new ReaderShelf;
  return *shelf;
}

class Run {
 public:
  Run(const DownloadPlan& plan, const DownloadEvents& events, std::stop_token stop)
      : plan_(plan),
        events_(events),
        stop_from_caller_(std::move(stop), [this] { stop_.request_stop(); }),
        names_(ids_of(plan)) {
    tracks_.reserve(plan.tracks.size());
    for (const TrackToFetch& ref : plan.tracks) tracks_.emplace_back().ref = ref;
  }

  void go() {
    std::vector<std::jthread> threads;
    audio_workers_ = kTracksAtOnce;
    try {
      for (int i = 0; i < kDocumentsAhead; ++i) threads.emplace_back([this] { fetch_documents(); });
      for (int i = 0; i < kTracksAtOnce; ++i) {
        threads.emplace_back([this] {
          transfer_audio_in_turn();
          std::lock_guard lock(mutex_);
          --audio_workers_;
          for_names_.notify_one();
        });
      }
      threads.emplace_back([this] { put_files_in_place(); });
    } catch (...) {
      // Without all its threads the run cannot end by itself.
      stop_.request_stop();
      throw;
    }
  }

 private:
  bool stopping() const { return stop_.stop_requested(); }

  // A document thread: takes up documents in list order, up to
  // kDocumentsAhead beyond the tracks whose audio is taken up.
  void fetch_documents() noexcept {
    std::unique_ptr<TrackDocumentReader> reader;
    try {
      reader = reader_shelf().take();
    } catch (...) {  // no memory for one: this thread's documents go unread
    }
    fetch_documents_with(reader.get());
    try {
      if (reader) reader_shelf().put_back(std::move(reader));
    } catch (...) {
    }
  }

  // reader null: the documents cannot be read.
  void fetch_documents_with(TrackDocumentReader* reader) noexcept {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex_);
        for_documents_.wait(lock, stop_.get_token(), [&] {
          return next_document_ >= tracks_.size() || next_document_ < next_audio_ + kDocumentsAhead;
        });
        if (stopping() || next_document_ >= tracks_.size()) return;
        i = next_document_++;
      }
      try {
        fetch_document(i, reader);
      } catch (...) {  // out of memory: the track has no document
        {
          std::lock_guard lock(mutex_);
          tracks_[i].document_result = {.outcome = FetchOutcome::kTransferFailed};
          tracks_[i].document_fetched = true;
        }
        for_turns_.notify_all();
      }
    }
  }

  void fetch_document(std::size_t i, TrackDocumentReader* reader) {
    const TrackToFetch& ref = tracks_[i].ref;
    const Text url = track_document_url(plan_.site_base, ref.id);
    SitePage page;
    int attempts = 0;
    for (;;) {
      page = fetch_site_page(url, stop_.get_token());
      ++attempts;
      const std::optional<int> wait = retry_wait_seconds(page.fetch, page.retry_after, attempts);
      if (!wait || !pause(*wait)) break;
    }
    const FetchResult& result = page.fetch;
    std::optional<TrackDocument> document;
    if (reader) document = reader->read(page.text);
    {
      std::lock_guard lock(mutex_);
      Track& track = tracks_[i];
      track.document = std::move(document);
      track.document_result = result;
      track.document_attempts = attempts;
      track.document_fetched = true;
    }
    for_turns_.notify_all();
  }

  // Waits seconds of the retry schedule; false when a stop came first.
  bool pause(int seconds) {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any never;
    never.wait_for(lock, stop_.get_token(), seconds * retry_second(), [] { return false; });
    return !stopping();
  }

  // An audio thread: takes up tracks in list order, one at a time.
  void transfer_audio_in_turn() noexcept {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex_);
        if (stopping() || next_audio_ >= tracks_.size()) return;
        i = next_audio_++;
      }
      for_documents_.notify_one();  // a document further on may now be fetched
      try {
        save_audio(i);
      } catch (...) {  // out of memory: the track failed, the run goes on
        bool under_way;
        {
          std::lock_guard lock(mutex_);
          under_way = !tracks_[i].ended && !tracks_[i].whole;
          tracks_[i].taken_up = true;
        }
        if (under_way) end(i, TrackOutcome::kFailed, {.outcome = FetchOutcome::kTransferFailed}, 0);
      }
    }
  }

  void save_audio(std::size_t i) {
    Track& track = tracks_[i];
    {
      std::unique_lock lock(mutex_);
      if (!for_turns_.wait(lock, stop_.get_token(), [&] {
            return track.document_fetched && (i == 0 || tracks_[i - 1].taken_up);
          })) {
        return;
      }
    }
    const TrackToFetch& ref = track.ref;
    if (!track.document) {
      take_up(i, std::nullopt);
      return end(i, TrackOutcome::kNoDocument, track.document_result, track.document_attempts);
    }
    const TrackDocument& document = *track.document;
    const AudioQuality quality = asked_quality(ref);
    const Text& audio =
        quality == AudioQuality::kHigh ? document.play_path_64 : document.play_path_32;
    const std::optional<Text> folder = album_folder(plan_.working_directory, document.album_title);
    // The folder is made before the address is looked at, so a paid track makes it too.
    if (folder && !file_exists(*folder)) create_directory(*folder);
    if (compare_text(audio, "") == 0) {
      take_up(i, std::nullopt);
      return end(i, TrackOutcome::kPaid, track.document_result, track.document_attempts);
    }
    if (!folder) {  // nowhere to put the file
      take_up(i, std::nullopt);
      return end(i, TrackOutcome::kFailed, {.outcome = FetchOutcome::kFolderNotWritable}, 0);
    }
    // Told before the next track may start, so that the starts are told in order.
    tell(events_.started, {ref.row, ref.id});
    take_up(i, folder, document.title);

    auto file = std::make_unique<TemporaryFile>(*folder);
    AudioRequest request{.url = audio, .stop = stop_.get_token()};
    FileVersion version;  // what the file holds, as the last response that wrote into it said
    AudioTransfer transfer;
    int attempts = 0;
    for (;;) {
      ProgressReports progress(events_, ref);
      transfer = transfer_audio(*file, request, std::ref(progress));
      ++attempts;
      if (transfer.result.whole()) break;
      const std::optional<int> wait =
          retry_wait_seconds(transfer.result, transfer.retry_after, attempts);
      if (!wait) break;
      tell(events_.retrying, {ref.row, ref.id, attempts, transfer.result, *wait});
      if (!pause(*wait)) break;
      version =
          version_after(version, transfer.result.http_status, transfer.length, transfer.validator);
      request = next_request(request, version, file->size());
    }
    if (!transfer.result.whole()) return end(i, TrackOutcome::kFailed, transfer.result, attempts);
    // Put in place here when its name is certain already, as it mostly is,
    // so that files are flushed several at once; otherwise it waits.
    std::optional<Text> name;
    {
      std::lock_guard lock(mutex_);
      track.audio_result = transfer.result;
      track.audio_attempts = attempts;
      name = names_.certain_name(i);
      if (name) {
        names_.claim(i, *name);
      } else {
        track.whole = std::move(file);
      }
    }
    if (name) return put_in_place(i, *name, *file);
    for_names_.notify_one();
  }

  void take_up(std::size_t i, const std::optional<Text>& folder, const Text& title = {}) {
    {
      std::lock_guard lock(mutex_);
      Track& track = tracks_[i];
      track.folder = folder;
      names_.place(i, folder, title);
      track.taken_up = true;
    }
    for_turns_.notify_all();
  }

  // The committing thread: puts each whole file that waits for its name in
  // place as soon as that name is certain, in list order.
  void put_files_in_place() noexcept {
    for (;;) {
      std::size_t i = 0;
      Text name;
      std::unique_ptr<TemporaryFile> file;
      try {
        std::unique_lock lock(mutex_);
        std::optional<std::pair<std::size_t, Text>> next;
        for_names_.wait(lock, stop_.get_token(), [&] {
          next = next_name_to_claim();
          return next || (audio_workers_ == 0 && !any_file_waiting());
        });
        if (stopping()) {
          for (Track& track : tracks_) track.whole.reset();  // removes the files
          return;
        }
        if (!next) return;
        std::tie(i, name) = *next;
        names_.claim(i, name);
        file = std::move(tracks_[i].whole);
      } catch (...) {
        // Out of memory while naming: the first waiting file is given up,
        // so that the run still ends.
        fail_first_waiting_file();
        continue;
      }
      put_in_place(i, name, *file);
    }
  }

  void fail_first_waiting_file() noexcept {
    std::size_t i;
    {
      std::lock_guard lock(mutex_);
      for (i = names_.first_unended(); i < tracks_.size() && !tracks_[i].whole;) ++i;
      if (i == tracks_.size()) return;
      tracks_[i].whole.reset();
    }
    end(i, TrackOutcome::kFailed, {.outcome = FetchOutcome::kWriteFailed},
        tracks_[i].audio_attempts);
  }

  void put_in_place(std::size_t i, const Text& name, TemporaryFile& file) noexcept {
    const Track& track = tracks_[i];
    FetchResult result = track.audio_result;
    try {
      const std::optional<Text> target = join_name(*track.folder, name);
      if (!target) {
        result = {.outcome = FetchOutcome::kRefusedName};
      } else if (file.commit(*target)) {
        return end(i, TrackOutcome::kDone, result, track.audio_attempts, *target);
      } else {
        result.outcome = write_failure_outcome(file.error());
        result.system_error = file.error();
      }
    } catch (...) {  // out of memory: the file is not in place
      result = {.outcome = FetchOutcome::kWriteFailed};
    }
    end(i, TrackOutcome::kFailed, result, track.audio_attempts);
  }

  bool any_file_waiting() const {
    for (std::size_t i = names_.first_unended(); i < tracks_.size(); ++i)
      if (tracks_[i].whole) return true;
    return false;
  }

  // The first waiting file whose name is certain, and that name.
  std::optional<std::pair<std::size_t, Text>> next_name_to_claim() const {
    for (std::size_t i = names_.first_unended(); i < tracks_.size(); ++i) {
      if (!tracks_[i].whole) continue;
      if (std::optional<Text> name = names_.certain_name(i)) return std::pair{i, std::move(*name)};
    }
    return std::nullopt;
  }

  void end(std::size_t i, TrackOutcome outcome, const FetchResult& reason, int attempts,
           const Text& file = {}) noexcept {
    Track& track = tracks_[i];
    {
      std::lock_guard lock(mutex_);
      track.ended = true;
      try {
        names_.end(i, !file.empty());
      } catch (...) {  // out of memory: a later track may take the name and replace the file
      }
    }
    for_names_.notify_one();
    try {
      tell(events_.ended, {track.ref.row, track.ref.id, outcome, reason, attempts, file});
    } catch (...) {  // no memory for the event
    }
  }

  // What a listener throws goes no further: the run goes on as if it had
  // heard. Nothing is told once a stop is requested.
  template <typename Event>
  void tell(const std::function<void(const Event&)>& listener, const Event& event) const noexcept {
    if (!listener || stopping()) return;
    try {
      listener(event);
    } catch (...) {
    }
  }

  AudioQuality asked_quality(const TrackToFetch& track) const noexcept {
    try {
      if (events_.quality) return events_.quality(track);
    } catch (...) {
    }
    return AudioQuality::kHigh;
  }

  const DownloadPlan& plan_;
  const DownloadEvents& events_;
  std::stop_source stop_;
  const std::stop_callback<std::function<void()>> stop_from_caller_;

  std::mutex mutex_;
  // Each kind of thread waits on its own, so that a change wakes only those
  // it may concern.
  std::condition_variable_any for_documents_;  // the document threads
  std::condition_variable_any for_turns_;      // the audio threads, for their track's turn
  std::condition_variable_any for_names_;      // the committing thread
  std::vector<Track> tracks_;
  std::size_t next_document_ = 0;  // the next document to fetch
  std::size_t next_audio_ = 0;     // the next track to take up for its audio
  int audio_workers_ = 0;          // audio threads still taking up tracks
  FileNamesLedger names_;
};

}  // namespace

void run_downloads(const DownloadPlan& plan, const DownloadEvents& events, std::stop_token stop) {
  Run(plan, events, std::move(stop)).go();
}

}  // namespace orvendel

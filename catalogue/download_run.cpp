#include "catalogue/download_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/album_index.h"
#include "catalogue/album_on_disk.h"
#include "catalogue/audio_file.h"
#include "catalogue/audio_turns.h"
#include "catalogue/file_names_ledger.h"
#include "catalogue/page_readers.h"
#include "catalogue/retry_policy.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "catalogue/track_files.h"
#include "catalogue/track_states.h"
#include "catalogue/unfinished_file.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/folder_lock.h"
#include "text/text_primitives.h"
#include "web/resume_rule.h"

namespace orvendel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// A track's document, once its fetch has ended.
struct FetchedDocument {
  std::optional<TrackDocument> document = {};
  FetchResult result = {};
  int attempts = 0;
};

// A track's audio between its first attempt and its last: the temporary
// file and what the next attempt asks for. A slot holds it while it
// transfers; the track holds it while it waits out of a slot.
struct AudioUnderWay {
  Text folder;
  std::unique_ptr<TaggedTemporaryFile> file;
  AudioRequest request;
  FileVersion version;  // what the file holds, as the last response that wrote into it said
  int attempts = 0;
};

// A whole file, waiting to be put in place under its name.
// A dry run's file is none; a file already there is its name in the folder.
struct WholeFile {
  Text folder;
  std::unique_ptr<TaggedTemporaryFile> file;
  FetchResult result;
  int attempts = 0;
  TagOutcome tag = TagOutcome::kUndecided;
  std::optional<Text> already_named = {};
};

// One track of a run, as the run's threads see it (under the run's lock).
// Where it stands is its state alone (track_states.h), moved on by
// Run::step; the rest is what that state holds.
struct Track {
  TrackToFetch ref;
  TrackState state = TrackState::kAwaitingDocument;
  std::optional<AudioQuality> quality;    // once asked
  FetchedDocument document;               // from kDocumentRead on
  std::unique_ptr<AudioUnderWay> parked;  // kParked: its audio, waiting out of a slot
  std::unique_ptr<WholeFile> whole;       // kAwaitingName: its file, waiting for its name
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
    if (readers_.size() < kMostTracksAtOnce) readers_.push_back(std::move(reader));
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

std::set<Text> id_set(const DownloadPlan& plan) {
  std::set<Text> ids;
  for (const TrackToFetch& track : plan.tracks) ids.insert(track.id);
  return ids;
}

// Never destroyed: a run may still be reading when the process ends.
ReaderShelf& reader_shelf() {
  static ReaderShelf* const shelf = new ReaderShelf;
  return *shelf;
}

// The scheduler of a run: which thread does what, and when. The rules it
// applies are values beside it: the names (FileNamesLedger), the slots
// (AudioTurns), the retries (make_attempts) and the resume rule.
class Run {
 public:
  Run(const DownloadPlan& plan, const DownloadEvents& events, std::stop_token stop)
      : plan_(plan),
        events_(events),
        stop_from_caller_(std::move(stop), [this] { stop_.request_stop(); }),
        run_ids_(id_set(plan)),
        turns_(plan.tracks.size()),
        names_(ids_of(plan), plan.names),
        at_once_(std::clamp(plan.tracks_at_once, 1, kMostTracksAtOnce)) {
    tracks_.reserve(plan.tracks.size());
    for (const TrackToFetch& ref : plan.tracks) tracks_.emplace_back().ref = ref;
    needing_before_.resize(tracks_.size() + 1);
    for (std::size_t i = 0; i < needing_before_.size(); ++i) needing_before_[i] = i;
  }

  void go() {
    std::vector<std::jthread> threads;
    {
      std::lock_guard lock(mutex_);
      audio_workers_ = at_once_;
      alive_ = at_once_ + at_once_ + 1;
    }
    try {
      for (int i = 0; i < at_once_; ++i) {
        threads.emplace_back([this] {
          fetch_documents();
          leave();
        });
      }
      for (int i = 0; i < at_once_; ++i) {
        threads.emplace_back([this] {
          serve_audio();
          {
            std::lock_guard lock(mutex_);
            --audio_workers_;
          }
          for_names_.notify_one();
          leave();
        });
      }
      threads.emplace_back([this] {
        put_files_in_place();
        leave();
      });
    } catch (...) {
      // Without all its threads the run cannot end by itself.
      stop_.request_stop();
      throw;
    }
  }

 private:
  bool stopping() const { return stop_.stop_requested(); }

  // ---- Rest: whether every thread waits (DownloadEvents::at_rest).

  // Under the lock.
  void note_if_at_rest() noexcept {
    if (alive_ == 0 || waiting_ != alive_ || !events_.at_rest || stopping()) return;
    try {
      events_.at_rest({transfers_, under_way_});
    } catch (...) {
    }
  }

  // A thread of the run ends.
  void leave() noexcept {
    std::lock_guard lock(mutex_);
    --alive_;
    note_if_at_rest();
  }

  // Waits on cv, under lock, until ready() holds or a stop comes; false for
  // a stop. The thread counts as waiting while it is blocked.
  template <typename Ready>
  bool wait_for(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return true;
    ++waiting_;
    note_if_at_rest();
    const bool woke = cv.wait(lock, stop_.get_token(), ready);
    --waiting_;
    return woke;
  }

  // Counts the thread as waiting from its making to its end: in a transfer
  // it waits on a server, in a pause for time to pass.
  class Waiting {
   public:
    explicit Waiting(Run& run, bool transfer = false) : run_(run), transfer_(transfer) {
      std::lock_guard lock(run_.mutex_);
      if (transfer_) {
        ++run_.transfers_;
        ++run_.under_way_;
      }
      ++run_.waiting_;
      run_.note_if_at_rest();
    }
    ~Waiting() {
      std::lock_guard lock(run_.mutex_);
      if (transfer_) --run_.under_way_;
      --run_.waiting_;
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    Run& run_;
    const bool transfer_;
  };

  // Waits seconds of the retry schedule; false when a stop came first.
  bool pause(int seconds) {
    const Waiting waiting(*this);
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any never;
    never.wait_for(lock, stop_.get_token(), seconds * retry_second(), [] { return false; });
    return !stopping();
  }

  // ---- Documents.

  // A document thread: takes up documents in list order, up to
  // at_once_ beyond the tracks whose audio has started.
  void fetch_documents() noexcept {
    std::unique_ptr<TrackDocumentReader> reader;
    try {
      reader = reader_shelf().take();
    } catch (...) {  // none to be had (no memory): this thread's documents go unread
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
      bool scanned;
      {
        std::unique_lock lock(mutex_);
        // Until the album folder is looked through, one document at a time:
        // the tracks found there need none.
        wait_for(for_documents_, lock, [&] {
          return next_document_ >= tracks_.size() ||
                 (documents_ahead() < static_cast<std::size_t>(at_once_) &&
                  (scanned_ || documents_under_way_ == 0));
        });
        if (stopping() || next_document_ >= tracks_.size()) return;
        i = next_document_;
        next_document_ = first_needing(i + 1);
        ++documents_under_way_;
        scanned = scanned_;
      }
      FetchedDocument fetched;
      bool found = false;  // on disk: the folder's pass took the track up itself
      try {
        fetched = fetch_document(tracks_[i].ref, reader);
        if (!scanned && fetched.document) found = look_through_folder(i, fetched);
      } catch (...) {
        // Whatever was thrown (no memory, no thread for the folder's pass,
        // a fault of ours), the track has no document: it fails, and the
        // run goes on.
        fetched = {.result = {.outcome = FetchOutcome::kTransferFailed}};
      }
      if (stopping()) return;  // a stop while the folder was waited for ends the run here
      {
        std::lock_guard lock(mutex_);
        if (!found) {
          tracks_[i].document = std::move(fetched);
          step(i, {.kind = TrackEvent::Kind::kDocumentArrived});
        }
        --documents_under_way_;
      }
      for_turns_.notify_all();
      for_documents_.notify_all();
    }
  }

  // The first track from i on that needs its document (not found on disk);
  // the number of tracks when none does. Under the lock.
  std::size_t first_needing(std::size_t i) const {
    // Beyond the next document, a track not awaiting its own was found on disk.
    while (i < tracks_.size() && tracks_[i].state != TrackState::kAwaitingDocument) ++i;
    return i;
  }

  // The documents taken beyond the next track an audio place starts, the
  // tracks found on disk left out: they cost no request. Under the lock.
  std::size_t documents_ahead() const {
    const std::size_t audio = turns_.started();
    return next_document_ > audio ? needing_before_[next_document_] - needing_before_[audio] : 0;
  }

  // A track whose whole file the album folder holds.
  struct FoundOnDisk {
    std::size_t track;
    const TaggedFile* file;  // the folder's, read for the pass
    std::unique_ptr<WholeFile> whole;
    // It keeps its name at once: the template is the default and no other
    // file of the folder has a name that differs from its only in case.
    bool keeps_name = false;
  };

  // The album folder of the first document read (track first's), looked
  // through once: its tagged files' names enter the ledger before any
  // track is named, and every track of the run from first on with a whole
  // file there that serves the quality asked for it is found at once, in
  // one pass under the lock: taken up, needing no document and no audio
  // place, and then ended here in list order. The quality is asked before,
  // without the lock, of the tracks with a whole file of their id. true
  // when track first itself was found (its document is then kept here).
  bool look_through_folder(std::size_t first, const FetchedDocument& fetched) {
    const Text& album_title = fetched.document->album_title;
    std::optional<Text> folder = folder_named(album_title);
    if (folder && plan_.album_folder.empty()) folder = folder_or_earlier(*folder, album_title);
    {
      std::lock_guard lock(mutex_);
      scanned_folder_ = {album_title, folder};
    }
    if (folder && !take_folder(*folder)) return false;  // stopped while waiting
    std::optional<AlbumOnDisk> on_disk;
    if (folder) on_disk = AlbumOnDisk::read(*folder, plan_.site_base);
    std::vector<FoundOnDisk> found;
    for (std::size_t i = first; on_disk && !plan_.force && i < tracks_.size(); ++i) {
      // ref is the plan's: read by every thread, written by none
      const Text& id = tracks_[i].ref.id;
      if (!on_disk->whole_file(id, AudioQuality::kNormal)) continue;  // no quality to ask
      const TaggedFile* file = on_disk->whole_file(id, quality_of(i));
      if (file == nullptr) continue;
      const FetchResult result = i == first ? fetched.result : FetchResult{};
      const int attempts = i == first ? fetched.attempts : 0;
      auto whole = std::make_unique<WholeFile>(
          WholeFile{on_disk->folder(), nullptr, result, attempts, TagOutcome::kTagged, file->name});
      const bool keeps_name = plan_.names.is_default() && !on_disk->shares_name_folded(*file);
      found.push_back({i, file, std::move(whole), keeps_name});
    }
    if (on_disk) {
      sort_out_unfinished_files(*on_disk, first, found);
      std::set<Text> found_ids;
      for (const FoundOnDisk& f : found) found_ids.insert(tracks_[f.track].ref.id);
      start_index(*on_disk, quality_of(first), found_ids);
    }
    std::vector<std::size_t> needing_before(tracks_.size() + 1);
    for (std::size_t i = 0, f = 0; i < tracks_.size(); ++i) {
      const bool there = f < found.size() && found[f].track == i;
      f += there;
      needing_before[i + 1] = needing_before[i] + !there;
    }
    {
      std::lock_guard lock(mutex_);
      if (on_disk) on_disk->enter_into(names_, run_ids_);
      for (const FoundOnDisk& f : found) {
        names_.place(f.track, on_disk->folder(), naming_of(tracks_[f.track].ref, f.file->title));
        if (f.keeps_name) names_.claim(f.track, f.file->name);
      }
      // Nothing throws from here on: the pass is made whole or not at all.
      for (const FoundOnDisk& f : found) {
        step(f.track, {.kind = TrackEvent::Kind::kFoundOnDisk, .keeps_name = f.keeps_name});
        turns_.skip(f.track);
      }
      needing_before_.swap(needing_before);
      next_document_ = first_needing(next_document_);
      scanned_ = true;
    }
    for_turns_.notify_all();
    for_documents_.notify_all();
    for (FoundOnDisk& f : found) {
      if (stopping()) break;  // the run ends without them, as without any other
      // A template other than the default renames the file, and so does a
      // name that another file's differs from only in case; the file then
      // waits for the earlier tracks' names as any whole file does.
      if (f.keeps_name) {
        put_in_place(f.track, f.file->name, std::move(f.whole), false);
      } else {
        file_is_whole(f.track, std::move(f.whole), false);
      }
    }
    for_names_.notify_one();
    return !found.empty() && found.front().track == first;
  }

  // Makes folder when missing (not in a dry run) and takes its lock,
  // waiting while another run holds it; false when a stop ended the wait.
  // Without a lock to take (a file system that has none, a folder that
  // could not be made) the run goes on as before.
  bool take_folder(const Text& folder) {
    if (!plan_.dry_run && !file_exists(folder)) create_directory(folder);
    const Waiting waiting(*this);
    folder_lock_ = FolderLock::wait(folder, stop_.get_token(), [&] {
      tell(events_.album_folder, {folder, AlbumFolderNote::kWaiting});
    });
    if (folder_lock_.state() == FolderLockState::kStopped) return false;
    if (folder_lock_.state() == FolderLockState::kUnsupported)
      tell(events_.album_folder, {folder, AlbumFolderNote::kNotLocked});
    return true;
  }

  // ---- Unfinished files a killed run left.

  // Under the album folder's lock, before any audio and before this run
  // makes a file there: the parts a killed run left that tracks of this run
  // (from first on, not found whole) continue at the quality asked for them
  // are kept for them, and every other unfinished file of the folder goes
  // (continuable_parts, stale_unfinished_files). The quality is asked of
  // the tracks with a part of their id. Without the lock (another run may
  // be writing them; a file system that cannot lock), in a dry run and
  // without tags, nothing there is touched, and the tracks' files take
  // random names.
  void sort_out_unfinished_files(const AlbumOnDisk& on_disk, std::size_t first,
                                 const std::vector<FoundOnDisk>& found) {
    if (!folder_lock_.held() || plan_.dry_run || !plan_.tag) return;
    const Text& folder = on_disk.folder();
    const std::vector<Text>& names = on_disk.names();  // listed under the lock, just now
    const std::set<Text> there(names.begin(), names.end());
    std::set<TrackAtQuality> keys;
    for (std::size_t i = first, f = 0; i < tracks_.size(); ++i) {
      if (f < found.size() && found[f].track == i) {
        ++f;
        continue;
      }
      const Text& id = tracks_[i].ref.id;
      const auto has_part = [&](AudioQuality quality) {
        const std::optional<Text> name = unfinished_file_name({id, quality});
        return name && there.contains(*name);
      };
      if (has_part(AudioQuality::kHigh) || has_part(AudioQuality::kNormal))
        keys.insert({id, quality_of(i)});
    }
    std::map<TrackAtQuality, ResumePoint> continuable = continuable_parts(folder, names, keys);
    std::set<TrackAtQuality> continued;
    for (const auto& [key, point] : continuable) continued.insert(key);
    for (const Text& name : stale_unfinished_files(names, continued))
      remove_file(join_path(folder, name));
    std::lock_guard lock(mutex_);
    parts_folder_ = folder;
    continuable_ = std::move(continuable);
  }

  // Track i's temporary file in folder, tagged with tag: its part, named
  // for it and continued where a killed run left it, when folder is the
  // one whose unfinished files the run sorted out and no earlier copy of
  // the track (listed twice) took that part; a file of a random name
  // otherwise (TemporaryFile's).
  std::unique_ptr<TaggedTemporaryFile> open_audio_file(std::size_t i, const Text& folder,
                                                       AudioQuality quality,
                                                       std::optional<TrackTag> tag) {
    const TrackAtQuality key{tracks_[i].ref.id, quality};
    bool named = false;
    std::optional<ResumePoint> from;
    {
      std::lock_guard lock(mutex_);
      named = tag && parts_folder_ == folder && unfinished_file_name(key) &&
              parts_taken_.insert(key).second;
      if (const auto part = continuable_.find(key); named && part != continuable_.end()) {
        from = part->second;
        continuable_.erase(part);
      }
    }
    if (!named) return std::make_unique<TaggedTemporaryFile>(folder, std::move(tag));
    return TaggedTemporaryFile::part_of(folder, key, std::move(*tag), from);
  }

  // ---- The folder's index.

  // The index of the album folder, as this run keeps it: read (or rebuilt
  // from on_disk's files when missing or damaged), the album recorded with
  // quality, the plan's name template and the ids found whole, and written
  // before any audio. Not kept by a dry run or without an album path.
  void start_index(const AlbumOnDisk& on_disk, AudioQuality quality, const std::set<Text>& found) {
    if (plan_.dry_run || plan_.album_path.empty()) return;
    const AlbumAddress address{plan_.site_base, plan_.album_path};
    AlbumIndexReading reading = read_album_index(on_disk.folder());
    if (reading.state != AlbumIndexState::kRead)
      reading.index = rebuild_album_index(on_disk.files(), address, plan_.names.pattern());
    if (reading.state == AlbumIndexState::kDamaged)
      tell(events_.album_folder, {on_disk.folder(), AlbumFolderNote::kIndexRebuilt});
    // An index read that says all this already is not written again: a run
    // that finds every file costs no write and no flush.
    const std::optional<AlbumIndex> read =
        reading.state == AlbumIndexState::kRead ? std::optional(reading.index) : std::nullopt;
    record_album(reading.index, address, quality, plan_.names.pattern());
    add_held_tracks(reading.index, address, found);
    std::lock_guard lock(index_mutex_);
    index_ = std::move(reading.index);
    index_folder_ = on_disk.folder();
    if (index_ != read) write_album_index(index_folder_, *index_);
  }

  // Track id is whole in file: added to the index, which is written again,
  // when file is in the index's folder and the index lacks it.
  void add_to_index(const Text& id, const Text& file) noexcept {
    try {
      std::lock_guard lock(index_mutex_);
      if (!index_ || id.empty() || file.size() <= index_folder_.size() + 1 ||
          file.compare(0, index_folder_.size(), index_folder_) != 0 ||
          file[index_folder_.size()] != '/' ||
          file.find('/', index_folder_.size() + 1) != Text::npos) {
        return;
      }
      const AlbumAddress address{plan_.site_base, plan_.album_path};
      const IndexedAlbum* album = index_->find(address);
      if (album == nullptr || album->held.contains(id)) return;
      add_held_tracks(*index_, address, {id});
      write_album_index(index_folder_, *index_);
    } catch (...) {  // out of memory: the index lacks the id until a later run finds the file
    }
  }

  // The album folder of album_title (new_folder, by today's names), or the
  // folder the names of before gave the same title when only that one is
  // there and its tagged files hold tracks of this run: it is renamed to
  // new_folder, or used as it is when that cannot be done (and in a dry
  // run, which changes nothing), so that the album is not fetched again.
  std::optional<Text> folder_or_earlier(const Text& new_folder, const Text& album_title) {
    if (file_exists(new_folder)) return new_folder;
    const Text earlier_name = earlier_album_folder_name(album_title);
    if (earlier_name.empty()) return new_folder;  // that was the working directory itself
    const std::optional<Text> earlier = join_name(plan_.working_directory, earlier_name);
    if (!earlier || *earlier == new_folder || !file_exists(*earlier)) return new_folder;
    const AlbumOnDisk there = AlbumOnDisk::read(*earlier, plan_.site_base);
    const bool holds_this_album =
        std::any_of(there.files().begin(), there.files().end(),
                    [&](const TaggedFile& file) { return run_ids_.contains(file.id); });
    if (!holds_this_album) return new_folder;
    if (!plan_.dry_run && rename_file(*earlier, new_folder)) return new_folder;
    // Another run renamed it meanwhile.
    if (!plan_.dry_run && file_exists(new_folder)) return new_folder;
    return earlier;
  }

  // The folder the tracks of album_title go into: the one the album folder's
  // pass settled on for its title, else album_folder's.
  std::optional<Text> folder_for(const Text& album_title) {
    {
      std::lock_guard lock(mutex_);
      if (scanned_folder_ && scanned_folder_->first == album_title) return scanned_folder_->second;
    }
    return folder_named(album_title);
  }

  // The folder album_title names: the plan's album folder when it gives
  // one, else album_folder's in the working directory.
  std::optional<Text> folder_named(const Text& album_title) const {
    if (!plan_.album_folder.empty()) return plan_.album_folder;
    return album_folder(plan_.working_directory, album_title);
  }

  // A place for one transfer of kind among those the plan shares with
  // other runs (none to take when it shares none); the thread counts as
  // waiting while it waits for one.
  TransferPlace place_for(TransferKind kind) {
    if (!plan_.shared_places) return TransferPlace(nullptr, kind, {});
    const Waiting waiting(*this);
    return TransferPlace(plan_.shared_places.get(), kind, stop_.get_token());
  }

  FetchedDocument fetch_document(const TrackToFetch& ref, TrackDocumentReader* reader) {
    const Text url = track_document_url(plan_.site_base, ref.id);
    SitePage page;
    const RetriesEnd tries = make_attempts({
        .attempt =
            [&](int) {
              const TransferPlace place = place_for(TransferKind::kDocument);
              const Waiting waiting(*this, true);
              page = fetch_site_page(url, stop_.get_token());
              return AttemptEnd{page.fetch, page.retry_after};
            },
        .wait = [&](int seconds, const AttemptEnd&) { return pause(seconds); },
    });
    FetchedDocument fetched{.result = page.fetch, .attempts = tries.attempts};
    if (reader) fetched.document = reader->read(page.text);
    return fetched;
  }

  // ---- Audio.

  // An audio slot: serves the tracks AudioTurns gives it, one at a time,
  // until none is left or a stop comes.
  void serve_audio() noexcept {
    for (;;) {
      AudioTurns::Turn turn;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          if (stopping()) return;
          turn = turns_.next(Clock::now());
          if (turn.kind != AudioTurns::Turn::Kind::kWait) break;
          wait_for_work(lock, turn.until);
        }
        if (turn.kind == AudioTurns::Turn::Kind::kNone) return;
      }
      const std::size_t i = turn.track;
      bool parked = false;
      try {
        if (turn.kind == AudioTurns::Turn::Kind::kStart) {
          for_documents_.notify_one();  // a document further on may now be fetched
          parked = start_audio(i);
        } else {
          parked = resume_audio(i);
        }
      } catch (...) {  // whatever was thrown: the track failed, the run goes on
        fail_in_slot(i);
      }
      if (!parked) {
        {
          std::lock_guard lock(mutex_);
          turns_.release();
          ++work_changes_;
        }
        for_work_.notify_all();
      }
    }
  }

  // Under lock: waits until until (nullopt: no time), a change of the turns
  // (a track parked or ended) or a stop.
  void wait_for_work(std::unique_lock<std::mutex>& lock,
                     const std::optional<Clock::time_point>& until) {
    const std::uint64_t seen = work_changes_;
    const auto changed = [&] { return work_changes_ != seen; };
    ++waiting_;
    note_if_at_rest();
    if (until) {
      for_work_.wait_until(lock, stop_.get_token(), *until, changed);
    } else {
      for_work_.wait(lock, stop_.get_token(), changed);
    }
    --waiting_;
  }

  // Takes up track i at its turn and makes its first attempts; true when it
  // was parked.
  bool start_audio(std::size_t i) {
    Track& track = tracks_[i];
    {
      std::unique_lock lock(mutex_);
      if (!wait_for(for_turns_, lock, [&] {
            return taken_up(track.state) ||
                   (track.state == TrackState::kDocumentRead && next_to_take_up_ == i);
          })) {
        return false;
      }
      if (taken_up(track.state)) return false;  // found on disk, and taken up by the folder's pass
    }
    const TrackToFetch& ref = track.ref;
    const FetchedDocument& fetched = track.document;
    using Turn = TrackEvent::Turn;
    if (!fetched.document) {
      told_ended(i, take_up(i, Turn::kNoDocument), fetched.result, fetched.attempts);
      return false;
    }
    const TrackDocument& document = *fetched.document;
    const AudioQuality quality = quality_of(i);
    const Text& audio =
        quality == AudioQuality::kHigh ? document.play_path_64 : document.play_path_32;
    const std::optional<Text> folder = folder_for(document.album_title);
    // The folder is made before the address is looked at, so a paid track makes it too.
    if (folder && !plan_.dry_run && !file_exists(*folder)) create_directory(*folder);
    if (compare_text(audio, "") == 0) {
      told_ended(i, take_up(i, Turn::kPaid), fetched.result, fetched.attempts);
      return false;
    }
    if (!folder) {  // nowhere to put the file
      told_ended(i, take_up(i, Turn::kNoFolder), {.outcome = FetchOutcome::kFolderNotWritable}, 0);
      return false;
    }
    if (plan_.dry_run) {
      take_up(i, Turn::kDryRun, folder, naming_of(ref, document.title));
      file_is_whole(i, std::make_unique<WholeFile>(
                           WholeFile{*folder, nullptr, fetched.result, fetched.attempts}));
      return false;
    }
    // Told before the next track may start, so that the starts are told in order.
    tell(events_.started, {ref.row, ref.id});
    const TrackNaming naming = naming_of(ref, document.title);
    take_up(i, Turn::kTransfer, folder, naming);
    auto under_way = std::make_unique<AudioUnderWay>();
    under_way->folder = *folder;
    under_way->file = open_audio_file(
        i, *folder, quality,
        plan_.tag ? std::optional(track_tag(ref, document, quality)) : std::nullopt);
    // Its first name taken by a file already: most likely one it replaces.
    const std::optional<Text> first_name = join_name(*folder, plan_.names.file_name(naming));
    under_way->file->write_behind(first_name && file_exists(*first_name));
    // A part continued asks for the rest of its body, as after a cut.
    under_way->version = under_way->file->version();
    under_way->request = next_request({.url = audio, .stop = stop_.get_token()}, under_way->version,
                                      under_way->file->body_bytes());
    return attempt_audio(i, std::move(under_way));
  }

  // Track i's wait is over: its next attempts, in a slot again.
  bool resume_audio(std::size_t i) {
    std::unique_ptr<AudioUnderWay> under_way;
    {
      std::lock_guard lock(mutex_);
      under_way = std::move(tracks_[i].parked);
      step(i, {.kind = TrackEvent::Kind::kWaitOver});
    }
    return attempt_audio(i, std::move(under_way));
  }

  // Transfers track i's audio until it is whole or fails for good, waiting
  // in the slot after a failure that speaks for the server and parking the
  // track out of it after one of its own transfer; true when it was parked.
  bool attempt_audio(std::size_t i, std::unique_ptr<AudioUnderWay> under_way) {
    const TrackToFetch& ref = tracks_[i].ref;
    AudioUnderWay& audio = *under_way;
    AudioTransfer transfer;
    const RetriesEnd tries = make_attempts(
        {
            .attempt =
                [&](int) {
                  {
                    const TransferPlace place = place_for(TransferKind::kAudio);
                    const Waiting waiting(*this, true);
                    ProgressReports progress(events_, ref);
                    transfer = transfer_audio(*audio.file, audio.request, std::ref(progress));
                  }
                  audio.version = version_after(audio.version, transfer.result.http_status,
                                                transfer.length, transfer.validator);
                  audio.request =
                      next_request(audio.request, audio.version, audio.file->body_bytes());
                  return AttemptEnd{transfer.result, transfer.retry_after};
                },
            .before_wait =
                [&](int attempts, const AttemptEnd& last, int seconds) {
                  tell(events_.retrying, {ref.row, ref.id, attempts, last.result, seconds});
                },
            .wait =
                [&](int seconds, const AttemptEnd& last) {
                  return speaks_for_the_server(last.result) && pause(seconds);
                },
        },
        audio.attempts);
    audio.attempts = tries.attempts;
    if (tries.left_in_wait) {
      if (stopping()) return false;  // the temporary file goes with under_way
      const Clock::time_point wake = Clock::now() + *tries.left_in_wait * retry_second();
      {
        std::lock_guard lock(mutex_);
        step(i, {.kind = TrackEvent::Kind::kRetryLater});
        turns_.park(i, wake);
        tracks_[i].parked = std::move(under_way);
        ++work_changes_;
      }
      for_work_.notify_all();
      return true;
    }
    if (!tries.last.result.whole()) {
      end_with(i, {.kind = TrackEvent::Kind::kTransferFailed}, tries.last.result, tries.attempts);
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      step(i, {.kind = TrackEvent::Kind::kTransferWhole});
    }
    file_is_whole(
        i, std::make_unique<WholeFile>(WholeFile{audio.folder, std::move(audio.file),
                                                 tries.last.result, tries.attempts, transfer.tag}));
    return false;
  }

  // Track i's file is whole (or, in a dry run, would be; or was found):
  // it awaits its name. Put in place here when its name is certain already,
  // as it mostly is, so that files are flushed several at once; otherwise
  // it waits for the committing thread (woken now unless wake_names is
  // false: the caller wakes it later).
  void file_is_whole(std::size_t i, std::unique_ptr<WholeFile> whole, bool wake_names = true) {
    std::optional<Text> name;
    {
      std::lock_guard lock(mutex_);
      name = names_.certain_name(i);
      if (name) {
        names_.claim(i, *name);
        step(i, {.kind = TrackEvent::Kind::kNameCertain});
      } else {
        tracks_[i].whole = std::move(whole);
      }
    }
    if (name) {
      put_in_place(i, *name, std::move(whole), wake_names);
    } else if (wake_names) {
      for_names_.notify_one();
    }
  }

  // What the tag of a track's file records; its texts in UTF-8.
  TrackTag track_tag(const TrackToFetch& ref, const TrackDocument& document,
                     AudioQuality quality) const {
    const auto utf8 = [](const Text& gbk) {
      return convert_encoding(gbk, Encoding::kGbk, Encoding::kUtf8);
    };
    return {.title = utf8(document.title),
            .album = utf8(document.album_title),
            .track_number = ref.place,
            .track_count = plan_.album_track_count,
            .owner = utf8(plan_.site_base),
            .track_id = utf8(ref.id),
            .quality = quality_name(quality),
            .album_address = plan_.album_path.empty()
                                 ? std::string()
                                 : utf8(album_url({plan_.site_base, plan_.album_path})),
            .name_template = utf8(plan_.names.pattern())};
  }

  TrackNaming naming_of(const TrackToFetch& ref, const Text& title) const {
    return {.title = title,
            .id = ref.id,
            .place = ref.place,
            .album_track_count = plan_.album_track_count};
  }

  // Track i's turn came and found what turn says; its file, if any, is
  // named in folder by naming. What the run does next (ended at once:
  // told_ended tells it).
  TrackAction take_up(std::size_t i, TrackEvent::Turn turn, const std::optional<Text>& folder = {},
                      const TrackNaming& naming = {}) {
    TrackAction action;
    {
      std::lock_guard lock(mutex_);
      names_.place(i, folder, naming);
      action = step(i, {.kind = TrackEvent::Kind::kTurnCame, .turn = turn});
    }
    for_turns_.notify_all();
    if (action.kind == TrackAction::Kind::kEnd) for_names_.notify_one();
    return action;
  }

  // Something thrown in a slot (no memory, a fault of ours): the track
  // fails if the slot still had it (its turn, its transfer); one that has
  // ended or whose file waits for its name is left as it is. The next track
  // may start all the same.
  void fail_in_slot(std::size_t i) noexcept {
    const TrackState state = [&] {
      std::lock_guard lock(mutex_);
      return tracks_[i].state;
    }();
    if (state == TrackState::kDocumentRead || state == TrackState::kTransferring)
      end_with(i, {.kind = TrackEvent::Kind::kError}, {.outcome = FetchOutcome::kTransferFailed},
               0);
  }

  // ---- Names.

  // The committing thread: puts each whole file that waits for its name in
  // place as soon as that name is certain, in list order.
  void put_files_in_place() noexcept {
    for (;;) {
      std::size_t i = 0;
      Text name;
      std::unique_ptr<WholeFile> whole;
      try {
        std::unique_lock lock(mutex_);
        std::optional<std::pair<std::size_t, Text>> next;
        wait_for(for_names_, lock, [&] {
          next = next_name_to_claim();
          return next || (audio_workers_ == 0 && !any_file_waiting());
        });
        if (stopping()) {
          for (std::size_t t = 0; t < tracks_.size(); ++t) {  // removes the files
            step(t, {.kind = TrackEvent::Kind::kStopped});
            tracks_[t].whole.reset();
            tracks_[t].parked.reset();
          }
          return;
        }
        if (!next) return;
        std::tie(i, name) = *next;
        names_.claim(i, name);
        step(i, {.kind = TrackEvent::Kind::kNameCertain});
        whole = std::move(tracks_[i].whole);
      } catch (...) {
        // Something thrown while naming (no memory): the first waiting file
        // is given up, so that the run still ends.
        fail_first_waiting_file();
        continue;
      }
      put_in_place(i, name, std::move(whole));
    }
  }

  void fail_first_waiting_file() noexcept {
    std::size_t i;
    int attempts;
    {
      std::lock_guard lock(mutex_);
      for (i = names_.first_unended(); i < tracks_.size() && !tracks_[i].whole;) ++i;
      if (i == tracks_.size()) return;
      attempts = tracks_[i].whole->attempts;
      tracks_[i].whole.reset();
    }
    end_with(i, {.kind = TrackEvent::Kind::kError}, {.outcome = FetchOutcome::kWriteFailed},
             attempts);
  }

  // wake_names false: the committing thread is not woken; the caller
  // wakes it later.
  void put_in_place(std::size_t i, const Text& name, std::unique_ptr<WholeFile> owned,
                    bool wake_names = true) noexcept {
    WholeFile& whole = *owned;
    FetchResult result = whole.result;
    const TrackEvent committed{.kind = TrackEvent::Kind::kCommitted};
    try {
      if (whole.already_named && name == *whole.already_named) {
        // The name it was found under, listed in the folder: no need to check it again.
        return end_with(i, committed, result, whole.attempts, join_path(whole.folder, name),
                        TagOutcome::kTagged, wake_names, TrackOutcome::kAlreadyThere);
      }
      const std::optional<Text> target = join_name(whole.folder, name);
      // A copy of the same track listed twice may be putting its file under
      // the name right now: what is there is then this track's own.
      const bool its_own = [&] {
        std::lock_guard lock(mutex_);
        return names_.claimed_by_its_id(i, name);
      }();
      if (target && !plan_.dry_run && !its_own &&
          file_at_name(*target, plan_.site_base, tracks_[i].ref.id) == FileAtName::kKeep) {
        // A file the folder's pass did not know holds the name (on a file
        // system that ignores case, a name that folds to it): it is kept,
        // and this file takes its next name.
        {
          std::lock_guard lock(mutex_);
          names_.enter_taken(whole.folder, name);
          step(i, {.kind = TrackEvent::Kind::kNameHeld});
        }
        return file_is_whole(i, std::move(owned), wake_names);
      }
      if (target && whole.already_named) {
        const Text there = join_path(whole.folder, *whole.already_named);
        // A rename failed leaves the file whole where it was.
        const bool renamed = plan_.dry_run || rename_file(there, *target);
        return end_with(i, committed, result, whole.attempts, renamed ? *target : there,
                        TagOutcome::kTagged, wake_names, TrackOutcome::kAlreadyThere);
      }
      if (target && !whole.file) {
        return end_with(i, committed, result, whole.attempts, *target, TagOutcome::kUndecided,
                        wake_names, TrackOutcome::kWouldSave);
      }
      if (!target) {
        result = {.outcome = FetchOutcome::kRefusedName};
      } else if (whole.file->commit(*target)) {
        return end_with(i, committed, result, whole.attempts, *target, whole.tag, wake_names,
                        TrackOutcome::kDone);
      } else {
        result.outcome = write_failure_outcome(whole.file->error());
        result.system_error = whole.file->error();
      }
    } catch (...) {  // whatever was thrown (no memory): the file is not in place
      result = {.outcome = FetchOutcome::kWriteFailed};
    }
    end_with(i, {.kind = TrackEvent::Kind::kCommitFailed}, result, whole.attempts, {},
             TagOutcome::kUndecided, wake_names);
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

  // ---- Ends and events.

  // Under the lock: track i's state moves on event (next_step), and with
  // it the first track not taken up. A track that ends here leaves the
  // names ledger (saved: a file of it is in place). What the run does next
  // is returned; an event the state does not take changes nothing.
  TrackAction step(std::size_t i, const TrackEvent& event,
                   TrackOutcome ended_as = TrackOutcome::kDone, bool saved = false) noexcept {
    Track& track = tracks_[i];
    const TrackStep next = next_step(track.state, event, ended_as);
    if (next.action.kind == TrackAction::Kind::kRefused) return next.action;
    track.state = next.state;
    while (next_to_take_up_ < tracks_.size() && taken_up(tracks_[next_to_take_up_].state))
      ++next_to_take_up_;
    if (next.state == TrackState::kEnded) {
      try {
        names_.end(i, saved);
      } catch (...) {  // no memory: a later track may take the name and replace the file
      }
    }
    return next.action;
  }

  // Track i moves on event, which ends it (file: where it is, when saved
  // or found), and is told so; the tracks waiting for their turn and the
  // committing thread (unless wake_names is false) are woken.
  void end_with(std::size_t i, const TrackEvent& event, const FetchResult& reason, int attempts,
                const Text& file = {}, TagOutcome tag = TagOutcome::kUndecided,
                bool wake_names = true, TrackOutcome ended_as = TrackOutcome::kDone) noexcept {
    TrackAction action;
    {
      std::lock_guard lock(mutex_);
      action = step(i, event, ended_as, !file.empty());
    }
    for_turns_.notify_all();
    if (wake_names) for_names_.notify_one();
    told_ended(i, action, reason, attempts, file, tag);
  }

  // When action ended track i (kEnd): its file enters the index when saved
  // or found, and the listener hears of it. Not under the lock.
  void told_ended(std::size_t i, const TrackAction& action, const FetchResult& reason, int attempts,
                  const Text& file = {}, TagOutcome tag = TagOutcome::kUndecided) noexcept {
    if (action.kind != TrackAction::Kind::kEnd) return;
    const Track& track = tracks_[i];
    if (action.outcome == TrackOutcome::kDone || action.outcome == TrackOutcome::kAlreadyThere)
      add_to_index(track.ref.id, file);
    try {
      tell(events_.ended,
           {track.ref.row, track.ref.id, action.outcome, reason, attempts, file, tag});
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

  // The quality asked for track i, asked once.
  AudioQuality quality_of(std::size_t i) {
    {
      std::lock_guard lock(mutex_);
      if (tracks_[i].quality) return *tracks_[i].quality;
    }
    const AudioQuality quality = asked_quality(tracks_[i].ref);
    std::lock_guard lock(mutex_);
    tracks_[i].quality = quality;
    return quality;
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
  std::condition_variable_any for_turns_;      // the audio slots, for their track's turn
  std::condition_variable_any for_work_;       // the audio slots with nothing to do
  std::condition_variable_any for_names_;      // the committing thread
  std::vector<Track> tracks_;
  std::size_t next_document_ = 0;  // the next document to fetch: never a track found on disk
  // needing_before_[i]: the tracks before i that need their document, for
  // the window of documents ahead; i until the folder is looked through.
  std::vector<std::size_t> needing_before_;
  std::size_t next_to_take_up_ = 0;  // the first track not taken up
  int documents_under_way_ = 0;
  bool scanned_ = false;  // the album folder of the first document read was looked through
  // That document's album title and the folder its pass settled on.
  std::optional<std::pair<Text, std::optional<Text>>> scanned_folder_;
  const std::set<Text> run_ids_;
  // The album folder's lock, taken once by the thread that looks the
  // folder through and held until the run is destroyed.
  FolderLock folder_lock_;
  // Unfinished files (sort_out_unfinished_files): the folder whose lock the
  // run holds, where its tracks' files are parts named for them, once sorted
  // out; the parts there that tracks continue, each until its first copy
  // starts; the parts a track of the run has taken.
  std::optional<Text> parts_folder_;
  std::map<TrackAtQuality, ResumePoint> continuable_;
  std::set<TrackAtQuality> parts_taken_;
  // The folder's index and the folder it is in, once the run keeps one;
  // under index_mutex_ alone, so that writing it holds no other thread up.
  std::mutex index_mutex_;
  std::optional<AlbumIndex> index_;
  Text index_folder_;
  AudioTurns turns_;
  std::uint64_t work_changes_ = 0;  // tracks parked or ended in a slot, for the idle slots
  int audio_workers_ = 0;           // audio slots still serving
  FileNamesLedger names_;
  // Audio slots, and document threads: plan.tracks_at_once, within its range.
  const int at_once_;
  // For at_rest: the run's threads still running, those of them that wait,
  // and the transfers begun and not yet ended.
  int alive_ = 0;
  int waiting_ = 0;
  int transfers_ = 0;
  int under_way_ = 0;
};

}  // namespace

const char* quality_name(AudioQuality quality) {
  return quality == AudioQuality::kHigh ? "high" : "normal";
}

void run_downloads(const DownloadPlan& plan, const DownloadEvents& events, std::stop_token stop) {
  Run(plan, events, std::move(stop)).go();
}

}  // namespace orvendel

#pragma once
// The download engine: the audio of a list of tracks saved into their album
// folders, several tracks at once. It works on values and reports what
// happens as events; the window (download_tracks) and a command line turn
// those into what their user sees.
//
// For each track, in list order: its document (site_base + "/tracks/" + id +
// ".json") is fetched and read; once it is the track's turn, the quality is
// asked for, its album folder (album_folder of the working directory) is
// made when missing, also for a paid track, and its audio is transferred
// into a temporary file in that folder, which is put in place under its
// name once it is whole (an earlier file of that name stays as it was until
// then).
//
// A transfer that fails for now (retry_wait_seconds: no connection, a
// stall, a cut-off body, 5xx, 408, 429) is tried again, up to kMoreAttempts
// more times, documents and audio alike. A cut-off audio file whose length
// was announced is continued where it broke off (transfer_audio with
// resume_from), if the server still has the same file; otherwise it comes
// anew.
//
// Several at once: up to plan.tracks_at_once audio transfers run side by
// side, started in list order, and the documents of as many tracks
// further on (tracks already there not counted) are fetched meanwhile, so
// that their round trips hide behind the audio. A track that waits to be tried again after a fault
// of its own transfer (cut off, stalled) gives its place up meanwhile, so that the next tracks go
// on, and takes one again, before any new track, once its wait is over; after an answer that speaks
// for the whole server (5xx, 408, 429, no connection) it keeps its place, so that a struggling
// server is not sent more requests (speaks_for_the_server). The run's threads are its own: one a
// document, one an audio place, and one that puts whole files in place; the run returns once every
// track has ended (or, after a stop, once every thread has).
//
// What is on disk is not fetched again. The album folder of the first
// document the run reads is looked through once, before anything is named
// and before any later document is fetched (until then one document is
// fetched at a time), reading only the tag at each file's start
// (AlbumOnDisk). A track of the run with a whole file there, saved at the
// quality asked for or a better one, is already there: neither its
// document nor its audio is fetched, and it keeps its file and its name
// (the name the run's template gives it, by a rename, when the template is
// not the default). Such tracks are found in one pass as soon as the folder
// is known, and end at once, in list order, on the thread that looked
// through it (a rename waits for the earlier tracks' names): they take no
// document thread and no audio place. A file whose tag names another track is never replaced
// by the run: a track whose name it holds takes its next name; the same
// holds at the moment a file is put in place, for a file the pass did not
// know (on a file system that ignores case, one under a name that folds to
// the name). Two files of the run's tracks under names that differ only in
// case (as an earlier version saved them) are both kept: the first track
// in the list keeps its name, the other's file is renamed to its next name.
// When the album folder is missing but the folder the names of before
// gave the album title (earlier_album_folder_name) is there and holds
// tracks of the run, that folder is renamed to the album folder (or used as
// it is when it cannot be) and its files are found as above. plan.force
// fetches every track nonetheless.
//
// One run per album folder at a time. As soon as the run knows its album
// folder (the folder of the first document read) it makes it when missing
// and takes its lock (FolderLock::wait), before it reads the folder: a
// second run over the folder waits, tells so (DownloadEvents::album_folder,
// kWaiting), and then reads the first run's finished files, so that no
// track is fetched twice. A stop ends the wait at once. The lock is held
// until the run returns; a run takes no other folder's lock. A file system
// that cannot lock is used without it (told once, kNotLocked). A dry run
// makes no folder, and waits only for one that is there.
//
// What a killed run left (unfinished_file.h). In the album folder whose
// lock it holds, the run saves a track's audio into its part, named for the
// track and quality (".orvendel-945003-high.part"), and keeps the part's
// side file beside it: once the tag is settled, and again each
// kResumeRecordEvery (4 MiB) of body, the part is flushed (fdatasync) and
// the side file then records what the resume rule needs to continue it
// (audio_file.h); only for a body of 1 MiB or more (kShortestRecordedBody)
// with a validator, so a shorter one is fetched again whole after a kill. Under the lock, before
// any audio, the parts a run that was killed (SIGKILL, a crash, the OOM killer, a power cut) left
// for tracks of this run, at the quality asked for them, are continued as far as their side files
// vouch for (resume_point: bytes past the last sync are cut off): with "Range: bytes=<body>-" and
// If-Range, as a transfer cut off within a run is, the part kept only for a 206 of exactly that
// range and the file coming anew otherwise, the tag's audio length written
// at the end. Every other unfinished file of the folder goes: a part of a
// track not asked for or of another quality, one of a random name, one
// whose side file is missing, unreadable or vouches for more than the part
// holds, a side file without its part; the folder's index is never
// touched. A part whose side file says the whole body came (never put in
// place) is fetched anew. Edge cases: a track whose id is not 1 to 64
// ASCII letters and digits, a track of another album folder than the one
// locked, the second copy of a track listed twice and every track of a
// run without tags (plan.tag false) save under a random name as before and
// are not continued; when the folder cannot be locked (kNotLocked: another
// run may be writing there) no part is continued or removed and every file
// takes a random name; a dry run continues and removes nothing. A stop,
// and every end of a track that does not put its file in place, removes
// its part and side file as before: continuing is only for what a run
// could not clean up. A server that answers the continuation with 416
// fails the track for this run (its part goes with it).
//
// The folder's index (album_index.h): under the lock, before any audio,
// the index is read, or rebuilt from the files' tags when missing or
// damaged (a damaged one told once, kIndexRebuilt: the episodes deleted
// since are forgotten); the album (plan.album_path) is recorded with the
// quality asked for the first track and the plan's name template, with
// every track found whole, and the index is written. Each track put in
// place in that folder, or found whole there, is added and the index
// written again. So a folder made by an earlier version gets its index by
// any run over it, even one that fetches nothing. No index is kept by a
// dry run, or without an album path.
//
// Names do not depend on timing. A track's file takes the first of its
// names (plan.names.file_name(track, 1), (track, 2), ...) that no earlier track
// of the list (of another id) was saved under; a track that was not saved
// takes none. So the names depend only on the titles and on which earlier
// tracks were saved, never on which finished first: a whole file waits, if
// it must, until the earlier tracks that could still take its name have
// ended, without holding a transfer back. The rule is FileNamesLedger's
// (file_names_ledger.h); the run only applies it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "catalogue/fetch_outcome.h"
#include "catalogue/name_template.h"
#include "catalogue/transfer_places.h"
#include "tags/tagged_audio_writer.h"
#include "text/text_types.h"

namespace orvendel {

// Audio transfers at once unless the plan says otherwise (the window's
// four), and the most a plan may ask for.
inline constexpr int kTracksAtOnce = 4;
inline constexpr int kMostTracksAtOnce = 8;

// Which of a document's audio addresses is fetched.
enum class AudioQuality {
  kHigh,    // "play_path_64"
  kNormal,  // "play_path_32"
};

// The quality as a saved file's tag records it: "high", "normal".
const char* quality_name(AudioQuality quality);

struct TrackToFetch {
  int row = 0;  // where the track stands in its list; every event carries it
  Text id;      // "1001003"; "" asks for site_base + "/tracks/.json"
  // The track's place in its album, from 1 (album_place: the first track of
  // album page 2 is 101); 0 when unknown. Its file name's {n} and its tag's TRCK.
  int place = 0;
};

struct DownloadPlan {
  std::vector<TrackToFetch> tracks;  // in list order
  Text site_base;                    // "http://www.orvendel.com"
  Text working_directory;            // where the album folders are made
  // The album's track count as its page states it (AlbumPage::track_count);
  // 0 when unknown. The width of {n} and the tag's TRCK "n/N".
  int album_track_count = 0;
  // How the files are named (read_name_template); the default "{title}".
  NameTemplate names = {};
  // Whether saved MPEG audio is tagged (TaggedAudioWriter): the tag records
  // the document's title and album title, "place/album_track_count", the
  // site base and track id (UFID), the quality and the audio's length. false
  // saves every body as it comes, for measuring what tagging costs.
  bool tag = true;
  // Fetch every track again: no track is taken for already there. Files of
  // the run's tracks are replaced as any earlier file of their name; files
  // of other tracks are still never replaced.
  bool force = false;
  // Read the documents the run needs and fetch no audio, making nothing
  // (no folder, no temporary file): each track ends with what the run would
  // do (kWouldSave with the file it would be saved as, taking every earlier
  // track as saved; kAlreadyThere; kPaid; kNoDocument).
  bool dry_run = false;
  // Audio transfers at once, and documents fetched ahead of them, each on a
  // thread of its own: 1 to kMostTracksAtOnce; a value outside is taken as
  // the nearest end of that range (0 -> 1, 20 -> 8).
  int tracks_at_once = kTracksAtOnce;
  // The album's path on the site, as its listing or the search gives it:
  // "/album/1001". Its folder's index records it, and every file's tag
  // records site_base + album_path (WOAS). "" when not known: no index is
  // kept and no WOAS written.
  Text album_path = {};
  // The folder every track's file goes into (GBK path), whatever album title
  // the documents give: an album folder being brought up to date, which
  // keeps its files when the site has renamed the album since. "" for the
  // folder the album title names in working_directory (album_folder).
  Text album_folder = {};
  // Transfer places shared with other runs going on at once
  // (transfer_places.h): each attempt at a document or an audio transfer
  // holds one, so that the runs together make at most that many of each at
  // once. null: this run's own tracks_at_once alone bounds it.
  std::shared_ptr<TransferPlaces> shared_places = {};
};

// A track's audio transfer begins (once per track, in list order).
struct TrackStarted {
  int row = 0;
  Text id;
};

// How much of a track's audio file there is: the first piece of each
// transfer, then at most a few reports a second for each track, and the
// piece that completes an announced length.
struct TrackProgress {
  int row = 0;
  Text id;
  std::int64_t have = 0;               // bytes of the file there are
  std::optional<std::int64_t> length;  // the whole file's length, when announced
};

// A transfer of a track's audio failed for now and is tried again after
// wait_seconds (retry_wait_seconds); the track is still under way.
struct TrackRetrying {
  int row = 0;
  Text id;
  int attempts = 0;    // transfers made so far
  FetchResult reason;  // how the last of them ended
  int wait_seconds = 0;
};

enum class TrackOutcome {
  kDone,          // the file is in place
  kFailed,        // its audio could not be saved
  kPaid,          // its document has no audio address at the quality asked for
  kNoDocument,    // no document could be read: nothing was made for it
  kAlreadyThere,  // a whole file of it was in its album folder: nothing was fetched for it
  kWouldSave,     // a dry run: its audio would be saved as file
};

// Whether a track that ended so was not saved for a fault: its audio could
// not be had (kFailed) or its document could not (kNoDocument). A paid
// track, one already there and a dry run's are not: each front-end counts
// and tells these as failures ("下载失败", 下载(8/8，失败 4), exit 1).
constexpr bool failed_to_save(TrackOutcome outcome) {
  return outcome == TrackOutcome::kFailed || outcome == TrackOutcome::kNoDocument;
}

struct TrackEnded {
  int row = 0;
  Text id = {};
  TrackOutcome outcome = TrackOutcome::kDone;
  // Why, as the last transfer made for the track ended: the audio's for
  // kDone (kWhole) and kFailed; the document's for kNoDocument (kWhole when
  // a document arrived but is not one: not JSON, "null"); for kPaid the
  // document's (kWhole).
  FetchResult reason = {};
  // Transfers made: of the audio for kDone and kFailed, of the document
  // otherwise (0 when no transfer was made: a refused name or folder, a
  // track already there whose document was not needed).
  int attempts = 0;
  // The path of the file: put in place (kDone), already there (kAlreadyThere;
  // after a dry run, the path it would be renamed to), that it would be
  // saved as (kWouldSave); else "".
  Text file = {};
  // What became of the file's tag (kDone): kTagged, or why the file was
  // saved as it came (kNotMpeg, kIncomingTagTooLarge, kTagNotRendered);
  // kTagged for kAlreadyThere (its tag told it); kUndecided for every other
  // outcome and when the plan asks for no tag.
  TagOutcome tag = TagOutcome::kUndecided;
};

// The run at rest (DownloadEvents::at_rest): every one of its threads
// waits, for a track's turn, a document, a name, the end of a retry's wait,
// or a server's answer to a transfer under way. Until an answer arrives or
// a wait ends, the run asks nothing more of any server.
struct RunAtRest {
  int transfers = 0;  // begun so far, each attempt at a document or an audio file one
  int under_way = 0;  // of those, not yet ended
};

// What the run tells of its album folder, once each, before any audio.
enum class AlbumFolderNote {
  kWaiting,       // another run holds the folder: this run waits until it lets it go
  kNotLocked,     // its file system cannot lock it: the run goes on without the lock
  kIndexRebuilt,  // its index was damaged and is made anew from the files' tags:
                  // the tracks deleted since are forgotten
};

struct AlbumFolderNotice {
  Text folder;  // the album folder's path: "/home/a/Music/三国"
  AlbumFolderNote note = AlbumFolderNote::kWaiting;
};

// What the run asks and tells. Every member may be left empty. The calls
// come from the run's threads, several at once; each must be safe to call
// so, and should return soon. What a call throws is caught and goes no
// further: the run goes on as if it had returned (quality: kHigh).
struct DownloadEvents {
  // Asked once for each track, before the run decides whether a file on
  // disk serves it or a part of it there is continued or, when neither was
  // found, as its audio is about to start (absent: kHigh).
  std::function<AudioQuality(const TrackToFetch&)> quality = {};
  std::function<void(const TrackStarted&)> started = {};
  std::function<void(const TrackProgress&)> progress = {};
  std::function<void(const TrackRetrying&)> retrying = {};
  // Once for each track, whatever happened to it.
  std::function<void(const TrackEnded&)> ended = {};
  // What the run has to say of its album folder (AlbumFolderNote).
  std::function<void(const AlbumFolderNotice&)> album_folder = {};
  // For tests: told each time the run comes to rest, by the thread that came
  // to rest last and under the run's lock: it must return at once and call
  // nothing of the run. A test that holds a server's answers sees through it
  // that nothing more will be asked, without waiting for a time to pass.
  std::function<void(const RunAtRest&)> at_rest = {};
};

// Saves the tracks of plan as described above and returns when every track
// has ended. A stop requested ends the run early: no track starts any more,
// transfers under way are given up and their temporary files (parts and
// side files) removed, and no event follows. A track listed twice is fetched twice and saved under
// the same name.
void run_downloads(const DownloadPlan& plan, const DownloadEvents& events,
                   std::stop_token stop = {});

}  // namespace orvendel

#pragma once
// Where a track of a download run stands, and what happens next: one plain
// value per track that takes what happened to it (its document arrived,
// its whole file was found on disk, its turn came, a transfer ended, a wait
// is over, its name became certain, its file was put in place) and says
// what the run does next. No thread, lock or clock: the run keeps one per
// track under its lock, and its threads only carry out what it says (fetch,
// transfer, commit) and report back. Its tests hand it any sequence.
//
//   awaiting document --document--> document read --turn--> transferring
//        |                               |   \--turn, nothing to fetch--> ended
//        +--found on disk--+-------------+                 |   ^  \--retry later--> parked
//                          v                       whole   |   |        |
//                   awaiting name <------------------------+   +--wait over
//                     |      ^                                 (failed for good: ended)
//               name certain |
//                     v      | name held by another's file
//                  committing ---committed / failed---> ended
//
// A stop ends a track from any state without a word; an error that is no
// track's fault (out of memory) fails it from any state but ended. An
// event a state does not take (a second document, a transfer ending for a
// track in no slot) leaves the track where it is and says kRefused: the run
// never acts on it, so that a fault in the run shows in its tests and
// never as a track ended twice.

#include <string>

#include "catalogue/download_run.h"
#include "catalogue/fetch_outcome.h"

namespace orvendel {

enum class TrackState {
  kAwaitingDocument,  // listed; its document not read yet
  kDocumentRead,      // its document read, or given up; waits for its turn
  kTransferring,      // its audio under way in a slot
  kParked,            // its audio waits out a retry, out of a slot
  kAwaitingName,      // a whole file of it (saved, found, or a dry run's) waits for its name
  kCommitting,        // its file is being put in place under its name
  kEnded,
};

// What happened to a track.
struct TrackEvent {
  enum class Kind {
    kDocumentArrived,  // its document's fetch ended (read or not)
    kFoundOnDisk,      // the folder's pass found a whole file of it
    kTurnCame,         // its turn to be taken up, in list order
    kTransferWhole,    // its audio is whole in its temporary file
    kTransferFailed,   // its audio failed for good
    kRetryLater,       // its audio waits for its next attempt out of the slot
    kWaitOver,         // that wait is over and it has a slot again
    kNameCertain,      // the name its file takes is certain
    kCommitted,        // its file is in place (or was there, or would be: a dry run)
    kCommitFailed,     // its file could not be put in place
    kNameHeld,         // a file of another track holds its name: it takes its next
    kStopped,          // the run was stopped
    kError,            // something that is no track's fault failed (out of memory)
  };
  Kind kind = Kind::kDocumentArrived;
  // kTurnCame: what the track's turn finds.
  enum class Turn {
    kTransfer,    // a document with an audio address and a folder: fetch it
    kNoDocument,  // no document could be read
    kPaid,        // no audio address at the quality asked for
    kNoFolder,    // nowhere to put the file
    kDryRun,      // a dry run: nothing is fetched, the file is named
  } turn = Turn::kTransfer;
  // kFoundOnDisk: the file keeps the name it has (no other name to wait for).
  bool keeps_name = false;
};

// What the run does next for the track.
struct TrackAction {
  enum class Kind {
    kNone,         // nothing now: it waits (for its turn, a name, its wait's end)
    kTransfer,     // start or go on with its audio in the slot it has
    kPark,         // leave the slot; wait for the retry out of it
    kWaitForName,  // keep the whole file until its name is certain
    kCommit,       // put the file in place under its name now
    kEnd,          // it has ended: tell so (outcome)
    kDrop,         // it has ended without a word (a stop): let go of what it holds
    kRefused,      // the event is not one this state takes: nothing is done
  };
  Kind kind = Kind::kNone;
  TrackOutcome outcome = TrackOutcome::kFailed;  // for kEnd

  friend bool operator==(const TrackAction&, const TrackAction&) = default;
};

struct TrackStep {
  TrackState state;
  TrackAction action;

  friend bool operator==(const TrackStep&, const TrackStep&) = default;
};

// Where the track in state goes on event, and what the run does. For
// kCommitted, ended_as is what the run tells (kDone for a file saved,
// kAlreadyThere for one found, kWouldSave for a dry run's); for
// kCommitFailed and kTransferFailed the track ends kFailed.
TrackStep next_step(TrackState state, const TrackEvent& event,
                    TrackOutcome ended_as = TrackOutcome::kDone);

// Whether a track in state has been taken up (its turn came, or its file
// was found): the next track in the list may then be taken up.
constexpr bool taken_up(TrackState state) {
  return state != TrackState::kAwaitingDocument && state != TrackState::kDocumentRead;
}

// "awaiting document", "transferring", ...: for test messages.
std::string state_name(TrackState state);

}  // namespace orvendel

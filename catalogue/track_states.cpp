/*
 * Each track's state moves only through next_step, which turns a state and an event into the next
 * state and the action the run takes. It checks in a fixed order: an ended track first, then a
 * stop or an error from any other state, then the events the current state takes. Any event left
 * over keeps the state and answers kRefused. turn picks the step for a turn that came, and
 * state_name only words a state for messages.
 */
#include "catalogue/track_states.h"

namespace orvendel {
namespace {

using Kind = TrackEvent::Kind;
using Action = TrackAction::Kind;

// The one step that answers kRefused: every event a state does not take ends here, and so does
// every event once the track has ended.
TrackStep stay(TrackState state) { return {state, {Action::kRefused}}; }
TrackStep go(TrackState state, Action action = Action::kNone) { return {state, {action}}; }
// The only steps that carry an outcome go to kEnded. Any later event meets the kEnded check in
// next_step first, so a track reports its end once.
TrackStep end(TrackOutcome outcome) { return {TrackState::kEnded, {Action::kEnd, outcome}}; }

TrackStep turn(const TrackEvent& event) {
  switch (event.turn) {
    case TrackEvent::Turn::kTransfer:
      return go(TrackState::kTransferring, Action::kTransfer);
    case TrackEvent::Turn::kNoDocument:
      return end(TrackOutcome::kNoDocument);
    case TrackEvent::Turn::kPaid:
      return end(TrackOutcome::kPaid);
    case TrackEvent::Turn::kNoFolder:
      return end(TrackOutcome::kFailed);
    case TrackEvent::Turn::kDryRun:
      return go(TrackState::kAwaitingName, Action::kWaitForName);
  }
  // Reached only when turn holds no listed value; the track then fails rather than waiting in
  // kDocumentRead for a turn that already came.
  return end(TrackOutcome::kFailed);
}

}  // namespace

TrackStep next_step(TrackState state, const TrackEvent& event, TrackOutcome ended_as) {
  // Checked before stop and error, so a stop reaching an ended track answers kRefused instead of a
  // second kDrop.
  if (state == TrackState::kEnded) return stay(state);
  if (event.kind == Kind::kStopped) return go(TrackState::kEnded, Action::kDrop);
  if (event.kind == Kind::kError) return end(TrackOutcome::kFailed);
  // A found file that keeps its name commits at once (kCommitting, kCommit); otherwise it waits
  // like a transferred file for its name to be certain.
  const auto found = [&] {
    return event.keeps_name ? go(TrackState::kCommitting, Action::kCommit)
                            : go(TrackState::kAwaitingName, Action::kWaitForName);
  };
  switch (state) {
    case TrackState::kAwaitingDocument:
      if (event.kind == Kind::kDocumentArrived) return go(TrackState::kDocumentRead);
      if (event.kind == Kind::kFoundOnDisk) return found();
      break;
    case TrackState::kDocumentRead:
      if (event.kind == Kind::kTurnCame) return turn(event);
      // The first document read names the folder; its track may be found there.
      if (event.kind == Kind::kFoundOnDisk) return found();
      break;
    case TrackState::kTransferring:
      if (event.kind == Kind::kTransferWhole)
        return go(TrackState::kAwaitingName, Action::kWaitForName);
      if (event.kind == Kind::kTransferFailed) return end(TrackOutcome::kFailed);
      if (event.kind == Kind::kRetryLater) return go(TrackState::kParked, Action::kPark);
      break;
    case TrackState::kParked:
      if (event.kind == Kind::kWaitOver) return go(TrackState::kTransferring, Action::kTransfer);
      break;
    case TrackState::kAwaitingName:
      if (event.kind == Kind::kNameCertain) return go(TrackState::kCommitting, Action::kCommit);
      break;
    case TrackState::kCommitting:
      // The outcome is the caller's: a found file passes kAlreadyThere, so it ends kAlreadyThere
      // and not the default kDone.
      if (event.kind == Kind::kCommitted) return end(ended_as);
      if (event.kind == Kind::kCommitFailed) return end(TrackOutcome::kFailed);
      // Back to waiting, so the commit runs again once the track's next name is certain.
      if (event.kind == Kind::kNameHeld) return go(TrackState::kAwaitingName, Action::kWaitForName);
      break;
    case TrackState::kEnded:
      break;
  }
  // For example, kDocumentArrived in kTransferring keeps kTransferring and answers kRefused.
  return stay(state);
}

std::string state_name(TrackState state) {
  switch (state) {
    case TrackState::kAwaitingDocument:
      return "awaiting document";
    case TrackState::kDocumentRead:
      return "document read";
    case TrackState::kTransferring:
      return "transferring";
    case TrackState::kParked:
      return "parked";
    case TrackState::kAwaitingName:
      return "awaiting name";
    case TrackState::kCommitting:
      return "committing";
    case TrackState::kEnded:
      return "ended";
  }
  return "?";
}

}  // namespace orvendel

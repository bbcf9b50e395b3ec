// A track's states in a download run: a table of a state and what happened
// to what the run does next, and a track's whole lives as sequences.
#include "catalogue/track_states.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvendel {
namespace {

using S = TrackState;
using E = TrackEvent::Kind;
using A = TrackAction::Kind;
using Turn = TrackEvent::Turn;
using O = TrackOutcome;

TrackEvent event(E kind) { return {.kind = kind}; }
TrackEvent turn(Turn what) { return {.kind = E::kTurnCame, .turn = what}; }
TrackEvent found(bool keeps_name) { return {.kind = E::kFoundOnDisk, .keeps_name = keeps_name}; }

TEST(TrackStates, WhatEachStateDoesWithWhatHappens) {
  const struct {
    S state;
    TrackEvent event;
    TrackStep want;
    O ended_as = O::kDone;
  } rows[] = {
      // The document, then the turn in list order.
      {S::kAwaitingDocument, event(E::kDocumentArrived), {S::kDocumentRead, {A::kNone}}},
      {S::kDocumentRead, turn(Turn::kTransfer), {S::kTransferring, {A::kTransfer}}},
      {S::kDocumentRead, turn(Turn::kNoDocument), {S::kEnded, {A::kEnd, O::kNoDocument}}},
      {S::kDocumentRead, turn(Turn::kPaid), {S::kEnded, {A::kEnd, O::kPaid}}},
      {S::kDocumentRead, turn(Turn::kNoFolder), {S::kEnded, {A::kEnd, O::kFailed}}},
      {S::kDocumentRead, turn(Turn::kDryRun), {S::kAwaitingName, {A::kWaitForName}}},
      // Found whole on disk: no document needed (or the first one's kept).
      {S::kAwaitingDocument, found(false), {S::kAwaitingName, {A::kWaitForName}}},
      {S::kAwaitingDocument, found(true), {S::kCommitting, {A::kCommit}}},
      {S::kDocumentRead, found(true), {S::kCommitting, {A::kCommit}}},
      // The transfer.
      {S::kTransferring, event(E::kTransferWhole), {S::kAwaitingName, {A::kWaitForName}}},
      {S::kTransferring, event(E::kTransferFailed), {S::kEnded, {A::kEnd, O::kFailed}}},
      {S::kTransferring, event(E::kRetryLater), {S::kParked, {A::kPark}}},
      {S::kParked, event(E::kWaitOver), {S::kTransferring, {A::kTransfer}}},
      // The name, and putting the file in place.
      {S::kAwaitingName, event(E::kNameCertain), {S::kCommitting, {A::kCommit}}},
      {S::kCommitting, event(E::kCommitted), {S::kEnded, {A::kEnd, O::kDone}}},
      {S::kCommitting,
       event(E::kCommitted),
       {S::kEnded, {A::kEnd, O::kAlreadyThere}},
       O::kAlreadyThere},
      {S::kCommitting, event(E::kCommitted), {S::kEnded, {A::kEnd, O::kWouldSave}}, O::kWouldSave},
      {S::kCommitting, event(E::kCommitFailed), {S::kEnded, {A::kEnd, O::kFailed}}},
      {S::kCommitting, event(E::kNameHeld), {S::kAwaitingName, {A::kWaitForName}}},
      // A stop from anywhere ends it without a word; an error fails it.
      {S::kAwaitingDocument, event(E::kStopped), {S::kEnded, {A::kDrop}}},
      {S::kParked, event(E::kStopped), {S::kEnded, {A::kDrop}}},
      {S::kAwaitingName, event(E::kStopped), {S::kEnded, {A::kDrop}}},
      {S::kTransferring, event(E::kError), {S::kEnded, {A::kEnd, O::kFailed}}},
      {S::kAwaitingName, event(E::kError), {S::kEnded, {A::kEnd, O::kFailed}}},
      // What a state does not take changes nothing: never a track ended twice.
      {S::kEnded, event(E::kStopped), {S::kEnded, {A::kRefused}}},
      {S::kEnded, event(E::kError), {S::kEnded, {A::kRefused}}},
      {S::kEnded, event(E::kCommitted), {S::kEnded, {A::kRefused}}},
      {S::kDocumentRead, event(E::kDocumentArrived), {S::kDocumentRead, {A::kRefused}}},
      {S::kAwaitingDocument, turn(Turn::kTransfer), {S::kAwaitingDocument, {A::kRefused}}},
      {S::kParked, event(E::kTransferWhole), {S::kParked, {A::kRefused}}},
      {S::kAwaitingName, event(E::kCommitted), {S::kAwaitingName, {A::kRefused}}},
      {S::kTransferring, found(true), {S::kTransferring, {A::kRefused}}},
      {S::kCommitting, event(E::kNameCertain), {S::kCommitting, {A::kRefused}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(state_name(r.state) + ", event " + std::to_string(static_cast<int>(r.event.kind)));
    const TrackStep step = next_step(r.state, r.event, r.ended_as);
    EXPECT_EQ(state_name(step.state), state_name(r.want.state));
    EXPECT_EQ(step, r.want);
  }
}

// A track's life from listed to ended, event by event: the actions the run
// carries out, in order.
TEST(TrackStates, WholeLives) {
  const struct {
    const char* name;
    std::vector<TrackEvent> events;
    std::vector<A> actions;
    O outcome;
  } rows[] = {
      {"saved after a retry",
       {event(E::kDocumentArrived), turn(Turn::kTransfer), event(E::kRetryLater),
        event(E::kWaitOver), event(E::kTransferWhole), event(E::kNameCertain),
        event(E::kCommitted)},
       {A::kNone, A::kTransfer, A::kPark, A::kTransfer, A::kWaitForName, A::kCommit, A::kEnd},
       O::kDone},
      {"its name held by another's file, then the next",
       {event(E::kDocumentArrived), turn(Turn::kTransfer), event(E::kTransferWhole),
        event(E::kNameCertain), event(E::kNameHeld), event(E::kNameCertain), event(E::kCommitted)},
       {A::kNone, A::kTransfer, A::kWaitForName, A::kCommit, A::kWaitForName, A::kCommit, A::kEnd},
       O::kDone},
      {"found on disk, renamed by the template",
       {found(false), event(E::kNameCertain), event(E::kCommitted)},
       {A::kWaitForName, A::kCommit, A::kEnd},
       O::kAlreadyThere},
      {"paid", {event(E::kDocumentArrived), turn(Turn::kPaid)}, {A::kNone, A::kEnd}, O::kPaid},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    S state = S::kAwaitingDocument;
    std::vector<A> actions;
    TrackOutcome outcome = O::kFailed;
    for (const TrackEvent& e : r.events) {
      const TrackStep step = next_step(state, e, r.outcome);
      state = step.state;
      actions.push_back(step.action.kind);
      if (step.action.kind == A::kEnd) outcome = step.action.outcome;
    }
    EXPECT_EQ(state, S::kEnded);
    EXPECT_EQ(actions, r.actions);
    EXPECT_EQ(outcome, r.outcome);
  }
}

}  // namespace
}  // namespace orvendel

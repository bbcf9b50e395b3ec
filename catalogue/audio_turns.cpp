/*
 * Decides what a free slot does next: a parked track whose wait is over comes first, then the next
 * track that was not skipped, and otherwise a wait. park and release each free one slot. Every
 * kStart or kResume must be matched by exactly one park or release, since in_slots_ counts the
 * occupied slots.
 */
#include "catalogue/audio_turns.h"

namespace orvendel {

AudioTurns::Turn AudioTurns::next(Clock::time_point now) {
  if (!parked_.empty() && parked_.begin()->first <= now) {
    const std::size_t track = parked_.begin()->second;
    parked_.erase(parked_.begin());
    ++in_slots_;
    return {.kind = Turn::Kind::kResume, .track = track};
  }
  if (started_ < tracks_) {
    ++in_slots_;
    const std::size_t track = started_++;
    while (started_ < tracks_ && skipped_[started_]) ++started_;
    return {.kind = Turn::Kind::kStart, .track = track};
  }
  if (!parked_.empty()) return {.kind = Turn::Kind::kWait, .until = parked_.begin()->first};
  if (in_slots_ > 0) return {.kind = Turn::Kind::kWait};
  return {};
}

void AudioTurns::park(std::size_t track, Clock::time_point wake) {
  parked_.emplace(wake, track);  // first: should it throw, the track is still in its slot
  --in_slots_;
}

void AudioTurns::release() { --in_slots_; }

void AudioTurns::skip(std::size_t track) noexcept {
  if (track < started_ || track >= tracks_) return;
  skipped_[track] = true;
  while (started_ < tracks_ && skipped_[started_]) ++started_;
}

}  // namespace orvendel

#pragma once
// Which track an audio transfer slot of a download run serves next. A plain
// value with no thread, lock or clock of its own: the run keeps one under
// its lock and hands it the time; its tests hand it any time they like.
//
// A track is started once, in list order, unless it was skipped: a track
// that needs no audio (its file is on disk already) is passed over and
// never takes a slot. A started track is in a slot
// until its audio ends (release) or it waits for its next attempt out of
// the slot (park): a parked track holds no slot, and takes one again once
// its wait is over, before any new track, so that new tracks never starve
// it. So with tracks 0 to 5, 0 parked until t+1 and 1 to 4 in the four
// slots, a slot freed at t+0.5 starts 5; one freed at t+2 resumes 0 first.

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvendel {

class AudioTurns {
 public:
  using Clock = std::chrono::steady_clock;

  // tracks: how many the list holds; none started yet.
  explicit AudioTurns(std::size_t tracks) : tracks_(tracks), skipped_(tracks) {}

  struct Turn {
    enum class Kind {
      kResume,  // track: a parked track whose wait is over; it is in a slot now
      kStart,   // track: the next track of the list; it is in a slot now
      kWait,    // nothing to do before until (nullopt: until a track in a slot
                // parks or ends)
      kNone,    // nothing left: every track started, none parked or in a slot
    };
    Kind kind = Kind::kNone;
    std::size_t track = 0;
    std::optional<Clock::time_point> until = {};

    friend bool operator==(const Turn&, const Turn&) = default;
  };

  // What a free slot does at now. A parked track is due once now reaches
  // the time it was parked until; of several due, the one due first (of
  // those due at once, the first in the list) is resumed.
  Turn next(Clock::time_point now);

  // The track in a slot leaves it to wait until wake.
  void park(std::size_t track, Clock::time_point wake);

  // A track in a slot has ended its audio: the slot is free.
  void release();

  // Track needs no slot: it is never started, as if it had started and
  // ended at once. A track started already, or past the list, is left as
  // it is. With tracks 0 to 3, skip(1) and skip(2): next() starts 0, then 3.
  void skip(std::size_t track) noexcept;

  // Tracks started or skipped so far: the next new track's place in the
  // list.
  std::size_t started() const { return started_; }

 private:
  std::size_t tracks_;
  std::size_t started_ = 0;  // the next track not started nor skipped
  int in_slots_ = 0;
  std::set<std::pair<Clock::time_point, std::size_t>> parked_;  // (wake, track)
  std::vector<bool> skipped_;
};

}  // namespace orvendel

// Which track a free audio slot serves next, as tables of steps at times of
// the test's choosing: no thread, no clock, no server.
#include "catalogue/audio_turns.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvendel {
namespace {

using Kind = AudioTurns::Turn::Kind;

// One record serves all four operations; each reads only the fields its comments name, and the
// rest keep their defaults.
struct Step {
  enum class Op { kNext, kPark, kRelease, kSkip } op;
  int at = 0;                     // seconds from the start: kNext's now, kPark's wake
  std::size_t track = 0;          // kPark's and kSkip's track; kNext's expected track
  Kind kind = Kind::kNone;        // kNext's expected kind
  std::optional<int> until = {};  // kNext's expected wake, for kWait
};

Step next(int now, Kind kind, std::size_t track = 0, std::optional<int> until = std::nullopt) {
  return {Step::Op::kNext, now, track, kind, until};
}
// For a park, at holds the wake time rather than the current time.
Step park(std::size_t track, int wake) { return {Step::Op::kPark, wake, track}; }
Step release() { return {Step::Op::kRelease}; }
Step skip(std::size_t track) { return {Step::Op::kSkip, 0, track}; }

// A kWait with no until means every remaining track holds a slot, so the caller waits for a
// release. A kWait with until means the earliest parked track is not due yet. kNone means nothing
// is left to serve.
TEST(AudioTurns, ParkedTracksWaitOutOfTheirSlotAndComeBackFirst) {
  const struct {
    const char* what;
    std::size_t tracks;
    std::vector<Step> steps;
  } rows[] = {
      {"in list order, then nothing",
       2,
       {next(0, Kind::kStart, 0), next(0, Kind::kStart, 1), next(0, Kind::kWait), release(),
        release(), next(0, Kind::kNone)}},
      {"an empty list", 0, {next(0, Kind::kNone)}},
      {"a parked track gives its slot to the next tracks",
       3,
       {next(0, Kind::kStart, 0), park(0, 5), next(1, Kind::kStart, 1), next(1, Kind::kStart, 2),
        next(1, Kind::kWait, 0, 5), next(5, Kind::kResume, 0), next(5, Kind::kWait), release(),
        release(), release(), next(6, Kind::kNone)}},
      {"a track whose wait is over goes before new tracks",
       3,
       {next(0, Kind::kStart, 0), park(0, 2), next(1, Kind::kStart, 1), next(3, Kind::kResume, 0),
        next(3, Kind::kStart, 2)}},
      {"of several due, the one due first; of those due at once, the first listed",
       3,
       {next(0, Kind::kStart, 0), next(0, Kind::kStart, 1), next(0, Kind::kStart, 2), park(2, 4),
        park(0, 4), park(1, 3), next(5, Kind::kResume, 1), next(5, Kind::kResume, 0),
        next(5, Kind::kResume, 2), next(5, Kind::kWait)}},
      {"not due yet: a wait until the earliest",
       1,
       {next(0, Kind::kStart, 0), park(0, 7), next(6, Kind::kWait, 0, 7), next(7, Kind::kResume, 0),
        park(0, 9), next(8, Kind::kWait, 0, 9), next(9, Kind::kResume, 0), release(),
        next(9, Kind::kNone)}},
      {"skipped tracks take no slot",
       4,
       {skip(1), skip(2), next(0, Kind::kStart, 0), next(0, Kind::kStart, 3), next(0, Kind::kWait),
        release(), release(), next(0, Kind::kNone)}},
      {"a track skipped while the one before is in a slot",
       3,
       {next(0, Kind::kStart, 0), skip(1), next(0, Kind::kStart, 2), release(), release(),
        next(0, Kind::kNone)}},
      {"a skip of a track started already is nothing",
       2,
       {next(0, Kind::kStart, 0), skip(0), next(0, Kind::kStart, 1), release(), release(),
        next(0, Kind::kNone)}},
      {"a parked track is resumed over skipped ones",
       3,
       {next(0, Kind::kStart, 0), park(0, 2), skip(1), skip(2), next(1, Kind::kWait, 0, 2),
        next(2, Kind::kResume, 0), release(), next(2, Kind::kNone)}},
      {"every track skipped", 2, {skip(1), skip(0), next(0, Kind::kNone)}},
      {"a skip past the list is nothing", 1, {skip(5), next(0, Kind::kStart, 0)}},
  };
  // All times are offsets from a default time_point, so a row's seconds stand for themselves and
  // no clock is read.
  const AudioTurns::Clock::time_point start{};
  const auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    AudioTurns turns(r.tracks);
    for (std::size_t s = 0; s < r.steps.size(); ++s) {
      SCOPED_TRACE(s);
      const Step& step = r.steps[s];
      switch (step.op) {
        case Step::Op::kNext: {
          AudioTurns::Turn want{.kind = step.kind};
          // The track is compared only for starts and resumes; for waits and kNone it keeps the
          // default.
          if (step.kind == Kind::kResume || step.kind == Kind::kStart) want.track = step.track;
          if (step.until) want.until = at(*step.until);
          const AudioTurns::Turn turn = turns.next(at(step.at));
          // The kind is checked on its own as a number, so a wrong kind shows plainly before the
          // whole Turn is compared.
          EXPECT_EQ(static_cast<int>(turn.kind), static_cast<int>(want.kind));
          EXPECT_EQ(turn, want);
          break;
        }
        case Step::Op::kPark:
          turns.park(step.track, at(step.at));
          break;
        case Step::Op::kRelease:
          turns.release();
          break;
        case Step::Op::kSkip:
          turns.skip(step.track);
          break;
      }
    }
  }
}

// The documents are fetched ahead of the tracks started: resuming a parked
// track starts none.
TEST(AudioTurns, StartedCountsNewTracksOnly) {
  AudioTurns turns(3);
  EXPECT_EQ(turns.started(), 0u);
  // The turn starts track 0; parking it with a wake at the same instant makes it due at once.
  turns.next({});
  turns.park(0, {});
  EXPECT_EQ(turns.started(), 1u);
  // Resuming track 0 leaves the count at 1; only the next new track, track 1, raises it to 2.
  EXPECT_EQ(turns.next({}).kind, Kind::kResume);
  EXPECT_EQ(turns.started(), 1u);
  EXPECT_EQ(turns.next({}).kind, Kind::kStart);
  EXPECT_EQ(turns.started(), 2u);
}

// A skipped track counts as started at once: the documents ahead of the
// slots are counted from the next track that needs one.
TEST(AudioTurns, SkippedTracksArePassedOverAtOnce) {
  AudioTurns turns(5);
  // Skipping track 1 while track 0 is still ahead counts nothing yet.
  turns.skip(1);
  EXPECT_EQ(turns.started(), 0u);
  // Skipping track 0 passes over both 0 and the already skipped 1, so the count goes to 2.
  turns.skip(0);
  EXPECT_EQ(turns.started(), 2u);
  turns.skip(3);
  // The next turn starts track 2 and then passes over the skipped track 3, so four tracks count as
  // started.
  EXPECT_EQ(turns.next({}).track, 2u);
  EXPECT_EQ(turns.started(), 4u);
}

}  // namespace
}  // namespace orvendel

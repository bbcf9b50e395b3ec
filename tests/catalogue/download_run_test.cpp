// The download engine on values, against the sample platform on 127.0.0.1:
// several tracks at once in list order, names that do not depend on which
// track finishes first, and a stop that leaves nothing behind.
#include "catalogue/download_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "catalogue/album_index.h"
#include "catalogue/retry_policy.h"
#include "catalogue/unfinished_file.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/scoped_settings.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/test_text.h"
#include "tags/id3_tag.h"
#include "text/folder_lock.h"
#include "web/code_pages.h"
#include "web/transfer_timeouts.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;
using sample::Quality;
using testing::files_under;
using testing::FileSizeLimit;
using testing::read_file;
using testing::RetrySecond;
using testing::saved_as_served;
using testing::TemporaryFolder;
using testing::TransferTimeoutsSet;

const sample::Track& track(const std::string& id) {
  const sample::Track* found = sample::catalogue().find_track(id);
  if (found == nullptr) throw std::logic_error("no track " + id);
  return *found;
}

std::string folder_of(const std::string& id) {
  return *sample::catalogue().album_of(track(id))->title;
}

// What a run tells, kept for the test, which may wait for it.
class Told {
 public:
  DownloadEvents events() {
    DownloadEvents events;
    events.started = [this](const TrackStarted& t) { note([&] { started_.push_back(t.row); }); };
    events.progress = [this](const TrackProgress& p) {
      note([&] {
        if (p.length && p.have == *p.length) ++whole_[p.id];
        story_.push_back({p.id, 'p', p.have});
      });
    };
    events.retrying = [this](const TrackRetrying& r) {
      note([&] {
        EXPECT_EQ(r.attempts, static_cast<int>(waits_[r.id].size()) + 1);
        waits_[r.id].push_back(r.wait_seconds);
        story_.push_back({r.id, 'r', r.wait_seconds});
      });
    };
    events.ended = [this](const TrackEnded& e) { note([&] { ended_.push_back(e); }); };
    events.at_rest = [this](const RunAtRest& r) { note([&] { rests_.push_back(r); }); };
    events.album_folder = [this](const AlbumFolderNotice& n) {
      note([&] { notes_.push_back(n.note); });
    };
    return events;
  }

  // Waits until done() holds (a hang guard, not a speed goal).
  bool wait_until(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), done);
  }
  // Under the lock, for wait_until's conditions and for checks afterwards.
  const std::vector<int>& started() const { return started_; }
  int whole(const std::string& id) const {
    const auto it = whole_.find(id);
    return it == whole_.end() ? 0 : it->second;
  }
  const std::vector<TrackEnded>& ended() const { return ended_; }
  const std::vector<AlbumFolderNote>& notes() const { return notes_; }
  // Whether the run came to rest with this many transfers begun and under way.
  bool rested(int transfers, int under_way) const {
    return std::any_of(rests_.begin(), rests_.end(), [&](const RunAtRest& r) {
      return r.transfers == transfers && r.under_way == under_way;
    });
  }
  std::vector<int> waits(const std::string& id) const {
    const auto it = waits_.find(id);
    return it == waits_.end() ? std::vector<int>{} : it->second;
  }
  // The bytes the first report of each transfer after a wait had.
  std::vector<std::int64_t> first_after_waits(const std::string& id) const {
    std::vector<std::int64_t> found;
    bool waited = false;
    for (const Event& e : story_) {
      if (e.id != id) continue;
      if (e.kind == 'p' && waited) found.push_back(e.value);
      waited = e.kind == 'r';
    }
    return found;
  }

 private:
  template <typename Step>
  void note(Step step) {
    {
      std::lock_guard lock(mutex_);
      step();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> started_;
  std::map<std::string, int> whole_;  // id -> transfers whose file was whole
  std::vector<TrackEnded> ended_;
  std::vector<RunAtRest> rests_;
  std::vector<AlbumFolderNote> notes_;
  std::map<std::string, std::vector<int>> waits_;  // id -> the waits before its retries
  struct Event {
    std::string id;
    char kind;  // 'p' progress (value: bytes), 'r' retrying (value: the wait)
    std::int64_t value;
  };
  std::vector<Event> story_;
};

class DownloadRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform_ = std::make_unique<sample::SamplePlatform>(); }
  static void TearDownTestSuite() { platform_.reset(); }

  void SetUp() override { platform().clear_requests(); }
  void TearDown() override { platform().release(sample::Route::kAudio); }

  static sample::SamplePlatform& platform() { return *platform_; }

  DownloadPlan plan(const std::vector<std::string>& ids) const {
    DownloadPlan plan{.tracks = {},
                      .site_base = platform().base(),
                      .working_directory = utf8_to_gbk(root_.path().string())};
    for (const std::string& id : ids)
      plan.tracks.push_back({static_cast<int>(plan.tracks.size()), id});
    return plan;
  }

  // plan(ids) for the album at album_path, whose folder keeps its index.
  DownloadPlan album_plan(const std::vector<std::string>& ids,
                          const std::string& album_path = "/album/1001") const {
    DownloadPlan plan = this->plan(ids);
    plan.album_path = album_path;
    return plan;
  }

  static inline std::unique_ptr<sample::SamplePlatform> platform_;
  const TemporaryFolder root_{"orvendel-run"};
};

// Each fault of the retries album, downloaded alone over an earlier file of
// its name: how often it is tried, after which waits, how it ends, why, and
// what the file holds then.
TEST_F(DownloadRunTest, EachFaultIsTriedAgainAsItDeserves) {
  const RetrySecond short_waits(std::chrono::milliseconds(1));
  const TransferTimeoutsSet short_stalls({5, 1});
  platform().set_stall_limit(std::chrono::seconds(3));
  const sample::Album& album = *sample::catalogue().find_album("/album/7005");
  const auto id = [&](int place) { return album.tracks[static_cast<std::size_t>(place - 1)].id; };
  const auto cut_at = [&](int place) {
    return static_cast<std::int64_t>(
        sample::bytes_before_failure(track(id(place)), Quality::kHigh));
  };
  const auto size = [&](int place) {
    return static_cast<std::int64_t>(sample::audio_bytes(track(id(place)), Quality::kHigh).size());
  };
  const struct {
    int place;
    TrackOutcome outcome;
    int attempts;
    std::vector<int> waits;
    FetchOutcome reason;
    int status;
    // Whether each transfer after a cut went on from the part kept (its first
    // report past the cut) or began anew.
    std::optional<bool> continued;
    std::size_t document_requests;
  } rows[] = {
      {1, TrackOutcome::kDone, 3, {1, 2}, FetchOutcome::kWhole, 200, std::nullopt, 1},
      {2, TrackOutcome::kDone, 2, {1}, FetchOutcome::kWhole, 206, true, 1},
      {3, TrackOutcome::kDone, 2, {1}, FetchOutcome::kWhole, 206, true, 1},
      {4, TrackOutcome::kFailed, 4, {1, 2, 4}, FetchOutcome::kCutOff, 200, false, 1},
      {5, TrackOutcome::kFailed, 4, {3, 3, 3}, FetchOutcome::kHttpStatus, 429, std::nullopt, 1},
      {6, TrackOutcome::kFailed, 4, {30, 30, 30}, FetchOutcome::kHttpStatus, 503, std::nullopt, 1},
      {7, TrackOutcome::kFailed, 1, {}, FetchOutcome::kHttpStatus, 404, std::nullopt, 1},
      {8, TrackOutcome::kDone, 1, {}, FetchOutcome::kWhole, 200, std::nullopt, 3},
  };
  const fs::path folder = root_ / *album.title;
  for (const auto& r : rows) {
    const sample::Track& t = track(id(r.place));
    SCOPED_TRACE(t.id);
    platform().clear_requests();
    fs::create_directories(folder);
    std::ofstream(folder / (t.title + ".mp3")) << "earlier run";
    Told told;
    run_downloads(plan({t.id}), told.events());
    ASSERT_EQ(told.ended().size(), 1u);
    const TrackEnded& e = told.ended().front();
    EXPECT_EQ(e.outcome, r.outcome);
    EXPECT_EQ(e.attempts, r.attempts);
    EXPECT_EQ(told.waits(t.id), r.waits);
    EXPECT_EQ(e.reason.outcome, r.reason);
    EXPECT_EQ(e.reason.http_status, r.status);
    if (r.continued) {
      const std::vector<std::int64_t> firsts = told.first_after_waits(t.id);
      EXPECT_EQ(firsts.size(), r.waits.size());
      for (const std::int64_t first : firsts) EXPECT_EQ(first > cut_at(r.place), *r.continued);
    }
    if (r.reason == FetchOutcome::kCutOff) {  // how far it got, of how much
      EXPECT_EQ(e.reason.received, cut_at(r.place));
      EXPECT_EQ(e.reason.announced, size(r.place));
    }
    if (r.outcome == TrackOutcome::kDone) {
      EXPECT_TRUE(
          saved_as_served(folder / (t.title + ".mp3"), t, Quality::kHigh, platform().base()));
    } else {
      EXPECT_EQ(read_file(folder / (t.title + ".mp3")), "earlier run");
    }
    EXPECT_EQ(files_under(folder), std::set<std::string>{t.title + ".mp3"});
    const std::vector<std::string> requests = platform().requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/tracks/" + t.id + ".json"),
              static_cast<long>(r.document_requests));
    fs::remove_all(folder);
  }
  platform().set_stall_limit(std::chrono::minutes(5));
}

TEST_F(DownloadRunTest, NoSiteIsTriedAgainAFileThatCannotBeWrittenIsNot) {
  const RetrySecond short_waits(std::chrono::milliseconds(1));
  // A site that has gone: its documents are tried again, then the track has none.
  DownloadPlan gone = plan({"1001001"});
  {
    const sample::SamplePlatform closed;
    gone.site_base = closed.base();
  }
  Told told;
  run_downloads(gone, told.events());
  ASSERT_EQ(told.ended().size(), 1u);
  EXPECT_EQ(told.ended()[0].outcome, TrackOutcome::kNoDocument);
  EXPECT_EQ(told.ended()[0].attempts, 4);
  EXPECT_EQ(told.ended()[0].reason.outcome, FetchOutcome::kCouldNotConnect);

  // Files may grow to 64 KiB only: the big track's write fails (EFBIG, not
  // SIGXFSZ), which no retry would mend.
  Told big;
  {
    const FileSizeLimit small(64 * 1024);
    run_downloads(plan({"7003001"}), big.events());
  }
  ASSERT_EQ(big.ended().size(), 1u);
  EXPECT_EQ(big.ended()[0].outcome, TrackOutcome::kFailed);
  EXPECT_EQ(big.ended()[0].attempts, 1);
  EXPECT_EQ(big.ended()[0].reason.outcome, FetchOutcome::kWriteFailed);
  EXPECT_EQ(big.ended()[0].reason.system_error, EFBIG);
  EXPECT_EQ(files_under(root_.path()), std::set<std::string>{});
}

TEST_F(DownloadRunTest, AudioStartsInListOrderFourAtOnceWithDocumentsFetchedAhead) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 12; ++i) ids.push_back(std::to_string(1001000 + i));
  platform().hold(sample::Route::kAudio);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::jthread run([&] { run_downloads(tracks, events); });

  // Held: four audio requests, for the first four tracks, and the documents
  // of those and of four more. At rest with those twelve begun and the four
  // audio transfers under way, the run asks nothing more until they end.
  ASSERT_TRUE(platform().wait_for_requests(12, std::chrono::seconds(30)));
  ASSERT_TRUE(told.wait_until([&] { return told.rested(12, 4); }));
  const std::vector<std::string> recorded = platform().requests();
  const std::multiset<std::string> requests(recorded.begin(), recorded.end());
  std::multiset<std::string> expected;
  for (int i = 0; i < 8; ++i) expected.insert("/tracks/" + ids[i] + ".json");
  for (int i = 0; i < 4; ++i) expected.insert(sample::audio_path(track(ids[i]), Quality::kHigh));
  EXPECT_EQ(requests, expected);
  ASSERT_TRUE(told.wait_until([&] { return told.started().size() == 4; }));

  platform().release(sample::Route::kAudio);
  run.join();
  EXPECT_EQ(told.started(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  ASSERT_EQ(told.ended().size(), ids.size());
  for (const TrackEnded& e : told.ended()) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.outcome, TrackOutcome::kDone);
    EXPECT_EQ(e.attempts, 1);
    const fs::path file = root_ / folder_of(e.id) / (track(e.id).title + ".mp3");
    EXPECT_EQ(e.file, utf8_to_gbk(file.string()));
    EXPECT_TRUE(saved_as_served(file, track(e.id), Quality::kHigh, platform().base()));
  }
}

TEST_F(DownloadRunTest, NamesDoNotDependOnWhichTrackFinishesFirst) {
  // /album/7101: a, b and d are titled "同名", c "同名 (2)"; m is a 404.
  const std::string a = "7101001", b = "7101002", c = "7101003", m = "7101004", d = "7101005";
  const std::string t = testing::utf8(u8"同名"), t2 = testing::utf8(u8"同名 (2)");
  const struct {
    const char* what;
    std::vector<std::string> list;
    std::vector<std::string> finishing;        // the order in which the held audio is let go
    std::map<std::string, std::string> names;  // id -> its file, "" when not saved
  } rows[] = {
      {"in list order",
       {a, b, c, d},
       {a, b, c, d},
       {{a, t + ".mp3"}, {b, t + " (2).mp3"}, {c, t2 + " (2).mp3"}, {d, t + " (3).mp3"}}},
      {"the last first",
       {a, b, c, d},
       {d, c, b, a},
       {{a, t + ".mp3"}, {b, t + " (2).mp3"}, {c, t2 + " (2).mp3"}, {d, t + " (3).mp3"}}},
      {"a second name taken first by another title",
       {c, a, b},
       {b, a, c},
       {{c, t2 + ".mp3"}, {a, t + ".mp3"}, {b, t + " (3).mp3"}}},
      {"a failed track takes no name",
       {m, b, a, d},
       {d, a, b},
       {{m, ""}, {b, t + ".mp3"}, {a, t + " (2).mp3"}, {d, t + " (3).mp3"}}},
      {"a track listed twice keeps one name",
       {a, a, b},
       {b, a},
       {{a, t + ".mp3"}, {b, t + " (2).mp3"}}},
  };
  const fs::path folder = root_ / folder_of(a);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(folder);
    for (const std::string& id : r.finishing) platform().hold_audio(id);
    Told told;
    const DownloadEvents events = told.events();
    const DownloadPlan tracks = plan(r.list);
    std::jthread run([&] { run_downloads(tracks, events); });
    for (const std::string& id : r.finishing) {
      platform().release_audio(id);
      const int listed = static_cast<int>(std::count(r.list.begin(), r.list.end(), id));
      ASSERT_TRUE(told.wait_until([&] { return told.whole(id) == listed; })) << id;
    }
    run.join();

    ASSERT_EQ(told.ended().size(), r.list.size());
    std::set<std::string> files;
    for (const TrackEnded& e : told.ended()) {
      const std::string& name = r.names.at(e.id);
      SCOPED_TRACE(e.id + " " + name);
      EXPECT_EQ(e.outcome, name.empty() ? TrackOutcome::kFailed : TrackOutcome::kDone);
      if (name.empty()) continue;
      files.insert(name);
      EXPECT_EQ(e.file, utf8_to_gbk((folder / name).string()));
      EXPECT_TRUE(saved_as_served(folder / name, track(e.id), Quality::kHigh, platform().base()));
    }
    EXPECT_EQ(files_under(folder), files);  // and no temporary file
  }
}

TEST_F(DownloadRunTest, AFileNoEarlierTrackCouldNameIsPutInPlaceAtOnce) {
  // Of another album, so of another folder: its name is certain at once.
  const std::string held = "7101001", other = "7004003";
  platform().hold_audio(held);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan({held, other});
  std::jthread run([&] { run_downloads(tracks, events); });
  std::optional<TrackEnded> first;  // taken under the lock: the run goes on
  ASSERT_TRUE(told.wait_until([&] {
    if (!told.ended().empty()) first = told.ended().front();
    return first.has_value();
  }));
  EXPECT_EQ(first->id, other);
  EXPECT_EQ(first->outcome, TrackOutcome::kDone);
  platform().release_audio(held);
  run.join();
  ASSERT_EQ(told.ended().size(), 2u);
  EXPECT_EQ(told.ended().back().id, held);
}

// Tracks whose files are whole in the album folder need no document and no
// audio place: once the folder is looked through they end at once, in list
// order, and the documents fetched ahead and the audio places go to the
// tracks that need them. Tracks 1 to 8 of 13 are on disk: held, the run
// rests having asked for the documents of 0 and 9 to 12 and the audio of
// 0 and 9 to 11 alone.
TEST_F(DownloadRunTest, TracksOnDiskTakeNoDocumentAndNoAudioPlace) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 13; ++i) ids.push_back(std::to_string(1001000 + i));
  run_downloads(plan({ids.begin() + 1, ids.begin() + 9}), {});  // an earlier run saves 1 to 8
  platform().clear_requests();
  platform().hold(sample::Route::kAudio);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::jthread run([&] { run_downloads(tracks, events); });

  ASSERT_TRUE(platform().wait_for_requests(9, std::chrono::seconds(30)));
  ASSERT_TRUE(told.wait_until([&] { return told.rested(9, 4); }));
  const std::vector<std::string> recorded = platform().requests();
  std::multiset<std::string> expected;
  for (const int i : {0, 9, 10, 11, 12}) expected.insert("/tracks/" + ids[i] + ".json");
  for (const int i : {0, 9, 10, 11})
    expected.insert(sample::audio_path(track(ids[i]), Quality::kHigh));
  EXPECT_EQ(std::multiset<std::string>(recorded.begin(), recorded.end()), expected);
  std::vector<TrackEnded> there;
  ASSERT_TRUE(told.wait_until([&] {
    there = told.ended();
    return there.size() == 8;
  }));
  for (std::size_t k = 0; k < there.size(); ++k) {
    const std::string& id = ids[k + 1];
    SCOPED_TRACE(id);
    EXPECT_EQ(there[k].row, static_cast<int>(k) + 1);
    EXPECT_EQ(there[k].outcome, TrackOutcome::kAlreadyThere);
    EXPECT_EQ(there[k].attempts, 0);
    EXPECT_EQ(there[k].tag, TagOutcome::kTagged);
    EXPECT_EQ(there[k].file,
              utf8_to_gbk((root_ / folder_of(id) / (track(id).title + ".mp3")).string()));
  }

  platform().release(sample::Route::kAudio);
  run.join();
  EXPECT_EQ(told.started(), (std::vector<int>{0, 9, 10, 11, 12}));
  ASSERT_EQ(told.ended().size(), ids.size());
  for (std::size_t k = 8; k < ids.size(); ++k) {
    const TrackEnded& e = told.ended()[k];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.outcome, TrackOutcome::kDone);
    EXPECT_EQ(e.attempts, 1);
    EXPECT_TRUE(
        saved_as_served(gbk_to_utf8(e.file), track(e.id), Quality::kHigh, platform().base()));
  }
}

// The folder is looked through once a document names it: when the first
// document of a run cannot be read, the next one read names the folder,
// and the later tracks whole there still need no document and no audio.
TEST_F(DownloadRunTest, AFirstDocumentThatFailsPutsTheFolderOffNotTheTracksOnDisk) {
  const sample::Album& faults = *sample::catalogue().find_album("/album/7001");
  const std::string unreadable = faults.tracks[5].id;  // its document is 404
  const std::vector<std::string> on_disk = {faults.tracks[0].id, faults.tracks[1].id,
                                            faults.tracks[4].id};
  run_downloads(plan(on_disk), {});
  platform().clear_requests();
  Told told;
  const DownloadEvents events = told.events();
  std::vector<std::string> ids = {unreadable};
  ids.insert(ids.end(), on_disk.begin(), on_disk.end());
  run_downloads(plan(ids), events);

  const std::vector<std::string> recorded = platform().requests();
  // The failing document, then the one that names the folder; nothing more.
  EXPECT_EQ(recorded, (std::vector<std::string>{"/tracks/" + unreadable + ".json",
                                                "/tracks/" + on_disk[0] + ".json"}));
  ASSERT_EQ(told.ended().size(), ids.size());
  for (const TrackEnded& e : told.ended()) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.outcome,
              e.id == unreadable ? TrackOutcome::kNoDocument : TrackOutcome::kAlreadyThere);
  }
}

// Four tracks cut off at their first attempt wait for their next out of the
// four places, so the tracks after them are saved meanwhile; a stop then
// ends their waits and removes their files.
TEST_F(DownloadRunTest, TracksCutOffGiveTheirPlacesUpWhileTheyWait) {
  const RetrySecond long_waits(std::chrono::minutes(10));  // never waited out: the stop ends them
  const std::vector<std::string> cut = {"7005004", "7004002", "7001004", "7005002"};
  const std::vector<std::string> after = {"1001001", "1001002", "1001003", "1001004", "1001005"};
  std::vector<std::string> ids = cut;
  ids.insert(ids.end(), after.begin(), after.end());
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::stop_source stop;
  std::jthread run([&] { run_downloads(tracks, events, stop.get_token()); });
  std::vector<TrackEnded> ended;
  std::vector<int> started;
  ASSERT_TRUE(told.wait_until([&] {
    ended = told.ended();
    started = told.started();
    for (const std::string& id : cut) {  // each told its wait before it gave its place up
      if (told.waits(id).empty()) return false;
    }
    return ended.size() == after.size();
  }));
  std::set<std::string> saved;
  for (const TrackEnded& e : ended) {
    EXPECT_EQ(e.outcome, TrackOutcome::kDone) << e.id;
    saved.insert(e.id);
  }
  EXPECT_EQ(saved, std::set<std::string>(after.begin(), after.end()));
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  stop.request_stop();
  run.join();
  for (const std::string& id : cut) {
    SCOPED_TRACE(id);
    EXPECT_EQ(told.waits(id), std::vector<int>{1});  // one attempt each, no second
    EXPECT_TRUE(told.first_after_waits(id).empty());
    EXPECT_EQ(files_under(root_ / folder_of(id)), std::set<std::string>{});
  }
  EXPECT_EQ(told.ended().size(), after.size());
}

// Tracks turned away by the server (429, 503) wait in their places: of the
// four, one is left for the tracks after them, and the second of those waits
// for it.
TEST_F(DownloadRunTest, TracksTheServerTurnedAwayKeepTheirPlacesWhileTheyWait) {
  const RetrySecond long_waits(std::chrono::minutes(10));
  const std::vector<std::string> ids = {"7005005", "7005006", "7005001", "1001001", "1001002"};
  platform().hold_audio("1001001");
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::stop_source stop;
  std::jthread run([&] { run_downloads(tracks, events, stop.get_token()); });
  // Five documents and four audio transfers begun; the held one under way.
  std::vector<int> started;
  ASSERT_TRUE(told.wait_until([&] {
    started = told.started();
    return told.rested(9, 1);
  }));
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
  stop.request_stop();
  run.join();
  platform().release_audio("1001001");
  EXPECT_TRUE(told.ended().empty());
  EXPECT_EQ(files_under(root_.path()), std::set<std::string>{});
}

TEST_F(DownloadRunTest, AStopGivesEveryTransferUpAndLeavesNoTemporaryFile) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 6; ++i) ids.push_back(std::to_string(1001000 + i));
  platform().hold(sample::Route::kAudio);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::stop_source stop;
  std::jthread run([&] { run_downloads(tracks, events, stop.get_token()); });
  ASSERT_TRUE(told.wait_until([&] { return told.started().size() == 4; }));
  stop.request_stop();
  run.join();  // while the audio is still held
  EXPECT_TRUE(told.ended().empty());
  EXPECT_EQ(files_under(root_.path()), std::set<std::string>{});
}

// Whether any request of the platform's since it was cleared fetched audio.
bool fetched_audio(const std::vector<std::string>& requests) {
  return std::any_of(requests.begin(), requests.end(),
                     [](const std::string& r) { return r.starts_with("/audio/"); });
}

// /album/7102: "Intro" and "intro", two tracks. Saved apart, as a file
// system that ignores case needs them; two files an earlier version saved
// under names that fold together are both kept, the second renamed, and
// nothing is fetched again.
TEST_F(DownloadRunTest, TitlesThatDifferOnlyInCaseAreSavedApart) {
  const std::vector<std::string> ids = {"7102001", "7102002"};
  const fs::path folder = root_ / folder_of(ids[0]);
  Told first;
  run_downloads(plan(ids), first.events());
  ASSERT_EQ(first.ended().size(), 2u);
  EXPECT_EQ(files_under(folder), (std::set<std::string>{"Intro.mp3", "intro (2).mp3"}));
  EXPECT_TRUE(
      saved_as_served(folder / "Intro.mp3", track(ids[0]), Quality::kHigh, platform().base()));
  EXPECT_TRUE(
      saved_as_served(folder / "intro (2).mp3", track(ids[1]), Quality::kHigh, platform().base()));

  // As an earlier version left them on a file system that tells case apart.
  fs::rename(folder / "intro (2).mp3", folder / "intro.mp3");
  platform().clear_requests();
  Told second;
  run_downloads(plan(ids), second.events());
  ASSERT_EQ(second.ended().size(), 2u);
  for (const TrackEnded& e : second.ended())
    EXPECT_EQ(e.outcome, TrackOutcome::kAlreadyThere) << e.id;
  EXPECT_FALSE(fetched_audio(platform().requests()));
  EXPECT_EQ(files_under(folder), (std::set<std::string>{"Intro.mp3", "intro (2).mp3"}));
  EXPECT_TRUE(
      saved_as_served(folder / "intro (2).mp3", track(ids[1]), Quality::kHigh, platform().base()));
}

// Only the album folder of the first document is looked through before
// names are given; a file of another track under a name in another folder
// is still kept when the file is put in place: the track takes its next
// name.
TEST_F(DownloadRunTest, AFileOfAnotherTrackIsKeptWhereNoPassLooked) {
  const fs::path folder = root_ / folder_of("7102002");
  run_downloads(plan({"7102002"}), {});
  fs::rename(folder / "intro.mp3", folder / "Intro.mp3");  // as its user renamed it
  const std::string kept = read_file(folder / "Intro.mp3");

  Told told;
  run_downloads(plan({"1001001", "7102001"}), told.events());
  ASSERT_EQ(told.ended().size(), 2u);
  // Of two folders, the two tracks may end in either order.
  const auto intro = std::find_if(told.ended().begin(), told.ended().end(),
                                  [](const TrackEnded& e) { return e.id == "7102001"; });
  ASSERT_NE(intro, told.ended().end());
  EXPECT_EQ(intro->outcome, TrackOutcome::kDone);
  EXPECT_EQ(intro->file, utf8_to_gbk((folder / "Intro (2).mp3").string()));
  EXPECT_EQ(read_file(folder / "Intro.mp3"), kept);
  EXPECT_TRUE(saved_as_served(folder / "Intro (2).mp3", track("7102001"), Quality::kHigh,
                              platform().base()));
}

// /album/7103 "🎧声音·合集", whose folder was "声音·合集" before every
// character was kept: a run renames the folder of before when it holds
// tracks of the album, and fetches nothing again; a folder of that name
// holding none of them is left alone.
TEST_F(DownloadRunTest, AFolderNamedByTheEarlierRuleIsRenamedNotFetchedAgain) {
  const std::vector<std::string> ids = {"7103001", "7103002"};
  const fs::path now = root_ / folder_of(ids[0]);
  const fs::path before = root_ / testing::utf8(u8"声音·合集");
  run_downloads(plan(ids), {});
  ASSERT_EQ(files_under(now).size(), 2u);
  fs::rename(now, before);

  platform().clear_requests();
  Told told;
  run_downloads(plan(ids), told.events());
  ASSERT_EQ(told.ended().size(), 2u);
  for (const TrackEnded& e : told.ended()) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.outcome, TrackOutcome::kAlreadyThere);
    EXPECT_EQ(e.file, utf8_to_gbk((now / (track(e.id).title + ".mp3")).string()));
  }
  EXPECT_FALSE(fetched_audio(platform().requests()));
  EXPECT_FALSE(fs::exists(before));
  EXPECT_EQ(files_under(now).size(), 2u);

  // A folder of the name of before with files of other albums only.
  fs::rename(now, before);
  run_downloads(plan({"1001001"}), {});
  fs::rename(root_ / folder_of("1001001") / (track("1001001").title + ".mp3"),
             before / "other.mp3");
  for (const std::string& id : ids) fs::remove(before / (track(id).title + ".mp3"));
  platform().clear_requests();
  run_downloads(plan(ids), {});
  EXPECT_TRUE(fetched_audio(platform().requests()));
  EXPECT_EQ(files_under(before), std::set<std::string>{"other.mp3"});
  EXPECT_EQ(files_under(now).size(), 2u);
}

// The index of an album folder, parsed; nullopt when there is none or it
// does not parse.
std::optional<AlbumIndex> index_in(const fs::path& folder) {
  if (!fs::exists(folder / kAlbumIndexName)) return std::nullopt;
  return parse_album_index(read_file(folder / kAlbumIndexName));
}

// The ids the index of folder holds for /album/1001 of site_base; nullopt
// when it has no index or no such album.
std::optional<std::set<std::string>> held_in(const fs::path& folder, const std::string& site_base) {
  const std::optional<AlbumIndex> index = index_in(folder);
  if (!index) return std::nullopt;
  const IndexedAlbum* album = index->find({site_base, "/album/1001"});
  if (album == nullptr) return std::nullopt;
  return album->held;
}

// The inode of the file at path (a file written anew under a temporary
// name and renamed has another); 0 when there is none.
ino_t inode_of(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

long audio_requests(const std::vector<std::string>& requests) {
  return std::count_if(requests.begin(), requests.end(),
                       [](const std::string& r) { return r.starts_with("/audio/"); });
}

// The index is written as soon as the folder is known, before any audio
// (the audio held, nothing in place yet, it names the album with no track),
// and takes each track's id as its file is put in place, in the order the
// files come; each file's tag records the album's address and the names.
TEST_F(DownloadRunTest, TheIndexIsWrittenBeforeAnyAudioAndTakesEachFileAsItIsPutInPlace) {
  const std::vector<std::string> ids = {"1001001", "1001002", "1001003"};
  const fs::path folder = root_ / folder_of(ids[0]);
  for (const std::string& id : ids) platform().hold_audio(id);
  Told told;
  const DownloadEvents events = told.events();
  DownloadPlan tracks = album_plan(ids);
  tracks.names = *read_name_template("{n} {title}").name_template;
  tracks.album_track_count = 250;
  for (TrackToFetch& t : tracks.tracks) t.place = t.row + 1;
  std::jthread run([&] { run_downloads(tracks, events); });
  ASSERT_TRUE(told.wait_until([&] { return told.rested(6, 3); }));

  const std::optional<AlbumIndex> before = index_in(folder);
  ASSERT_TRUE(before.has_value());
  const AlbumIndex expected{.albums = {{.address = {platform().base(), "/album/1001"},
                                        .quality = AudioQuality::kHigh,
                                        .names = "{n} {title}",
                                        .held = {}}}};
  EXPECT_EQ(*before, expected);

  std::set<std::string> released;
  for (const std::string& id : {ids[2], ids[0], ids[1]}) {
    platform().release_audio(id);
    released.insert(id);
    ASSERT_TRUE(told.wait_until([&] {
      return std::any_of(told.ended().begin(), told.ended().end(),
                         [&](const TrackEnded& e) { return e.id == id; });
    }));
    EXPECT_EQ(held_in(folder, platform().base()), released) << id;
  }
  run.join();
  for (const TrackEnded& e : told.ended()) {
    SCOPED_TRACE(e.id);
    ASSERT_EQ(e.outcome, TrackOutcome::kDone);
    const std::optional<SavedTag> tag =
        read_saved_tag(read_file(gbk_to_utf8(e.file)), platform().base());
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tag->fields.album_address, platform().base() + "/album/1001");
    EXPECT_EQ(tag->fields.name_template, "{n} {title}");
  }
  EXPECT_TRUE(told.notes().empty());
}

// A second run over a folder whose first run saved three tracks and whose
// third track was deleted since, asking for the first two (both there:
// nothing is fetched): an index kept remembers the deleted track; a missing
// one is made from the files' tags, silently; a damaged one too, told once;
// a dry run writes none. An index that says all the run knows already is
// not written again.
TEST_F(DownloadRunTest, ARunOverAFolderMakesItsIndexOrRebuildsIt) {
  const std::vector<std::string> ids = {"1001001", "1001002", "1001003"};
  const fs::path folder = root_ / folder_of(ids[0]);
  const struct {
    const char* what;
    std::optional<std::string> index;  // written over the first run's; "" removes it
    bool dry_run;
    std::optional<std::set<std::string>> held;  // after the second run; nullopt: no index
    std::vector<AlbumFolderNote> notes;
  } rows[] = {
      {"its index kept", std::nullopt, false, std::set<std::string>{ids[0], ids[1], ids[2]}, {}},
      {"no index (an earlier version's folder)",
       "",
       false,
       std::set<std::string>{ids[0], ids[1]},
       {}},
      {"a damaged index",
       "<html>",
       false,
       std::set<std::string>{ids[0], ids[1]},
       {AlbumFolderNote::kIndexRebuilt}},
      {"an index without its album's site (damaged)",
       "orvendel-album 1\nalbum /album/1001\nquality high\n",
       false,
       std::set<std::string>{ids[0], ids[1]},
       {AlbumFolderNote::kIndexRebuilt}},
      {"a dry run", "", true, std::nullopt, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(folder);
    run_downloads(album_plan(ids), {});
    ASSERT_EQ(held_in(folder, platform().base()), (std::set<std::string>{ids[0], ids[1], ids[2]}));
    fs::remove(folder / (track(ids[2]).title + ".mp3"));
    if (r.index && r.index->empty()) fs::remove(folder / kAlbumIndexName);
    if (r.index && !r.index->empty()) std::ofstream(folder / kAlbumIndexName) << *r.index;

    const ino_t before = inode_of(folder / kAlbumIndexName);
    platform().clear_requests();
    Told told;
    DownloadPlan again = album_plan({ids[0], ids[1]});
    again.dry_run = r.dry_run;
    run_downloads(again, told.events());
    ASSERT_EQ(told.ended().size(), 2u);
    for (const TrackEnded& e : told.ended()) EXPECT_EQ(e.outcome, TrackOutcome::kAlreadyThere);
    EXPECT_EQ(audio_requests(platform().requests()), 0);
    EXPECT_EQ(held_in(folder, platform().base()), r.held);
    EXPECT_EQ(told.notes(), r.notes);
    // Written anew unless the index kept said it all, or in a dry run.
    EXPECT_EQ(inode_of(folder / kAlbumIndexName) == before, !r.index || r.dry_run);
  }
}

// Two runs over one album folder at once: the second waits while the first
// holds the folder (told), then reads the first's files and fetches
// nothing: as many audio transfers as one run. A stop ends a wait at once,
// while the first run still holds the folder.
TEST_F(DownloadRunTest, ASecondRunOverTheFolderWaitsAndFetchesNothingTwice) {
  const std::vector<std::string> ids = {"1001001", "1001002", "1001003"};
  platform().hold(sample::Route::kAudio);
  Told first;
  const DownloadEvents first_events = first.events();
  const DownloadPlan tracks = album_plan(ids);
  std::jthread first_run([&] { run_downloads(tracks, first_events); });
  ASSERT_TRUE(first.wait_until([&] { return first.started().size() == ids.size(); }));

  // A second run, stopped while it waits.
  Told stopped;
  const DownloadEvents stopped_events = stopped.events();
  std::stop_source stop;
  std::jthread stopped_run([&] { run_downloads(tracks, stopped_events, stop.get_token()); });
  ASSERT_TRUE(stopped.wait_until([&] { return !stopped.notes().empty(); }));
  stop.request_stop();
  stopped_run.join();  // while the first run still holds the folder
  EXPECT_EQ(stopped.notes(), std::vector<AlbumFolderNote>{AlbumFolderNote::kWaiting});
  EXPECT_TRUE(stopped.ended().empty());

  Told second;
  const DownloadEvents second_events = second.events();
  std::jthread second_run([&] { run_downloads(tracks, second_events); });
  ASSERT_TRUE(second.wait_until([&] { return !second.notes().empty(); }));
  EXPECT_TRUE(second.started().empty());
  platform().release(sample::Route::kAudio);
  first_run.join();
  second_run.join();

  EXPECT_EQ(second.notes(), std::vector<AlbumFolderNote>{AlbumFolderNote::kWaiting});
  ASSERT_EQ(first.ended().size(), ids.size());
  ASSERT_EQ(second.ended().size(), ids.size());
  std::map<std::string, Text> saved;  // id -> its file
  for (const TrackEnded& e : first.ended()) {
    EXPECT_EQ(e.outcome, TrackOutcome::kDone) << e.id;
    saved[e.id] = e.file;
  }
  for (const TrackEnded& e : second.ended()) {
    EXPECT_EQ(e.outcome, TrackOutcome::kAlreadyThere) << e.id;
    EXPECT_EQ(e.file, saved[e.id]) << e.id;
  }
  EXPECT_EQ(audio_requests(platform().requests()), static_cast<long>(ids.size()));
  const fs::path folder = root_ / folder_of(ids[0]);
  EXPECT_EQ(held_in(folder, platform().base()), std::set<std::string>(ids.begin(), ids.end()));
  std::set<std::string> expected_files = {kAlbumIndexName};
  for (const std::string& id : ids) expected_files.insert(track(id).title + ".mp3");
  EXPECT_EQ(files_under(folder), expected_files);
}

// ---- Parts a killed run left.

// A track's file as an uninterrupted run saves it, and the part and side
// file a run killed after body_bytes of its body (and synced then) leaves
// beside it: the file's first bytes up to there, its tag's audio length
// still 0, and past_sync bytes written after the sync.
struct LeftPart {
  std::string whole;  // the uninterrupted run's file
  std::string part;
  ResumeRecord record;
  std::string side_file;  // record as written
};

LeftPart left_part(const std::string& whole, const sample::Track& t, std::int64_t body_bytes,
                   const std::string& past_sync = "bytes the disk never had") {
  const std::optional<SavedTag> tag = read_saved_tag(whole, "");
  if (!tag) throw std::logic_error("no tag in " + t.id + "'s file");
  const auto tag_bytes = static_cast<std::int64_t>(tag->tag_bytes);
  const std::string digits = RenderedTag{}.audio_bytes_field(tag->audio_bytes);
  const std::size_t digits_at = whole.find(digits);
  const auto incoming = static_cast<std::int64_t>(sample::served_tag_bytes(t, Quality::kHigh));
  const std::int64_t certain = tag_bytes + body_bytes - incoming;
  LeftPart left{whole, whole.substr(0, static_cast<std::size_t>(certain)) + past_sync, {}, {}};
  left.part.replace(digits_at, digits.size(), RenderedTag{}.audio_bytes_field(0));
  left.record = {
      .version = {static_cast<std::int64_t>(sample::audio_bytes(t, Quality::kHigh).size()),
                  "\"" + t.id + "-64\""},
      .tag = TagOutcome::kTagged,
      .tag_bytes = tag_bytes,
      .audio_length_at = static_cast<std::int64_t>(digits_at),
      .body_bytes = body_bytes,
      .certain_bytes = certain};
  left.side_file = render_resume_record(left.record);
  return left;
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The unfinished files an older run left of tracks this run does not want:
// a part and its record, a part of before parts were named, a lone record.
const std::vector<std::string> kOthersLeft = {
    ".orvendel-1001009-high.part", ".orvendel-1001009-high.resume", ".orvendel-Ab12xZ.part",
    ".orvendel-77-normal.resume"};

// A part and its side file left in the album folder by a killed run: the
// next run of the album continues it with one ranged request when its
// record vouches for it and the server still has that file, and fetches
// the track anew otherwise; either way the file is the uninterrupted run's
// byte for byte, and no unfinished file is left, the older run's included.
TEST_F(DownloadRunTest, APartAKilledRunLeftIsContinuedByTheNextRun) {
  // 5001002 arrives with a tag of its own, which ours replaces: its body
  // count is not its part's audio.
  const struct {
    const char* what;
    std::string id;
    std::string album;
    std::function<void(LeftPart&)> change;
    std::string part_name;                // "": the track's high quality part
    std::optional<std::string> if_range;  // the ranged request's; nullopt: none is made
  } rows[] = {
      {"as the record says", "1001001", "/album/1001", [](LeftPart&) {}, "", "\"1001001-64\""},
      {"after its own tag", "5001002", "/album/5001", [](LeftPart&) {}, "", "\"5001002-64\""},
      {"the server's file changed since: 200", "1001001", "/album/1001",
       [](LeftPart& l) {
         l.record.version.validator = "\"1001001-older\"";
         l.side_file = render_resume_record(l.record);
       },
       "", "\"1001001-older\""},
      {"shorter than it was synced", "1001001", "/album/1001",
       [](LeftPart& l) { l.part.resize(static_cast<std::size_t>(l.record.certain_bytes - 1)); }, "",
       std::nullopt},
      {"its record unreadable", "1001001", "/album/1001",
       [](LeftPart& l) { l.side_file = "<html>"; }, "", std::nullopt},
      {"at another quality", "1001001", "/album/1001", [](LeftPart&) {}, ".orvendel-1001001-normal",
       std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const sample::Track& t = track(r.id);
    const fs::path folder = root_ / folder_of(r.id);
    const fs::path file = folder / (t.title + ".mp3");
    fs::remove_all(folder);
    run_downloads(album_plan({r.id}, r.album), {});
    const std::int64_t cut =
        static_cast<std::int64_t>(sample::audio_bytes(t, Quality::kHigh).size()) / 2;
    LeftPart left = left_part(read_file(file), t, cut);
    r.change(left);
    fs::remove(file);
    const std::string name = r.part_name.empty() ? ".orvendel-" + r.id + "-high" : r.part_name;
    write_bytes(folder / (name + ".part"), left.part);
    write_bytes(folder / (name + ".resume"), left.side_file);
    for (const std::string& other : kOthersLeft) write_bytes(folder / other, "an older run's");

    platform().clear_requests();
    Told told;
    run_downloads(album_plan({r.id}, r.album), told.events());
    ASSERT_EQ(told.ended().size(), 1u);
    EXPECT_EQ(told.ended()[0].outcome, TrackOutcome::kDone);
    EXPECT_EQ(audio_requests(platform().requests()), 1);
    std::vector<sample::RangedRequest> ranged;
    if (r.if_range)
      ranged.push_back({sample::audio_path(t, Quality::kHigh), "bytes=" + std::to_string(cut) + "-",
                        *r.if_range});
    EXPECT_EQ(platform().ranged_requests(), ranged);
    EXPECT_TRUE(read_file(file) == left.whole) << "not the uninterrupted run's file";
    EXPECT_EQ(files_under(folder), (std::set<std::string>{t.title + ".mp3", kAlbumIndexName}));
  }
}

// While another run holds the album folder, its unfinished files are that
// run's: nothing is removed or continued until it lets the folder go. Then
// the part is continued; and a stop removes it and its side file, as any
// file of the run, while the older run's files are gone already.
TEST_F(DownloadRunTest, APartIsNeitherRemovedNorContinuedWhileAnotherRunHoldsTheFolder) {
  const sample::Track& t = track("1001001");
  const fs::path folder = root_ / folder_of(t.id);
  run_downloads(album_plan({t.id}), {});
  const std::int64_t cut = 10000;
  const LeftPart left = left_part(read_file(folder / (t.title + ".mp3")), t, cut);
  fs::remove(folder / (t.title + ".mp3"));
  write_bytes(folder / ".orvendel-1001001-high.part", left.part);
  write_bytes(folder / ".orvendel-1001001-high.resume", left.side_file);
  for (const std::string& other : kOthersLeft) write_bytes(folder / other, "an older run's");
  std::map<std::string, std::string> before;
  for (const std::string& name : files_under(folder)) before[name] = read_file(folder / name);

  FolderLock other = FolderLock::try_lock(utf8_to_gbk(folder.string()));
  ASSERT_TRUE(other.held());
  platform().clear_requests();
  platform().hold(sample::Route::kAudio);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = album_plan({t.id});
  std::stop_source stop;
  std::jthread run([&] { run_downloads(tracks, events, stop.get_token()); });
  ASSERT_TRUE(told.wait_until([&] { return !told.notes().empty(); }));
  EXPECT_EQ(told.notes(), std::vector<AlbumFolderNote>{AlbumFolderNote::kWaiting});
  std::map<std::string, std::string> waiting;
  for (const std::string& name : files_under(folder)) waiting[name] = read_file(folder / name);
  EXPECT_EQ(waiting, before);

  other.release();
  // Its document, and its audio held.
  ASSERT_TRUE(platform().wait_for_requests(2, std::chrono::seconds(30)));
  ASSERT_TRUE(told.wait_until([&] { return told.rested(2, 1); }));
  EXPECT_EQ(platform().ranged_requests(),
            (std::vector<sample::RangedRequest>{
                {sample::audio_path(t, Quality::kHigh), "bytes=10000-", "\"1001001-64\""}}));
  EXPECT_EQ(files_under(folder),
            (std::set<std::string>{kAlbumIndexName, ".orvendel-1001001-high.part",
                                   ".orvendel-1001001-high.resume"}));
  stop.request_stop();
  run.join();
  EXPECT_EQ(files_under(folder), std::set<std::string>{kAlbumIndexName});
}

}  // namespace
}  // namespace orvendel

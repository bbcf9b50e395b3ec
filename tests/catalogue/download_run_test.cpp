// The download engine on values, against the sample platform on 127.0.0.1:
// several tracks at once in list order, names that do not depend on which
// track finishes first, and a stop that leaves nothing behind.
#include "catalogue/download_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/test_text.h"
#include "web/code_pages.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;
using sample::Quality;

const sample::Track& track(const std::string& id) {
  const sample::Track* found = sample::catalogue().find_track(id);
  if (found == nullptr) throw std::logic_error("no track " + id);
  return *found;
}

std::string folder_of(const std::string& id) {
  return *sample::catalogue().album_of(track(id))->title;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under root, as paths relative to it (UTF-8).
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) found.insert(fs::relative(entry.path(), root).string());
  return found;
}

// What a run tells, kept for the test, which may wait for it.
class Told {
 public:
  DownloadEvents events() {
    DownloadEvents events;
    events.started = [this](const TrackStarted& t) { note([&] { started_.push_back(t.row); }); };
    events.progress = [this](const TrackProgress& p) {
      if (p.length && p.have == *p.length) note([&] { ++whole_[p.id]; });
    };
    events.ended = [this](const TrackEnded& e) { note([&] { ended_.push_back(e); }); };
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
};

class DownloadRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform_ = std::make_unique<sample::SamplePlatform>(); }
  static void TearDownTestSuite() { platform_.reset(); }

  void SetUp() override {
    char pattern[] = "/tmp/orvendel-run-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    platform().clear_requests();
  }
  void TearDown() override {
    platform().release(sample::Route::kAudio);
    fs::remove_all(root_);
  }

  static sample::SamplePlatform& platform() { return *platform_; }

  DownloadPlan plan(const std::vector<std::string>& ids) const {
    DownloadPlan plan{.tracks = {},
                      .site_base = platform().base(),
                      .working_directory = utf8_to_gbk(root_.string())};
    for (const std::string& id : ids)
      plan.tracks.push_back({static_cast<int>(plan.tracks.size()), id});
    return plan;
  }

  static inline std::unique_ptr<sample::SamplePlatform> platform_;
  fs::path root_;
};

TEST_F(DownloadRunTest, AudioStartsInListOrderFourAtOnceWithDocumentsFetchedAhead) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 12; ++i) ids.push_back(std::to_string(1001000 + i));
  platform().hold(sample::Route::kAudio);
  Told told;
  const DownloadEvents events = told.events();
  const DownloadPlan tracks = plan(ids);
  std::jthread run([&] { run_downloads(tracks, events); });

  // Held: four audio requests, for the first four tracks, and the documents
  // of those and of four more.
  ASSERT_TRUE(platform().wait_for_requests(12, std::chrono::seconds(30)));
  EXPECT_FALSE(platform().wait_for_requests(13, std::chrono::milliseconds(300)));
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
    EXPECT_TRUE(read_file(file) == sample::audio_bytes(track(e.id), Quality::kHigh));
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
      EXPECT_TRUE(read_file(folder / name) == sample::audio_bytes(track(e.id), Quality::kHigh));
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
  ASSERT_TRUE(told.wait_until([&] { return !told.ended().empty(); }));
  EXPECT_EQ(told.ended().front().id, other);
  EXPECT_EQ(told.ended().front().outcome, TrackOutcome::kDone);
  platform().release_audio(held);
  run.join();
  ASSERT_EQ(told.ended().size(), 2u);
  EXPECT_EQ(told.ended().back().id, held);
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
  EXPECT_EQ(files_under(root_), std::set<std::string>{});
}

}  // namespace
}  // namespace orvendel

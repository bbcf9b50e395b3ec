// The album on disk in step with the site: every saved file carries its tag,
// read back through tags/ and through mutagen, and a later run knows by
// those tags what is there already.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/download_reasons.h"
#include "catalogue/download_run.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "tests/tags/mutagen_lines.h"
#include "text/gbk_literal.h"
#include "web/code_pages.h"

namespace orvendel {
namespace {

namespace fs = std::filesystem;
using sample::Quality;
using testing::mutagen_lines;
using testing::read_file;
using testing::saved_as_served;
using testing::TemporaryFolder;

const sample::Track& track(const std::string& id) {
  const sample::Track* found = sample::catalogue().find_track(id);
  if (found == nullptr) throw std::logic_error("no track " + id);
  return *found;
}

class AlbumOnDiskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform_ = std::make_unique<sample::SamplePlatform>(); }
  static void TearDownTestSuite() { platform_.reset(); }
  void SetUp() override { platform().clear_requests(); }

  static sample::SamplePlatform& platform() { return *platform_; }

  // Runs plan and returns what ended, in the order told.
  static std::vector<TrackEnded> run(const DownloadPlan& plan, Quality quality = Quality::kHigh) {
    std::mutex mutex;
    std::vector<TrackEnded> ended;
    DownloadEvents events;
    events.quality = [quality](const TrackToFetch&) {
      return quality == Quality::kHigh ? AudioQuality::kHigh : AudioQuality::kNormal;
    };
    events.ended = [&](const TrackEnded& e) {
      const std::lock_guard lock(mutex);
      ended.push_back(e);
    };
    run_downloads(plan, events);
    return ended;
  }

  DownloadPlan plan(const std::vector<std::string>& ids, int first_place = 1,
                    int album_track_count = 0) const {
    DownloadPlan plan{.tracks = {},
                      .site_base = platform().base(),
                      .working_directory = utf8_to_gbk(root_.path().string()),
                      .album_track_count = album_track_count};
    for (const std::string& id : ids) {
      const int row = static_cast<int>(plan.tracks.size());
      plan.tracks.push_back({.row = row, .id = id, .place = first_place + row});
    }
    return plan;
  }

  static inline std::unique_ptr<sample::SamplePlatform> platform_;
  const TemporaryFolder root_{"orvendel-disk"};
};

// Each kind of audio saved by a run, with its place on the album's pages:
// the tag as tags/ and mutagen read it, the audio after it as served less
// its own tag, and a body that is not MPEG as it came.
TEST_F(AlbumOnDiskTest, EverySavedFileCarriesItsTag) {
  const std::string base = platform().base();
  const struct {
    std::string id;
    int place, count;
    Quality quality;
    TagOutcome tag;
    std::vector<std::string> also;  // lines mutagen reads besides ours
  } rows[] = {
      {"1001101",
       101,
       250,
       Quality::kHigh,
       TagOutcome::kTagged,
       {"audio 44100 64000 1", "frames TALB TIT2 TRCK TXXX TXXX UFID"}},
      {"1001102",
       102,
       250,
       Quality::kNormal,
       TagOutcome::kTagged,
       {"audio 44100 32000 1", "frames TALB TIT2 TRCK TXXX TXXX UFID"}},
      // Its own ID3v2.4 tag's frames are kept in ours, the only tag.
      {"5001002",
       2,
       2,
       Quality::kHigh,
       TagOutcome::kTagged,
       {"audio 44100 64000 1", "COMM sung slowly", "TCON 0 Children",
        "TPE1 1 Sample Singer 样例歌手", "TXXX SOURCE sample platform", "TYER 0 2021",
        "frames COMM TALB TCON TDAT TIT2 TPE1 TRCK TXXX TXXX TXXX TYER UFID"}},
      {"7001009", 9, 9, Quality::kHigh, TagOutcome::kNotMpeg, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const sample::Track& t = track(r.id);
    const std::vector<TrackEnded> ended = run(plan({r.id}, r.place, r.count), r.quality);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].outcome, TrackOutcome::kDone);
    EXPECT_EQ(ended[0].tag, r.tag);
    const fs::path file = gbk_to_utf8(ended[0].file);
    EXPECT_TRUE(saved_as_served(file, t, r.quality, base, r.place, r.count));
    if (r.tag != TagOutcome::kTagged) {
      EXPECT_EQ(track_reason(ended[0]), "不是 MPEG 音频，未写入标签"_gbk);
      continue;
    }
    const TrackTag fields = testing::sample_tag(t, r.quality, base, r.place, r.count);
    std::vector<std::string> lines = mutagen_lines(root_.path(), file);
    const std::vector<std::string> ours = {
        "version 2.3.0",
        "after the tag fffb",  // the first frame, right after the one tag
        "TIT2 1 " + fields.title,
        "TALB 1 " + fields.album,
        "TRCK 1 " + std::to_string(r.place) + "/" + std::to_string(r.count),
        "UFID " + base + " " + r.id,
        std::string("TXXX ORVENDEL QUALITY ") + (r.quality == Quality::kHigh ? "high" : "normal"),
    };
    for (const std::vector<std::string>* wanted : {&ours, &r.also}) {
      for (const std::string& line : *wanted)
        EXPECT_TRUE(std::count(lines.begin(), lines.end(), line) == 1) << line;
    }
  }
}

}  // namespace
}  // namespace orvendel

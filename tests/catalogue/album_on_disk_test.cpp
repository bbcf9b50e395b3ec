// The album on disk in step with the site: every saved file carries its tag,
// read back through tags/ and through mutagen, and a later run knows by
// those tags what is there already.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/album_on_disk.h"
#include "catalogue/download_reasons.h"
#include "catalogue/download_run.h"
#include "catalogue/file_names_ledger.h"
#include "catalogue/name_template.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "tests/tags/mutagen_lines.h"
#include "text/file_system.h"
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

// The album on disk as a plain value made by hand: which file serves a
// track at the quality asked for, and which names a run's tracks may take.
TEST(AlbumOnDisk, AWholeFileOfItsTrackServesItsQualityOrALowerOne) {
  const AlbumOnDisk album("/m/album", {
                                          {"a.mp3", "1", "a", "normal", true},
                                          {"a (2).mp3", "1", "a", "high", true},
                                          {"b.mp3", "2", "b", "high", false},
                                          {"c.mp3", "3", "c", "high", true},
                                          {"c again.mp3", "3", "c", "high", true},
                                          {"d.mp3", "4", "d", "low", true},
                                          {"other.mp3", "", "o", "high", true},
                                      });
  const struct {
    const char* id;
    AudioQuality wanted;
    const char* name;  // the file that serves it; nullptr: none
  } rows[] = {
      {"1", AudioQuality::kNormal, "a.mp3"},    // the first that serves
      {"1", AudioQuality::kHigh, "a (2).mp3"},  // normal does not serve high
      {"2", AudioQuality::kNormal, nullptr},    // not whole
      {"3", AudioQuality::kHigh, "c.mp3"},      // the first of two alike
      {"4", AudioQuality::kNormal, nullptr},    // a quality not known serves nothing
      {"", AudioQuality::kNormal, nullptr},     // a file that names no track is none's
      {"9", AudioQuality::kNormal, nullptr},    // none of it
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.id) + (r.wanted == AudioQuality::kHigh ? " high" : " normal"));
    const TaggedFile* file = album.whole_file(r.id, r.wanted);
    ASSERT_EQ(file != nullptr, r.name != nullptr);
    if (file != nullptr) {
      EXPECT_EQ(file->name, r.name);
    }
  }

  // A file of a track of the run is that track's to take; any other is
  // taken: "c.mp3" (track 3, not in the run) is not replaced by track 5.
  FileNamesLedger ledger({"1", "5"});
  album.enter_into(ledger, {"1", "5"});
  ledger.place(0, "/m/album", {.title = "a", .id = "1"});
  ledger.place(1, "/m/album", {.title = "c", .id = "5"});
  EXPECT_EQ(ledger.certain_name(0), "a.mp3");
  EXPECT_EQ(ledger.certain_name(1), "c (2).mp3");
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
// the tag as tags/ and mutagen read it (the album's address and the name
// template included), the audio after it as served less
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
       {"audio 44100 64000 1", "frames TALB TIT2 TRCK TXXX TXXX TXXX UFID WOAS"}},
      {"1001102",
       102,
       250,
       Quality::kNormal,
       TagOutcome::kTagged,
       {"audio 44100 32000 1", "frames TALB TIT2 TRCK TXXX TXXX TXXX UFID WOAS"}},
      // Its own ID3v2.4 tag's frames are kept in ours, the only tag.
      {"5001002",
       2,
       2,
       Quality::kHigh,
       TagOutcome::kTagged,
       {"audio 44100 64000 1", "COMM sung slowly", "TCON 0 Children",
        "TPE1 1 Sample Singer 样例歌手", "TXXX SOURCE sample platform", "TYER 0 2021",
        "frames COMM TALB TCON TDAT TIT2 TPE1 TRCK TXXX TXXX TXXX TXXX TYER UFID WOAS"}},
      {"7001009", 9, 9, Quality::kHigh, TagOutcome::kNotMpeg, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const sample::Track& t = track(r.id);
    const std::string album_path = sample::catalogue().album_of(t)->path;
    DownloadPlan listed = plan({r.id}, r.place, r.count);
    listed.album_path = album_path;
    const std::vector<TrackEnded> ended = run(listed, r.quality);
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
        // The album's address, and the names the run gave its files.
        "WOAS " + base + album_path,
        "TXXX ORVENDEL NAME TEMPLATE {title}",
    };
    for (const std::vector<std::string>* wanted : {&ours, &r.also}) {
      for (const std::string& line : *wanted)
        EXPECT_TRUE(std::count(lines.begin(), lines.end(), line) == 1) << line;
    }
  }
}

// A page of 100 tracks saved, then downloaded again: the folder is read (on
// two threads, being that large) and every track ends already there, in
// list order, with the file it was saved as, for one document and no audio.
TEST_F(AlbumOnDiskTest, AWholePageOnDiskIsFoundForOneDocument) {
  std::vector<std::string> ids;
  for (int i = 1; i <= 100; ++i) ids.push_back(std::to_string(1001000 + i));
  const DownloadPlan page = plan(ids, 1, 250);
  const std::vector<TrackEnded> saved = run(page);
  ASSERT_EQ(saved.size(), ids.size());
  std::map<int, Text> files;
  for (const TrackEnded& e : saved) {
    ASSERT_EQ(e.outcome, TrackOutcome::kDone) << e.id;
    files[e.row] = e.file;
  }
  platform().clear_requests();
  const std::vector<TrackEnded> again = run(page);
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/tracks/" + ids[0] + ".json"});
  ASSERT_EQ(again.size(), ids.size());
  for (std::size_t k = 0; k < again.size(); ++k) {
    SCOPED_TRACE(ids[k]);
    EXPECT_EQ(again[k].row, static_cast<int>(k));
    EXPECT_EQ(again[k].outcome, TrackOutcome::kAlreadyThere);
    EXPECT_EQ(again[k].attempts, k == 0 ? 1 : 0);
    EXPECT_EQ(again[k].file, files[static_cast<int>(k)]);
  }
  const AlbumOnDisk folder = AlbumOnDisk::read(
      utf8_to_gbk((root_ / *sample::catalogue().find_album("/album/1001")->title).string()),
      platform().base());
  ASSERT_EQ(folder.files().size(), ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const TaggedFile* file = folder.whole_file(ids[k], AudioQuality::kHigh);
    ASSERT_NE(file, nullptr) << ids[k];
    EXPECT_EQ(join_path(folder.folder(), file->name), files[static_cast<int>(k)]);
  }
}

// What a run of /album/5001 ("ABC Song", then "Twinkle Twinkle Little
// Star", which arrives with a tag of its own) does with what is on disk:
// the requests it makes, the files it leaves and how each track ends.
TEST_F(AlbumOnDiskTest, WhatIsOnDiskIsNotFetchedAgain) {
  const std::string base = platform().base();
  const sample::Album& abc = *sample::catalogue().find_album("/album/5001");
  const sample::Track &a = abc.tracks[0], &b = abc.tracks[1];
  const std::string a_mp3 = a.title + ".mp3", b_mp3 = b.title + ".mp3";
  const std::vector<std::string> ids = {a.id, b.id};

  // Files as earlier runs saved them: each track at each quality, and a
  // track of another album.
  std::map<std::pair<std::string, Quality>, std::string> earlier;
  for (const Quality quality : {Quality::kHigh, Quality::kNormal}) {
    for (const TrackEnded& e : run(plan(ids, 1, 2), quality))
      earlier[{e.id, quality}] = read_file(gbk_to_utf8(e.file));
    fs::remove_all(root_ / *abc.title);
  }
  const std::vector<TrackEnded> other = run(plan({"1001001"}, 1, 250));
  const std::string another = read_file(gbk_to_utf8(other.at(0).file));
  fs::remove_all(root_.path());
  fs::create_directory(root_.path());
  const std::string a_high = earlier[{a.id, Quality::kHigh}];
  const std::string b_high = earlier[{b.id, Quality::kHigh}];

  const auto served = [&](const sample::Track& t, Quality q) {
    return testing::served_line(t, q, base, t.id == a.id ? 1 : 2, 2);
  };
  // Both tracks under their titles, as served at high quality.
  const std::map<std::string, std::string> both_high = {{a_mp3, served(a, Quality::kHigh)},
                                                        {b_mp3, served(b, Quality::kHigh)}};
  using O = TrackOutcome;
  const struct {
    const char* what;
    std::map<std::string, std::string> before;  // name -> bytes in the album folder
    Quality quality = Quality::kHigh;
    std::string names = "{title}";
    bool force = false, dry_run = false;
    std::size_t documents, audio;              // requests made
    std::vector<O> outcomes;                   // a, b
    std::vector<std::string> files;            // a's and b's e.file, in the folder
    std::map<std::string, std::string> after;  // name -> saved_line
  } rows[] = {
      {"nothing",
       {},
       Quality::kHigh,
       "{title}",
       false,
       false,
       2,
       2,
       {O::kDone, O::kDone},
       {a_mp3, b_mp3},
       both_high},
      {"both whole",
       {{a_mp3, a_high}, {b_mp3, b_high}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       1,
       0,
       {O::kAlreadyThere, O::kAlreadyThere},
       {a_mp3, b_mp3},
       both_high},
      {"renamed by the user",
       {{"mine.mp3", a_high}, {b_mp3, b_high}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       1,
       0,
       {O::kAlreadyThere, O::kAlreadyThere},
       {"mine.mp3", b_mp3},
       {{"mine.mp3", served(a, Quality::kHigh)}, {b_mp3, served(b, Quality::kHigh)}}},
      {"renamed, and a template",
       {{"mine.mp3", a_high}, {b_mp3, b_high}},
       Quality::kHigh,
       "{n} {title}",
       false,
       false,
       1,
       0,
       {O::kAlreadyThere, O::kAlreadyThere},
       {"001 " + a_mp3, "002 " + b_mp3},
       {{"001 " + a_mp3, served(a, Quality::kHigh)}, {"002 " + b_mp3, served(b, Quality::kHigh)}}},
      {"high serves normal",
       {{a_mp3, a_high}, {b_mp3, b_high}},
       Quality::kNormal,
       "{title}",
       false,
       false,
       1,
       0,
       {O::kAlreadyThere, O::kAlreadyThere},
       {a_mp3, b_mp3},
       both_high},
      {"normal does not serve high",
       {{a_mp3, earlier[{a.id, Quality::kNormal}]}, {b_mp3, earlier[{b.id, Quality::kNormal}]}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       2,
       2,
       {O::kDone, O::kDone},
       {a_mp3, b_mp3},
       both_high},
      {"cut short",
       {{a_mp3, a_high.substr(0, a_high.size() - 1)}, {b_mp3, b_high}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       1,
       1,
       {O::kDone, O::kAlreadyThere},
       {a_mp3, b_mp3},
       both_high},
      {"another track's file under its name",
       {{a_mp3, another}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       2,
       2,
       {O::kDone, O::kDone},
       {a.title + " (2).mp3", b_mp3},
       {{a_mp3, testing::served_line(track("1001001"), Quality::kHigh, base, 1, 250)},
        {a.title + " (2).mp3", served(a, Quality::kHigh)},
        {b_mp3, served(b, Quality::kHigh)}}},
      {"an untagged file of its name",
       {{a_mp3, "earlier run"}},
       Quality::kHigh,
       "{title}",
       false,
       false,
       2,
       2,
       {O::kDone, O::kDone},
       {a_mp3, b_mp3},
       both_high},
      {"forced",
       {{"mine.mp3", a_high}, {b_mp3, b_high}},
       Quality::kHigh,
       "{title}",
       true,
       false,
       2,
       2,
       {O::kDone, O::kDone},
       {a_mp3, b_mp3},
       {{"mine.mp3", served(a, Quality::kHigh)},
        {a_mp3, served(a, Quality::kHigh)},
        {b_mp3, served(b, Quality::kHigh)}}},
      {"a dry run",
       {},
       Quality::kHigh,
       "{title}",
       false,
       true,
       2,
       0,
       {O::kWouldSave, O::kWouldSave},
       {a_mp3, b_mp3},
       {}},
      {"a dry run with one there",
       {{"mine.mp3", a_high}},
       Quality::kHigh,
       "{n} {title}",
       false,
       true,
       2,
       0,
       {O::kAlreadyThere, O::kWouldSave},
       {"001 " + a_mp3, "002 " + b_mp3},
       {{"mine.mp3", served(a, Quality::kHigh)}}},
  };
  const fs::path folder = root_ / *abc.title;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(folder);
    if (!r.before.empty()) fs::create_directory(folder);
    for (const auto& [name, bytes] : r.before) std::ofstream(folder / name) << bytes;
    DownloadPlan p = plan(ids, 1, 2);
    p.names = *read_name_template(r.names).name_template;
    p.force = r.force;
    p.dry_run = r.dry_run;
    platform().clear_requests();
    std::vector<TrackEnded> ended = run(p, r.quality);

    const std::vector<std::string> requests = platform().requests();
    const auto count = [&](const std::string& start) {
      return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                    [&](auto& q) { return q.starts_with(start); }));
    };
    EXPECT_EQ(count("/tracks/"), r.documents);
    EXPECT_EQ(count("/audio/"), r.audio);
    std::sort(ended.begin(), ended.end(), [](auto& x, auto& y) { return x.row < y.row; });
    ASSERT_EQ(ended.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(ids[i]);
      EXPECT_EQ(ended[i].outcome, r.outcomes[i]);
      EXPECT_EQ(gbk_to_utf8(ended[i].file), (folder / r.files[i]).string());
    }
    std::map<std::string, std::string> after;
    if (fs::exists(folder)) {
      for (const std::string& name : testing::files_under(folder))
        after[name] = testing::saved_line(folder / name, base);
    }
    EXPECT_EQ(after, r.after);
    if (r.dry_run && r.before.empty()) {
      EXPECT_FALSE(fs::exists(folder));  // nothing made
    }
  }
}

}  // namespace
}  // namespace orvendel

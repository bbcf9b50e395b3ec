// The three workflows against the sample platform on 127.0.0.1, through the
// in-memory controls and the handlers' stand-ins of memory_controls.h.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "catalogue/album_index.h"
#include "catalogue/download_reasons.h"
#include "catalogue/retry_policy.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/eventually.h"
#include "support/saved_audio.h"
#include "support/scoped_settings.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/test_text.h"
#include "support/track_files.h"
#include "tests/workflows/controls_probe.h"
#include "tests/workflows/memory_controls.h"
#include "text/folder_lock.h"
#include "text/gbk_literal.h"
#include "web/code_pages.h"
#include "web/transfer_timeouts.h"
#include "workflows/list_layout.h"

namespace orvendel::testing {
namespace {

namespace fs = std::filesystem;
using sample::Album;
using sample::Quality;
using sample::Track;
using testing::read_file;
using testing::track_files_under;
using testing::track_paths_under;

constexpr const char* kDone = "已完成"_gbk;
constexpr const char* kAlreadyThere = "已下载过"_gbk;
constexpr const char* kFailed = "下载失败"_gbk;
constexpr const char* kPaid = "未下载，该专辑属于收费专辑"_gbk;

const Album& album(const std::string& path) {
  const Album* found = sample::catalogue().find_album(path);
  EXPECT_NE(found, nullptr) << path;
  return *found;
}

std::string percent_encoded(const std::string& utf8_bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8_bytes) out += {'%', kDigits[c >> 4], kDigits[c & 15]};
  return out;
}

std::string search_target(const std::string& keyword, int page) {
  return "/search/album/kw/" + percent_encoded(keyword) + "/page/" + std::to_string(page) +
         "/sc/true";
}

Text gbk(const std::string& utf8_text) { return utf8_to_gbk(utf8_text); }
// GBK text as UTF-8, for comparisons that print readably.
std::string readable(const Text& gbk_text) { return gbk_to_utf8(gbk_text); }

// What a saved track's status tells: the file it went into, and the retries
// it took ("" when none).
Text saved_as_tooltip(const Track& t, const Text& retried) {
  return "已保存为："_gbk + gbk(t.title) + ".mp3" +
         (retried.empty() ? Text() : "（"_gbk + retried + "）"_gbk);
}

// The workflows through the in-memory window, working in a fresh temporary
// directory, against one sample platform for the suite; short time-outs so
// that a stalled download is given up on quickly, and retries that wait
// a millisecond for each second.
class WorkflowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform_ = std::make_unique<sample::SamplePlatform>();
    timeouts_.emplace(TransferTimeouts{5, 2});
    retry_second_.emplace(std::chrono::milliseconds(1));
  }
  static void TearDownTestSuite() {
    retry_second_.reset();
    timeouts_.reset();
    platform_.reset();
  }

  void SetUp() override { platform().clear_requests(); }
  void TearDown() override {
    platform().set_delay(sample::Route::kSearch, std::chrono::milliseconds(0));
    platform().release(sample::Route::kAlbum);
    platform().release(sample::Route::kAudio);
    platform().set_audio_rate(0);
  }

  static sample::SamplePlatform& platform() { return *platform_; }

  // Searches for the keyword (UTF-8) and opens the album among the results.
  void list_album(const std::string& keyword, const Album& wanted) {
    window_.search(gbk(keyword));
    int row = -1;
    for (int r = 0; r < rows(Control::超级列表框1); ++r)
      if (cell(kAlbumList, r, kAlbumPathColumn) == wanted.path) row = r;
    ASSERT_NE(row, -1) << wanted.path;
    window_.open_album(row);
  }

  Text cell(Control list, int row, int column) {
    return window_.controls.table_get_cell(list, row, column);
  }
  Text status(int row) { return cell(kTrackList, row, kTrackStatusColumn); }
  int rows(Control list) { return window_.controls.table_row_count(list); }
  Text caption() { return window_.controls.text(Control::分组框1); }
  std::vector<std::pair<Text, int>> pages() {
    std::vector<std::pair<Text, int>> entries;
    for (const auto& e : window_.controls.entries(Control::组合框1))
      entries.emplace_back(e.text, e.value);
    return entries;
  }
  // The track list shows exactly these tracks of page page, in order, with no
  // status; beside it, the listing knows each one's place in the album.
  void expect_tracks(const std::vector<const Track*>& tracks, int page = 1) {
    ASSERT_EQ(rows(Control::超级列表框2), static_cast<int>(tracks.size()));
    for (int r = 0; r < static_cast<int>(tracks.size()); ++r) {
      const Track& t = *tracks[static_cast<std::size_t>(r)];
      SCOPED_TRACE(t.id);
      EXPECT_EQ(cell(kTrackList, r, kTrackIdColumn), t.id);
      EXPECT_EQ(readable(cell(kTrackList, r, kTrackNameColumn)), readable(gbk(t.listed_title)));
      EXPECT_EQ(readable(cell(kTrackList, r, kTrackPlaysColumn)), readable(gbk(t.plays)));
      EXPECT_EQ(status(r), "");
      EXPECT_EQ(window_.state.listed_tracks.row(r),
                (ListedTrack{.place = (page - 1) * 100 + r + 1, .file = {}}));
    }
    EXPECT_EQ(window_.state.listed_tracks.row(static_cast<int>(tracks.size())), std::nullopt);
  }

  static inline std::unique_ptr<sample::SamplePlatform> platform_;
  static inline std::optional<TransferTimeoutsSet> timeouts_;
  static inline std::optional<RetrySecond> retry_second_;
  const TemporaryFolder temporary_{"orvendel-workflows"};
  const fs::path& root_ = temporary_.path();
  MemoryWindow window_{gbk(platform().base()), gbk(root_.string())};
};

TEST_F(WorkflowTest, SearchListsEveryMatchingAlbumPageByPage) {
  struct Row {
    std::string keyword;
    int pages;  // result pages fetched after the first
  } cases[] = {
      {"zzz", 0},          {"abc", 1},          {utf8(u8"英语"), 1},
      {utf8(u8"音乐"), 2}, {utf8(u8"故事"), 3}, {"", 6},  // an empty keyword searches as usual
      {utf8(u8"三国"), 1},  // a Chinese keyword goes out as its UTF-8 bytes, percent-encoded
  };
  for (const Row& r : cases) {
    SCOPED_TRACE("keyword \"" + r.keyword + "\"");
    platform().clear_requests();
    window_.search(gbk(r.keyword));
    const auto albums = sample::catalogue().search(r.keyword);
    const std::string total = std::to_string(albums.size());
    EXPECT_EQ(caption(), "查询("_gbk + total + "/" + total + ")");
    ASSERT_EQ(rows(Control::超级列表框1), static_cast<int>(albums.size()));
    for (int i = 0; i < static_cast<int>(albums.size()); ++i) {
      const Album& a = *albums[static_cast<std::size_t>(i)];
      SCOPED_TRACE(a.path);
      EXPECT_EQ(cell(kAlbumList, i, kAlbumPathColumn), a.path);
      EXPECT_EQ(readable(cell(kAlbumList, i, kAlbumNameColumn)), a.name);
      EXPECT_EQ(readable(cell(kAlbumList, i, kAlbumDescriptionColumn)), a.description);
      EXPECT_EQ(readable(cell(kAlbumList, i, kAlbumPlaysColumn)), a.plays);
      EXPECT_EQ(cell(kAlbumList, i, kAlbumTracksColumn), a.track_count());
    }
    // Page 1 once for the total, then every result page in turn.
    std::vector<std::string> expected = {search_target(r.keyword, 1)};
    for (int n = 1; n <= r.pages; ++n) expected.push_back(search_target(r.keyword, n));
    EXPECT_EQ(platform().requests(), expected);
  }
}

TEST_F(WorkflowTest, AlbumClickListsPageOneAndFillsTheSelectorThenAPageChoiceListsThatPage) {
  const Album& saga = album("/album/1001");  // 250 tracks
  list_album(utf8(u8"评书"), saga);
  EXPECT_EQ(pages(), (std::vector<std::pair<Text, int>>{
                         {"第1页"_gbk, 1}, {"第2页"_gbk, 2}, {"第3页"_gbk, 3}, {"全部"_gbk, 0}}));
  expect_tracks(sample::Catalogue::album_page(saga, 1));

  platform().clear_requests();
  window_.open_page(2);
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/album/1001?page=3"});
  expect_tracks(sample::Catalogue::album_page(saga, 3), 3);
  EXPECT_EQ(pages().size(), 4u);  // the selector keeps its entries

  // An album of 101 tracks has two pages (and 全部), one of 100 has one, one
  // of none has none.
  const struct {
    const char* path;
    std::vector<std::pair<Text, int>> pages;
  } albums[] = {
      {"/album/2002", {{"第1页"_gbk, 1}, {"第2页"_gbk, 2}, {"全部"_gbk, 0}}},
      {"/album/2001", {{"第1页"_gbk, 1}}},
      {"/album/2044", {}},
  };
  for (const auto& a : albums) {
    SCOPED_TRACE(a.path);
    list_album(utf8(u8"故事"), album(a.path));
    EXPECT_EQ(pages(), a.pages);
    expect_tracks(sample::Catalogue::album_page(album(a.path), 1));
  }
}

// The album a page choice lists is the one whose click listed page 1, not
// the row the selection has moved to since; the selector shows the page
// listed.
TEST_F(WorkflowTest, APageChoiceListsAPageOfTheAlbumShownWhereverTheSelectionMoved) {
  window_.search(gbk(utf8(u8"三国")));  // /album/1001 (250 tracks), /album/1002, /album/1003
  const Album& saga = album("/album/1001");
  ASSERT_EQ(cell(kAlbumList, 0, kAlbumPathColumn), saga.path);
  window_.open_album(0);
  EXPECT_EQ(window_.controls.selector_chosen_index(Control::组合框1), 0);  // 第1页
  window_.controls.select_row(kAlbumList, 1);  // the arrow keys move the selection on
  platform().clear_requests();
  window_.open_page(1);
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/album/1001?page=2"});
  expect_tracks(sample::Catalogue::album_page(saga, 2), 2);
}

// 全部 lists every page of the album into the track list, in page order,
// each row with its place in the album; 下载 waits meanwhile, then saves
// them all.
TEST_F(WorkflowTest, EveryPageListsTheWholeAlbumThenADownloadSavesIt) {
  const Album& saga = album("/album/1001");  // 250 tracks on three pages
  list_album(utf8(u8"评书"), saga);
  platform().clear_requests();
  platform().hold(sample::Route::kAlbum);
  std::jthread listing(
      [&, job = window_.choose_page(3)] { list_album_tracks(window_.bench, job); });
  ASSERT_TRUE(platform().wait_for_requests(1, std::chrono::seconds(10)));
  EXPECT_FALSE(window_.controls.enabled(Control::按钮2));  // 下载 waits for the whole album
  platform().release(sample::Route::kAlbum);
  listing.join();
  EXPECT_TRUE(window_.controls.enabled(Control::按钮2));
  EXPECT_EQ(
      platform().requests(),
      (std::vector<std::string>{"/album/1001?page=1", "/album/1001?page=2", "/album/1001?page=3"}));
  std::vector<const Track*> all;
  for (const Track& t : saga.tracks) all.push_back(&t);
  expect_tracks(all);  // places 1 to 250
  EXPECT_EQ(pages().size(), 4u);

  window_.download();
  for (int r = 0; r < 250; ++r) ASSERT_EQ(status(r), kDone) << r;
  EXPECT_EQ(track_files_under(root_ / *saga.title).size(), 250u);
  // Each file's tag has its place in the album: "101/250" for page 2's first.
  for (const Track& t : saga.tracks)
    EXPECT_TRUE(saved_as_listed(root_ / *saga.title / (t.title + ".mp3"), t, Quality::kHigh,
                                platform().base()));

  window_.open_page(1);  // a numbered page lists that page alone, as before
  expect_tracks(sample::Catalogue::album_page(saga, 2), 2);
}

// 下载 pressed again over a page whose tracks are all on disk fetches no
// audio and no document but the first (which names the album's folder):
// every row reads 已完成, its tooltip the file it already is.
TEST_F(WorkflowTest, ASecondDownloadOfAPageOnDiskFetchesNoAudio) {
  const Album& songs = album("/album/5001");
  list_album("abc", songs);
  window_.download();
  platform().clear_requests();
  window_.download();
  const std::vector<std::string> requests = platform().requests();
  EXPECT_EQ(requests, std::vector<std::string>{"/tracks/" + songs.tracks[0].id + ".json"});
  const auto table = window_.controls.table(kTrackList);
  for (int r = 0; r < static_cast<int>(songs.tracks.size()); ++r) {
    const Track& t = songs.tracks[static_cast<std::size_t>(r)];
    SCOPED_TRACE(t.id);
    EXPECT_EQ(status(r), kAlreadyThere);
    EXPECT_EQ(readable(table.tooltips.at({r, kTrackStatusColumn})),
              utf8(u8"已下载过：") + t.title + ".mp3");
    EXPECT_TRUE(saved_as_listed(root_ / *songs.title / (t.title + ".mp3"), t, Quality::kHigh,
                                platform().base()));
  }
}

// 文件名加序号: the run names its files "{n} {title}", n the track's place in
// the album; a file saved before under its plain name is renamed, not fetched.
TEST_F(WorkflowTest, NumberedNamesNameTheFilesByTheirPlaceInTheAlbum) {
  const Album& saga = album("/album/1001");  // 250 tracks: three digits
  list_album(utf8(u8"评书"), saga);
  window_.download({.row = 0});  // its first track, under its plain name
  window_.open_page(1);          // page 2
  window_.state.numbered_names = true;
  window_.download();
  window_.state.numbered_names = false;
  std::set<std::string> want;
  for (const Track* t : sample::Catalogue::album_page(saga, 2)) {
    const int place = testing::listed_place(*t).place;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", place);
    want.insert(*saga.title + "/" + number + " " + t->title + ".mp3");
    EXPECT_TRUE(
        saved_as_listed(root_ / *saga.title / (std::string(number) + " " + t->title + ".mp3"), *t,
                        Quality::kHigh, platform().base()));
  }
  want.insert(*saga.title + "/" + saga.tracks[0].title + ".mp3");  // page 1's, as it was
  EXPECT_EQ(track_files_under(root_), want);
}

// A new album click supersedes a 全部 listing midway: no row of it lands
// after the click, and 下载 takes input again.
TEST_F(WorkflowTest, AClickSupersedesAListingOfEveryPageWithoutMixingRows) {
  window_.search(gbk(utf8(u8"三国")));  // /album/1001 (250 tracks), /album/1002, /album/1003
  window_.open_album(0);
  platform().clear_requests();
  platform().hold(sample::Route::kAlbum);
  std::jthread whole([&, job = window_.choose_page(3)] { list_album_tracks(window_.bench, job); });
  ASSERT_TRUE(platform().wait_for_requests(1, std::chrono::seconds(10)));
  std::jthread other([&, job = window_.click_album(1)] { list_album_tracks(window_.bench, job); });
  ASSERT_TRUE(platform().wait_for_requests(2, std::chrono::seconds(10)));
  platform().release(sample::Route::kAlbum);
  whole.join();
  other.join();
  expect_tracks(sample::Catalogue::album_page(album("/album/1002"), 1));
  EXPECT_TRUE(window_.controls.enabled(Control::按钮2));
  // The superseded listing read no page after its first.
  const std::vector<std::string> requests = platform().requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/album/1001?page=2"), 0);
}

TEST_F(WorkflowTest, ClickOnTheEmptyAreaListsNothing) {
  window_.search("abc");
  platform().clear_requests();
  window_.open_album(-1);
  // No album path: the URL is the site base + "?page=1", whose path is "/".
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/"});
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(rows(Control::超级列表框2), 0);
}

TEST_F(WorkflowTest, DownloadSavesEveryTrackAtTheChosenQuality) {
  const Album& songs = album("/album/5001");
  for (Quality quality : {Quality::kHigh, Quality::kNormal}) {
    SCOPED_TRACE(quality == Quality::kHigh ? "high" : "normal");
    const fs::path folder = root_ / *songs.title;
    fs::remove_all(folder);  // a file saved at high would serve normal
    list_album("abc", songs);
    window_.controls.check(quality == Quality::kHigh ? Control::单选框1 : Control::单选框2);
    window_.download();
    for (int r = 0; r < static_cast<int>(songs.tracks.size()); ++r) {
      const Track& t = songs.tracks[static_cast<std::size_t>(r)];
      SCOPED_TRACE(t.title);
      EXPECT_EQ(status(r), kDone);
      EXPECT_TRUE(saved_as_listed(folder / (t.title + ".mp3"), t, quality, platform().base()));
      // The listing knows where the track went.
      EXPECT_EQ(readable(window_.state.listed_tracks.row(r)->file),
                (folder / (t.title + ".mp3")).string());
    }
    EXPECT_EQ(track_files_under(root_).size(),
              songs.tracks.size());  // nothing else, no temporary files
    // The folder's index names the album listed, the quality chosen and its tracks.
    const std::optional<AlbumIndex> index = parse_album_index(read_file(folder / kAlbumIndexName));
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->albums.size(), 1u);
    EXPECT_EQ(index->albums[0].address, (AlbumAddress{platform().base(), "/album/5001"}));
    EXPECT_EQ(index->albums[0].quality,
              quality == Quality::kHigh ? AudioQuality::kHigh : AudioQuality::kNormal);
    std::set<Text> ids;
    for (const Track& t : songs.tracks) ids.insert(t.id);
    EXPECT_EQ(index->albums[0].held, ids);
  }
}

// 下载 while another run holds the album folder: every row's tooltip says
// the download waits for it. 停止下载 ends the wait at once, while the
// other still holds the folder, and the rows say so no more; once the
// folder is let go, the run finds the other's files and fetches nothing.
TEST_F(WorkflowTest, ADownloadWaitsForAnotherRunInItsFolder) {
  const Album& songs = album("/album/5001");
  const fs::path folder = root_ / *songs.title;
  list_album("abc", songs);
  window_.download();  // the other run's files
  const std::string waiting = utf8(u8"等待另一个下载结束：") + *songs.title;
  const auto tooltip = [&](int r) {
    const auto table = window_.controls.table(kTrackList);
    const auto found = table.tooltips.find({r, kTrackStatusColumn});
    return found == table.tooltips.end() ? std::string() : readable(found->second);
  };
  const auto every_row_waits = [&] {
    for (int r = 0; r < static_cast<int>(songs.tracks.size()); ++r)
      if (tooltip(r) != waiting) return false;
    return true;
  };
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "let go");
    list_album("abc", songs);
    FolderLock other = FolderLock::try_lock(gbk(folder.string()));
    ASSERT_TRUE(other.held());
    platform().clear_requests();
    std::jthread run([&] { window_.download(); });
    EXPECT_TRUE(eventually(every_row_waits));
    if (stopped) {
      window_.state.download_stop.request();
    } else {
      other.release();
    }
    run.join();
    for (int r = 0; r < static_cast<int>(songs.tracks.size()); ++r) {
      const Track& t = songs.tracks[static_cast<std::size_t>(r)];
      EXPECT_EQ(readable(status(r)), stopped ? "" : readable(kAlreadyThere)) << r;
      EXPECT_EQ(tooltip(r), stopped ? "" : utf8(u8"已下载过：") + t.title + ".mp3") << r;
    }
    const std::vector<std::string> requests = platform().requests();
    EXPECT_FALSE(std::any_of(requests.begin(), requests.end(),
                             [](const std::string& r) { return r.starts_with("/audio/"); }));
  }
}

TEST_F(WorkflowTest, PaidTracksAreMarkedAndTheirFolderIsMadeAllTheSame) {
  const Album& paid = album("/album/1003");
  list_album("paid", paid);
  window_.download();
  ASSERT_EQ(rows(Control::超级列表框2), static_cast<int>(paid.tracks.size()));
  for (int r = 0; r < static_cast<int>(paid.tracks.size()); ++r) {
    const Track& t = paid.tracks[static_cast<std::size_t>(r)];
    SCOPED_TRACE(t.id);
    EXPECT_EQ(status(r), t.paid() ? kPaid : kDone);
    EXPECT_EQ(fs::exists(root_ / *paid.title / (t.title + ".mp3")), !t.paid());
  }
  EXPECT_TRUE(fs::is_directory(root_ / *paid.title));
}

TEST_F(WorkflowTest, AFailedDownloadSaysSoAndLeavesAnExistingFileAsItWas) {
  const Album& faults = album("/album/7001");
  list_album("faults", faults);
  const fs::path folder = root_ / *faults.title;
  fs::create_directory(folder);
  for (const Track& t : faults.tracks)
    if (!t.id.empty()) std::ofstream(folder / (t.title + ".mp3")) << "earlier run of " << t.id;

  window_.download();
  for (int r = 0; r < static_cast<int>(faults.tracks.size()); ++r) {
    const Track& t = faults.tracks[static_cast<std::size_t>(r)];
    SCOPED_TRACE("track " + t.id + " " + t.title);
    const fs::path file = folder / (t.title + ".mp3");
    if (t.id.empty() || t.document != sample::Document::kServed) {
      EXPECT_EQ(status(r), kFailed);  // no document: not saved, nothing written
    } else if (t.delivery == sample::Delivery::kMissing) {
      EXPECT_EQ(status(r), kFailed);
      EXPECT_EQ(read_file(file), "earlier run of " + t.id);
    } else {
      // Whole, chunked without a length, redirected, and cut off but continued.
      EXPECT_EQ(status(r), kDone);
      EXPECT_TRUE(saved_as_listed(file, t, Quality::kHigh, platform().base()));
    }
  }
  for (const std::string& name : track_files_under(root_))
    EXPECT_EQ(name.find(".part"), std::string::npos) << "left behind: " << name;
}

TEST_F(WorkflowTest, OnlySavedTracksTakeAName) {
  const Album& same =
      album("/album/7004");  // five tracks of one title: 404, cut, whole, 404, whole
  list_album("faults", same);
  window_.download();
  for (int r = 0; r < static_cast<int>(same.tracks.size()); ++r) {
    const Track& t = same.tracks[static_cast<std::size_t>(r)];
    EXPECT_EQ(status(r), t.delivery == sample::Delivery::kWhole ? kDone : kFailed) << t.id;
  }
  const fs::path folder = root_ / *same.title;
  const std::string first = same.tracks[0].title + ".mp3";
  const std::string second = same.tracks[0].title + " (2).mp3";
  // Not "(3)" and "(5)": the failed tracks took no name.
  EXPECT_EQ(track_files_under(folder), (std::set<std::string>{first, second}));
  EXPECT_TRUE(saved_as_listed(folder / first, same.tracks[2], Quality::kHigh, platform().base()));
  EXPECT_TRUE(saved_as_listed(folder / second, same.tracks[4], Quality::kHigh, platform().base()));
}

TEST_F(WorkflowTest, AStalledDownloadIsGivenUpOnThenContinuedAndTheNextTrackStillComes) {
  const Album& stall = album("/album/7002");
  list_album("faults", stall);
  const fs::path stalled_file = root_ / *stall.title / (stall.tracks[0].title + ".mp3");
  window_.download();
  EXPECT_EQ(status(0), kDone);
  EXPECT_TRUE(saved_as_listed(stalled_file, stall.tracks[0], Quality::kHigh, platform().base()));
  EXPECT_EQ(status(1), kDone);
}

// The retries album at full length: each row's status, the reason its tooltip
// gives, and the count of the run in 分组框2's caption.
TEST_F(WorkflowTest, EachRowSaysWhyAndTheCaptionCountsTheRun) {
  const Album& retries = album("/album/7005");
  list_album("faults", retries);
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载"_gbk);
  platform().set_stall_limit(std::chrono::seconds(5));
  window_.download();
  platform().set_stall_limit(std::chrono::minutes(5));
  const Track& cut_for_good = retries.tracks[3];
  const FetchResult cut{
      .outcome = FetchOutcome::kCutOff,
      .received =
          static_cast<std::int64_t>(sample::bytes_before_failure(cut_for_good, Quality::kHigh)),
      .announced =
          static_cast<std::int64_t>(sample::audio_bytes(cut_for_good, Quality::kHigh).size())};
  const auto saved_as = [&](int place, const Text& retried) {
    return saved_as_tooltip(retries.tracks[static_cast<std::size_t>(place - 1)], retried);
  };
  const struct {
    const char* status;
    Text tooltip;
  } rows[] = {
      {kDone, saved_as(1, "重试 2 次后成功"_gbk)},                    // fails twice, then whole
      {kDone, saved_as(2, "重试 1 次后成功"_gbk)},                    // cut, then continued
      {kDone, saved_as(3, "重试 1 次后成功"_gbk)},                    // stalls, then continued
      {kFailed, transfer_reason(cut) + "（重试 3 次后仍失败）"_gbk},  // cut for good
      {kFailed, "服务器返回 429（重试 3 次后仍失败）"_gbk},
      {kFailed, "服务器返回 503（重试 3 次后仍失败）"_gbk},
      {kFailed, "服务器返回 404"_gbk},
      {kDone, saved_as(8, "")},  // its document failed twice, its audio came at once
  };
  ASSERT_EQ(std::size(rows), retries.tracks.size());
  const auto table = window_.controls.table(Control::超级列表框2);
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    SCOPED_TRACE(retries.tracks[static_cast<std::size_t>(r)].id);
    EXPECT_EQ(status(r), rows[r].status);
    const auto tooltip = table.tooltips.find({r, 3});
    EXPECT_EQ(readable(tooltip == table.tooltips.end() ? Text() : tooltip->second),
              readable(rows[r].tooltip));
  }
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载(8/8，新增 4，失败 4)"_gbk);
  window_.open_album(0);  // the list is cleared, and so is the count
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载"_gbk);
}

TEST_F(WorkflowTest, RowsWithoutAudioSayWhyAndCountToo) {
  const Album& paid = album("/album/1003");
  const Album& faults = album("/album/7001");
  const auto saved_as = [](const Album& a, int place, const Text& retried = {}) {
    return saved_as_tooltip(a.tracks[static_cast<std::size_t>(place - 1)], retried);
  };
  const Text paid_track = "收费专辑，没有音频地址"_gbk;
  const struct {
    const char* keyword;
    const char* path;
    std::vector<Text> tooltips;
    Text caption;
  } albums[] = {
      {"paid",
       "/album/1003",
       {saved_as(paid, 1), paid_track, paid_track, paid_track, paid_track},
       "下载(5/5，新增 1)"_gbk},
      // whole, chunked, 404, cut then continued, redirect, document 404, a
      // document that is no JSON, an item without an id (its document 404), whole
      // but not MPEG audio (saved as it came, untagged)
      {"faults",
       "/album/7001",
       {saved_as(faults, 1), saved_as(faults, 2), "服务器返回 404"_gbk,
        saved_as(faults, 4, "重试 1 次后成功"_gbk), saved_as(faults, 5),
        "无法获取曲目信息：服务器返回 404"_gbk, "曲目信息无法读取"_gbk,
        "无法获取曲目信息：服务器返回 404"_gbk,
        saved_as(faults, 9, "不是 MPEG 音频，未写入标签"_gbk)},
       "下载(9/9，新增 5，失败 4)"_gbk},
  };
  for (const auto& a : albums) {
    SCOPED_TRACE(a.path);
    list_album(a.keyword, album(a.path));
    window_.download();
    const auto table = window_.controls.table(Control::超级列表框2);
    ASSERT_EQ(table.rows.size(), a.tooltips.size());
    for (int r = 0; r < static_cast<int>(a.tooltips.size()); ++r) {
      const auto tooltip = table.tooltips.find({r, 3});
      EXPECT_EQ(readable(tooltip == table.tooltips.end() ? Text() : tooltip->second),
                readable(a.tooltips[static_cast<std::size_t>(r)]))
          << r;
    }
    EXPECT_EQ(readable(window_.controls.text(Control::分组框2)), readable(a.caption));
  }
}

TEST_F(WorkflowTest, ARunWhoseRowsWereReplacedCountsNoMore) {
  list_album("abc", album("/album/5001"));  // two tracks
  platform().clear_requests();
  platform().hold(sample::Route::kAudio);
  std::jthread run([&] { window_.download(); });
  // Both documents and both audio files asked for.
  ASSERT_TRUE(platform().wait_for_requests(4, std::chrono::seconds(10)));
  window_.open_album(0);  // the same album listed anew: other rows, though of the same tracks
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载"_gbk);
  platform().release(sample::Route::kAudio);
  run.join();
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载"_gbk);
}

TEST_F(WorkflowTest, HostileAlbumTitlesStayInsideTheWorkingDirectory) {
  window_.search("hostile");
  const int albums = rows(Control::超级列表框1);
  ASSERT_EQ(albums, 14);
  for (int a = 0; a < albums; ++a) {
    window_.open_album(a);
    window_.download();
    for (int r = 0; r < rows(Control::超级列表框2); ++r) EXPECT_EQ(status(r), kDone) << a;
  }
  // Every album in its own folder right under the working directory, or in
  // the working directory itself; each file holds its own track's audio.
  const std::string track = utf8(u8"测试音轨.mp3"), euro = utf8(u8"€");
  const std::map<std::string, std::string> files = {
      // path created -> track id
      {"x/" + track, "6001001"},  // "../../x": no leading dot
      {"tmpx/" + track, "6002001"},
      // "..", "..." and no title: three tracks in the working directory, none
      // replacing another's file, which its tag names.
      {track, "6003001"},
      {utf8(u8"测试音轨 (2).mp3"), "6004001"},
      {utf8(u8"测试音轨 (3).mp3"), "6007001"},
      {utf8(u8"上级下级/") + track, "6005001"},
      {utf8(u8"专辑测试/") + track, "6006001"},
      // Trailing dots go (Windows drops them): "€/.." and "€/." are the
      // folder "€" too, whose files of other albums are never replaced.
      {euro + "/t.mp3", "6008001"},
      {euro + "sub/z.mp3", "6009001"},
      {euro + "/t (2).mp3", "6010001"},
      {euro + euro + "/m2.mp3", "6011001"},
      {euro + "/" + euro + "x.mp3", "6012001"},  // the album "€", a character of its own
      {euro + euro + "/t.mp3", "6013001"},
      {euro + "/t (3).mp3", "6014001"},
  };
  std::set<std::string> expected;
  for (const auto& [file, id] : files) {
    SCOPED_TRACE(file);
    expected.insert(file);
    if (fs::path(file).has_parent_path()) expected.insert(fs::path(file).parent_path().string());
    const Track* t = sample::catalogue().find_track(id);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(saved_as_listed(root_ / file, *t, Quality::kHigh, platform().base()));
  }
  EXPECT_EQ(track_paths_under(root_), expected);
  EXPECT_FALSE(fs::exists("/tmp/x/" + album("/album/6002").tracks[0].title + ".mp3"));
}

TEST_F(WorkflowTest, TitlesBecomeSafeDistinctFileNames) {
  const Album& titles = album("/album/1002");
  list_album("titles", titles);
  window_.controls.check(Control::单选框2);
  window_.download();
  const fs::path folder = root_ / *titles.title;
  std::multiset<std::string> contents;
  for (int r = 0; r < static_cast<int>(titles.tracks.size()); ++r) {
    EXPECT_EQ(status(r), kDone) << titles.tracks[static_cast<std::size_t>(r)].id;
    contents.insert(listed_line(titles.tracks[static_cast<std::size_t>(r)], Quality::kNormal,
                                platform().base()));
  }
  // One file per track, each with its own track's audio, none over 255 bytes of name.
  const std::set<std::string> files = track_files_under(folder);
  EXPECT_EQ(files.size(), titles.tracks.size());
  std::multiset<std::string> saved;
  for (const std::string& name : files) {
    EXPECT_LE(name.size(), 255u) << name;
    saved.insert(saved_line(folder / name, platform().base()));
  }
  EXPECT_EQ(saved, contents);
  EXPECT_TRUE(files.count(utf8(u8"答疑第1期.mp3")));
  EXPECT_TRUE(files.count(utf8(u8"答疑第1期 (2).mp3")));
  // A title made only of forbidden characters names its file after its id.
  EXPECT_TRUE(files.count(titles.tracks[5].id + ".mp3"));
}

TEST_F(WorkflowTest, ProgressRisesBehindTheDownloadingStatusAndGoesWhenTheFileIsInPlace) {
  const Album& big = album("/album/7003");  // a big track with its length announced, a small one
  list_album("faults", big);
  platform().set_audio_rate(2 * 1024 * 1024);  // the big track takes a couple of seconds
  window_.download();
  EXPECT_EQ(status(0), kDone);

  double last_share = -1;
  int shares = 0;
  for (const auto& drawn : window_.controls.progress_log()) {
    if (drawn.row != 0 || drawn.progress.kind == Progress::Kind::kNone) continue;
    EXPECT_EQ(drawn.list, Control::超级列表框2);
    EXPECT_EQ(drawn.progress.kind, Progress::Kind::kShare);
    EXPECT_EQ(drawn.text, "下载中"_gbk);
    EXPECT_GE(drawn.progress.value, last_share);
    EXPECT_LE(drawn.progress.value, 1.0);
    last_share = drawn.progress.value;
    ++shares;
  }
  EXPECT_GE(shares, 3);
  EXPECT_GT(last_share, 0.5);
  const auto table = window_.controls.table(Control::超级列表框2);
  for (const Progress& p : table.progress) EXPECT_EQ(p.kind, Progress::Kind::kNone);

  // Meanwhile its tooltip told how far it had come, of how much, how fast
  // and how long it had left.
  const std::string length = readable(size_text(
      static_cast<std::int64_t>(sample::audio_bytes(big.tracks[0], Quality::kHigh).size())));
  int told = 0;
  for (const auto& written : window_.controls.tooltip_log()) {
    if (written.row != 0 || written.column != kTrackStatusColumn) continue;
    const std::string text = readable(written.text);
    if (!text.starts_with(utf8(u8"下载中："))) continue;
    EXPECT_NE(text.find(" / " + length + utf8(u8"，")), std::string::npos) << text;
    EXPECT_NE(text.find(utf8(u8"/s，还需 ")), std::string::npos) << text;
    ++told;
  }
  EXPECT_GE(told, 3);
}

// 停止下载 gives the run up as closing the window does: the transfers under
// way are given up, their temporary files removed, and the rows that had not
// ended are left without a status; the window goes on.
TEST_F(WorkflowTest, AStoppedRunLeavesTheRowsUnderWayWithoutAStatus) {
  const Album& saga = album("/album/1001");
  list_album(utf8(u8"评书"), saga);
  platform().clear_requests();
  platform().hold(sample::Route::kAudio);
  std::jthread run([&] { window_.download(); });
  // Four audio transfers are under way.
  ASSERT_TRUE(platform().wait_for_requests(12, std::chrono::seconds(10)));
  ASSERT_TRUE(eventually([&] {
    int under_way = 0;
    for (int r = 0; r < rows(kTrackList); ++r) under_way += status(r) == "下载中"_gbk;
    return under_way == 4;
  }));
  window_.state.download_stop.request();
  run.join();
  for (int r = 0; r < rows(kTrackList); ++r) EXPECT_EQ(status(r), "") << r;
  EXPECT_EQ(track_paths_under(root_).size(), 1u);  // the album's folder, empty
  platform().release(sample::Route::kAudio);
}

// 下载此曲目: the row alone is fetched and saved.
TEST_F(WorkflowTest, ADownloadOfOneRowSavesThatTrackAlone) {
  const Album& songs = album("/album/5001");
  list_album("abc", songs);
  platform().clear_requests();
  window_.download({.row = 1});
  const Track& t = songs.tracks[1];
  EXPECT_EQ(platform().requests(),
            (std::vector<std::string>{"/tracks/" + t.id + ".json",
                                      sample::audio_path(t, Quality::kHigh)}));
  EXPECT_EQ(status(0), "");
  EXPECT_EQ(status(1), kDone);
  EXPECT_EQ(track_files_under(root_), std::set<std::string>{*songs.title + "/" + t.title + ".mp3"});
  EXPECT_EQ(window_.controls.text(Control::分组框2), "下载(1/1，新增 1)"_gbk);
}

// However many rows a page holds, a workflow calls the window once for it:
// a page with its caption, a listing with its selector entries, a track's
// last status with the end of its bar, each land in one step.
TEST_F(WorkflowTest, APageCostsTheWindowAFewRoundTripsWhateverItsRows) {
  ControlsProbe probe(window_.controls);
  const Workbench bench{probe, window_.state, window_.bench.site_base,
                        window_.bench.working_directory};
  const auto search = [&](const std::string& keyword) {
    return [&, keyword] { search_albums(bench, window_.query(gbk(keyword))); };
  };
  const struct {
    const char* name;
    std::function<void()> run;
    int round_trips;
    Control list;
    int rows;  // in list afterwards
  } steps[] = {
      // The keyword for the total; the first caption with the first page's
      // keyword; each page's rows and caption with the next page's keyword.
      {"1 album", search("abc"), 2 + 1, Control::超级列表框1, 1},
      {"45 albums on 3 pages", search(utf8(u8"故事")), 2 + 3, Control::超级列表框1, 45},
      {"2,000 albums on 100 pages", search("albums2000"), 2 + 100, Control::超级列表框1, 2000},
      {"an album of 2,000 tracks", search("tracks2000"), 2 + 1, Control::超级列表框1, 1},
      // The 20 entries with the 100 rows (the album's path was kept by the
      // handler).
      {"its first page", [&] { list_album_tracks(bench, window_.click_album(0)); }, 1,
       Control::超级列表框2, 100},
      {"its last page", [&] { list_album_tracks(bench, window_.choose_page(19)); }, 1,
       Control::超级列表框2, 100},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const int before = probe.round_trips();
    step.run();
    EXPECT_EQ(probe.round_trips() - before, step.round_trips);
    EXPECT_EQ(rows(step.list), step.rows);
  }
  EXPECT_EQ(pages().size(), 21u);

  // A download: the rows, with the count's start; for each track the
  // quality; then a paid track's end (its status, reason and the count), or a
  // free track's first status, each bar drawn and its end, one step each.
  list_album("paid", album("/album/1003"));  // one free track, four paid
  const std::size_t drawn_before = window_.controls.progress_log().size();
  const int before = probe.round_trips();
  download_tracks(bench);
  const auto drawn = window_.controls.progress_log();
  const auto bars = std::count_if(drawn.begin() + static_cast<std::ptrdiff_t>(drawn_before),
                                  drawn.end(), [](const MemoryControls::ProgressDrawn& d) {
                                    return d.progress.kind != Progress::Kind::kNone;
                                  });
  EXPECT_GE(bars, 1);
  EXPECT_EQ(probe.round_trips() - before, 1 + 4 * (1 + 1) + (1 + 1 + bars + 1));
  EXPECT_EQ(status(0), kDone);
}

TEST_F(WorkflowTest, ASecondSearchSupersedesTheOneRunning) {
  platform().set_delay(sample::Route::kSearch, std::chrono::milliseconds(150));
  std::jthread first([&, job = window_.query(gbk(utf8(u8"故事")))] {  // 45 albums, three pages
    search_albums(window_.bench, job);
  });
  // Its loop has begun once page 1 is asked for the second time.
  EXPECT_TRUE(platform().wait_for_requests(2, std::chrono::seconds(10)));
  window_.search("abc");
  first.join();
  EXPECT_EQ(caption(), "查询(1/1)"_gbk);
  ASSERT_EQ(rows(Control::超级列表框1), 1);
  EXPECT_EQ(cell(kAlbumList, 0, kAlbumPathColumn), "/album/5001");
}

TEST_F(WorkflowTest, EditingTheKeywordDuringASearchChangesThePagesToCome) {
  platform().set_delay(sample::Route::kSearch, std::chrono::milliseconds(150));
  const std::string stories = utf8(u8"故事");  // 45 albums, three pages
  std::jthread search(
      [&, job = window_.query(gbk(stories))] { search_albums(window_.bench, job); });
  // Page 1 is asked for the second time: the loop has begun.
  EXPECT_TRUE(platform().wait_for_requests(2, std::chrono::seconds(10)));
  window_.controls.set_text(Control::编辑框1, "");  // every album: six full pages
  search.join();
  // The total and the page count stay those of the first keyword.
  EXPECT_EQ(platform().requests(),
            (std::vector<std::string>{search_target(stories, 1), search_target(stories, 1),
                                      search_target("", 2), search_target("", 3)}));
  EXPECT_EQ(rows(Control::超级列表框1), 60);
  EXPECT_EQ(caption(), "查询(60/45)"_gbk);
}

TEST_F(WorkflowTest, ASupersededListingWritesNothing) {
  window_.search(gbk(utf8(u8"三国")));  // /album/1001 (250 tracks), /album/1002, /album/1003
  const Album& saga = album("/album/1001");
  const Album& other = album("/album/1002");
  ASSERT_EQ(cell(kAlbumList, 0, kAlbumPathColumn), saga.path);
  ASSERT_EQ(cell(kAlbumList, 1, kAlbumPathColumn), other.path);
  struct Row {
    const char* name;
    std::function<Job()> first, second;  // the handlers of the two events
    std::vector<std::pair<Text, int>> pages;
    std::vector<const Track*> tracks;
    int page;
  } rows[] = {
      {"an album click, then another album's",
       [&] { return window_.click_album(0); },
       [&] { return window_.click_album(1); },
       {{"第1页"_gbk, 1}},
       sample::Catalogue::album_page(other, 1),
       1},
      {"a page choice, then another",
       [&] { return window_.choose_page(1); },
       [&] { return window_.choose_page(2); },
       {{"第1页"_gbk, 1}, {"第2页"_gbk, 2}, {"第3页"_gbk, 3}, {"全部"_gbk, 0}},
       sample::Catalogue::album_page(saga, 3),
       3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    window_.open_album(0);  // 组合框1 now holds the album's three pages
    // The first listing's page is held back until the second has asked for its own.
    platform().clear_requests();
    platform().hold(sample::Route::kAlbum);
    std::jthread first([&, job = r.first()] { list_album_tracks(window_.bench, job); });
    EXPECT_TRUE(platform().wait_for_requests(1, std::chrono::seconds(10)));
    std::jthread second([&, job = r.second()] { list_album_tracks(window_.bench, job); });
    EXPECT_TRUE(platform().wait_for_requests(2, std::chrono::seconds(10)));
    platform().release(sample::Route::kAlbum);
    first.join();
    second.join();
    EXPECT_EQ(pages(), r.pages);
    expect_tracks(r.tracks, r.page);
  }
}

}  // namespace
}  // namespace orvendel::testing

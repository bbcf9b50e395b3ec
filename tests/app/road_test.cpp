// The workflows end to end through the real window on the offscreen
// platform, its real handlers and workers, against the sample platform on
// 127.0.0.1: what only the window shows (typed keywords, clicks on rows and
// on the empty area, the selector's entries, progress drawn in the list).
// The workflows' logic is tested without Qt in tests/catalogue.
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/progress_delegate.h"
#include "catalogue/download_reasons.h"
#include "catalogue/retry_policy.h"
#include "sample_platform/catalogue.h"
#include "sample_platform/sample_platform.h"
#include "support/saved_audio.h"
#include "support/scoped_settings.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/test_text.h"
#include "support/track_files.h"
#include "tests/app/url_catcher.h"
#include "tests/app/window_test_support.h"
#include "tests/cli/cli_process.h"
#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel::testing {
namespace {

namespace fs = std::filesystem;
using sample::Album;
using sample::Quality;
using sample::Track;
using testing::read_file;

const Album& album(const std::string& path) {
  const Album* found = sample::catalogue().find_album(path);
  EXPECT_NE(found, nullptr) << path;
  return *found;
}

// A shown window with the real workflows, working in a fresh temporary
// directory, against one sample platform for the suite; it waits for every
// worker before it goes.
class RoadTest : public ::testing::Test {
 protected:
  RoadTest() : window_(gbk(platform().base()), gbk(root_.string()), counted_workers()) {}

  static void SetUpTestSuite() {
    platform_ = std::make_unique<sample::SamplePlatform>();
    retry_second_.emplace(std::chrono::milliseconds(1));  // retries wait a millisecond a second
  }
  static void TearDownTestSuite() {
    retry_second_.reset();
    platform_.reset();
  }

  void SetUp() override {
    platform().clear_requests();
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  void TearDown() override {
    platform().set_delay(sample::Route::kSearch, std::chrono::milliseconds(0));
    platform().set_audio_rate(0);
    EXPECT_TRUE(wait_until([&] { return running_ == 0; }, 60000)) << "a worker never returned";
  }

  static sample::SamplePlatform& platform() { return *platform_; }
  static Text gbk(const std::string& utf8_text) { return utf8_to_gbk(utf8_text); }
  Controls& controls() { return window_.controls(); }

  // --- What the user does. ---
  // keyword is UTF-8, as the catalogue writes it.
  void search(const std::string& keyword) {
    auto* edit = find<QLineEdit>(window_, "编辑框1"_gbk);
    edit->clear();
    type(edit, gbk(keyword));
    click(window_, "按钮1"_gbk);
  }
  // Waits until every worker started so far has returned.
  bool idle(int timeout_ms = 30000) {
    return wait_until([&] { return running_ == 0; }, timeout_ms);
  }

  // --- What the user sees. ---
  Text cell(Control list, int row, int column) {
    return controls().table_get_cell(list, row, column);
  }
  int rows(Control list) { return controls().table_row_count(list); }
  std::vector<std::pair<Text, int>> pages() {
    auto* combo = find<QComboBox>(window_, "组合框1"_gbk);
    std::vector<std::pair<Text, int>> entries;
    for (int i = 0; i < combo->count(); ++i)
      entries.emplace_back(to_text(combo->itemText(i)), combo->itemData(i).toInt());
    return entries;
  }

  static inline std::unique_ptr<sample::SamplePlatform> platform_;
  static inline std::optional<RetrySecond> retry_second_;
  const TemporaryFolder temporary_{"orvendel-road"};
  const fs::path& root_ = temporary_.path();

 private:
  Workers counted_workers() {
    Workers workers;
    workers.start = [this](std::function<void()> routine) {
      ++running_;
      const bool started = start_worker([this, routine = std::move(routine)] {
        routine();
        --running_;
      });
      if (!started) --running_;
      return started;
    };
    return workers;
  }

  std::atomic<int> running_{0};

 protected:
  MainWindow window_;
};

TEST_F(RoadTest, SearchOpenAChosenPageAndDownloadItAtNormalQuality) {
  const Album& saga = album("/album/1001");  // 250 tracks
  search(utf8(u8"评书"));                    // typed as an input method delivers it
  ASSERT_TRUE(idle());
  EXPECT_EQ(caption(window_), "查询(1/1)"_gbk);
  ASSERT_EQ(rows(Control::超级列表框1), 1);
  EXPECT_EQ(cell(kAlbumList, 0, kAlbumPathColumn), saga.path);
  EXPECT_EQ(readable(cell(kAlbumList, 0, kAlbumNameColumn)), saga.name);

  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  EXPECT_EQ(pages(), (std::vector<std::pair<Text, int>>{
                         {"第1页"_gbk, 1}, {"第2页"_gbk, 2}, {"第3页"_gbk, 3}, {"全部"_gbk, 0}}));
  EXPECT_EQ(rows(Control::超级列表框2), 100);

  platform().clear_requests();
  choose_page(window_, 2);
  ASSERT_TRUE(idle());
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/album/1001?page=3"});
  EXPECT_EQ(pages().size(), 4u);  // the selector keeps its entries
  const std::vector<const Track*> listed = sample::Catalogue::album_page(saga, 3);
  ASSERT_EQ(rows(Control::超级列表框2), static_cast<int>(listed.size()));

  QTest::mouseClick(find<QRadioButton>(window_, "单选框2"_gbk), Qt::LeftButton);
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle());
  const fs::path folder = root_ / *saga.title;
  for (int r = 0; r < static_cast<int>(listed.size()); ++r) {
    const Track& t = *listed[static_cast<std::size_t>(r)];
    SCOPED_TRACE(t.id);
    EXPECT_EQ(cell(kTrackList, r, kTrackIdColumn), t.id);
    EXPECT_EQ(cell(kTrackList, r, kTrackStatusColumn), "已完成"_gbk);
    // Tagged with its place in the album, page 3's first being 201.
    EXPECT_TRUE(
        saved_as_listed(folder / (t.title + ".mp3"), t, Quality::kNormal, platform().base()));
  }
}

// Titles beyond GBK, escaped by the page, and differing only in case: the
// lists show them as the site means them (read back from the widgets
// themselves), and a download saves each under its own name.
TEST_F(RoadTest, TheListsShowEveryCharacterAndTheDownloadKeepsIt) {
  const Album& faithful = album("/album/9001");
  search("faithful");
  ASSERT_TRUE(idle());
  auto* albums = find<QTableWidget>(window_, "超级列表框1"_gbk);
  ASSERT_EQ(albums->rowCount(), 1);
  EXPECT_EQ(albums->item(0, kAlbumNameColumn)->text(), QString::fromStdString(faithful.name));
  EXPECT_EQ(albums->item(0, kAlbumDescriptionColumn)->text(),
            QString::fromStdString(faithful.description));

  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  auto* tracks = find<QTableWidget>(window_, "超级列表框2"_gbk);
  ASSERT_EQ(tracks->rowCount(), static_cast<int>(faithful.tracks.size()));
  for (int r = 0; r < tracks->rowCount(); ++r)
    EXPECT_EQ(tracks->item(r, kTrackNameColumn)->text(),
              QString::fromStdString(faithful.tracks[static_cast<std::size_t>(r)].title));

  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle());
  EXPECT_EQ(track_files_under(root_ / *faithful.title),
            (std::set<std::string>{"耳机\xF0\x9F\x8E\xA7试听.mp3", "한국어 제1화.mp3",
                                   "\xF0\xA0\xAE\xB7野家的故事.mp3", "Ünïcödé.mp3",
                                   "周瑜 & 小乔.mp3", "Intro.mp3", "intro (2).mp3"}));
  for (int r = 0; r < tracks->rowCount(); ++r)
    EXPECT_EQ(cell(kTrackList, r, kTrackStatusColumn), "已完成"_gbk);
}

TEST_F(RoadTest, ClickOnTheEmptyAreaListsNothing) {
  search("abc");
  ASSERT_TRUE(idle());
  platform().clear_requests();
  click_empty_area(window_, "超级列表框1"_gbk);
  ASSERT_TRUE(idle());
  // No album path: the URL is the site base + "?page=1", whose path is "/".
  EXPECT_EQ(platform().requests(), std::vector<std::string>{"/"});
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(rows(Control::超级列表框2), 0);
}

TEST_F(RoadTest, ProgressIsDrawnBehindTheDownloadingStatus) {
  search("faults");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 2);  // /album/7003: a big track, then a small one
  ASSERT_TRUE(idle());
  ASSERT_EQ(cell(kTrackList, 0, kTrackIdColumn), album("/album/7003").tracks[0].id);
  auto* view = find<ReportView>(window_, "超级列表框2"_gbk);
  struct Seen {
    int row, kind;
    double value;
    Text text;
  };
  std::vector<Seen> seen;
  QObject::connect(view->model(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& top_left, const QModelIndex&) {
                     if (top_left.column() != 3) return;
                     seen.push_back({top_left.row(), top_left.data(kProgressKindRole).toInt(),
                                     top_left.data(kProgressValueRole).toDouble(),
                                     to_text(top_left.data().toString())});
                   });
  platform().set_audio_rate(2 * 1024 * 1024);  // the big track takes a couple of seconds
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle(60000));
  EXPECT_EQ(cell(kTrackList, 0, kTrackStatusColumn), "已完成"_gbk);

  double last_share = -1;
  int shares = 0;
  for (const Seen& s : seen) {
    if (s.row != 0 || s.kind == static_cast<int>(Progress::Kind::kNone)) continue;
    EXPECT_EQ(s.kind, static_cast<int>(Progress::Kind::kShare));  // its length is announced
    EXPECT_EQ(s.text, "下载中"_gbk);
    EXPECT_GE(s.value, last_share);
    EXPECT_LE(s.value, 1.0);
    last_share = s.value;
    ++shares;
  }
  EXPECT_GE(shares, 3);
  EXPECT_GT(last_share, 0.5);
  EXPECT_EQ(view->model()->index(0, 3).data(kProgressKindRole).toInt(),
            static_cast<int>(Progress::Kind::kNone));  // gone once the file is in place
}

TEST_F(RoadTest, EachRowSaysWhyInItsTooltipAndTheCaptionCountsTheRun) {
  search("faults");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk,
            3);  // /album/7004: one title, 404, cut for good, whole, 404, whole
  ASSERT_TRUE(idle());
  const Album& same = album("/album/7004");
  ASSERT_EQ(cell(kTrackList, 0, kTrackIdColumn), same.tracks[0].id);
  auto* group = find<QGroupBox>(window_, "分组框2"_gbk);
  EXPECT_EQ(to_text(group->title()), "下载"_gbk);
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle(60000));

  const sample::Track& cut = same.tracks[1];
  const FetchResult cut_off{
      .outcome = FetchOutcome::kCutOff,
      .received = static_cast<std::int64_t>(sample::bytes_before_failure(cut, Quality::kHigh)),
      .announced = static_cast<std::int64_t>(sample::audio_bytes(cut, Quality::kHigh).size())};
  const Text title = gbk(same.tracks[0].title);
  const struct {
    Text status, tooltip;
  } rows[] = {
      {"下载失败"_gbk, "服务器返回 404"_gbk},
      {"下载失败"_gbk, transfer_reason(cut_off) + "（重试 3 次后仍失败）"_gbk},
      {"已完成"_gbk, "已保存为："_gbk + title + ".mp3"},
      {"下载失败"_gbk, "服务器返回 404"_gbk},
      {"已完成"_gbk, "已保存为："_gbk + title + " (2).mp3"},
  };
  auto* view = find<ReportView>(window_, "超级列表框2"_gbk);
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(kTrackList, r, kTrackStatusColumn), rows[r].status);
    EXPECT_EQ(readable(to_text(view->item(r, 3)->toolTip())), readable(rows[r].tooltip));
  }
  EXPECT_EQ(to_text(group->title()), "下载(5/5，新增 2，失败 3)"_gbk);
  click_row(window_, "超级列表框1"_gbk, 0);  // another album: the list and the count go
  ASSERT_TRUE(idle());
  EXPECT_EQ(to_text(group->title()), "下载"_gbk);
}

TEST_F(RoadTest, ASecondSearchSupersedesTheOneRunning) {
  platform().set_delay(sample::Route::kSearch, std::chrono::milliseconds(150));
  search(utf8(u8"故事"));  // 45 albums over three pages
  // Its loop has begun once page 1 is asked for the second time.
  ASSERT_TRUE(wait_until([] { return platform().requests().size() >= 2; }));
  search("abc");
  ASSERT_TRUE(idle());
  EXPECT_EQ(caption(window_), "查询(1/1)"_gbk);
  ASSERT_EQ(rows(Control::超级列表框1), 1);
  EXPECT_EQ(cell(kAlbumList, 0, kAlbumPathColumn), "/album/5001");
}

// The track list's context menu at row, its actions by text; run is called
// while the menu is open, and closes it.
void with_track_menu(MainWindow& window, int row,
                     const std::function<void(const std::map<Text, QAction*>&)>& run) {
  auto* view = find<ReportView>(window, "超级列表框2"_gbk);
  const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    std::map<Text, QAction*> actions;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) actions[to_text(action->text())] = action;
    ran = true;
    run(actions);
    menu->close();
  });
  emit view->customContextMenuRequested(at);
  EXPECT_TRUE(ran);
}

// What the download wrote opens from the track list: a double-click on a
// saved row plays its file, the context menu plays it and opens its folder.
TEST_F(RoadTest, WhatWasSavedOpensFromTheTrackList) {
  UrlCatcher opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");
  const Album& songs = album("/album/5001");
  search("abc");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  with_track_menu(window_, 0, [](const std::map<Text, QAction*>& actions) {
    EXPECT_FALSE(actions.at("播放"_gbk)->isEnabled());  // nothing saved yet
    EXPECT_FALSE(actions.at("打开所在文件夹"_gbk)->isEnabled());
  });
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle());
  const fs::path folder = root_ / *songs.title;
  const fs::path file = folder / (songs.tracks[1].title + ".mp3");

  auto* view = find<ReportView>(window_, "超级列表框2"_gbk);
  const QPoint row_one = view->visualRect(view->model()->index(1, 1)).center();
  // Saved now (已完成), then found on disk by a second run (已下载过): alike.
  for (const Text status : {"已完成"_gbk, "已下载过"_gbk}) {
    SCOPED_TRACE(readable(status));
    if (status == "已下载过"_gbk) {
      click(window_, "按钮2"_gbk);
      ASSERT_TRUE(idle());
    }
    ASSERT_EQ(cell(kTrackList, 1, kTrackStatusColumn), status);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      row_one);  // a double-click's first press
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row_one);
    with_track_menu(window_, 1, [](const std::map<Text, QAction*>& actions) {
      actions.at("播放"_gbk)->trigger();
      actions.at("打开所在文件夹"_gbk)->trigger();
    });
  }
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(opened.paths(),
            (std::vector<std::string>{file.string(), file.string(), folder.string(), file.string(),
                                      file.string(), folder.string()}));
}

// From the menu: 下载此曲目 saves that row alone; 停止下载 gives a run up
// and the window goes on; 下载 pressed during a run says why nothing starts.
TEST_F(RoadTest, TheMenuDownloadsOneTrackAndStopsARun) {
  const Album& songs = album("/album/5001");
  search("abc");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  with_track_menu(window_, 1, [](const std::map<Text, QAction*>& actions) {
    EXPECT_FALSE(actions.at("停止下载"_gbk)->isEnabled());  // no run under way
    actions.at("下载此曲目"_gbk)->trigger();
  });
  ASSERT_TRUE(idle());
  EXPECT_EQ(cell(kTrackList, 0, kTrackStatusColumn), "");
  EXPECT_EQ(cell(kTrackList, 1, kTrackStatusColumn), "已完成"_gbk);
  EXPECT_EQ(track_files_under(root_),
            std::set<std::string>{*songs.title + "/" + songs.tracks[1].title + ".mp3"});

  platform().hold(sample::Route::kAudio);
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(wait_until([&] { return cell(kTrackList, 0, kTrackStatusColumn) == "下载中"_gbk; }));
  click(window_, "按钮2"_gbk);  // while the run goes on
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(to_text(QToolTip::text()), "正在下载：本次下载结束后才能再下载"_gbk);
  with_track_menu(window_, 0, [](const std::map<Text, QAction*>& actions) {
    EXPECT_FALSE(actions.at("下载此曲目"_gbk)->isEnabled());
    actions.at("停止下载"_gbk)->trigger();
  });
  ASSERT_TRUE(idle());
  platform().release(sample::Route::kAudio);
  EXPECT_EQ(cell(kTrackList, 0, kTrackStatusColumn), "");
  EXPECT_EQ(track_files_under(root_).size(), 1u);  // no temporary file is left
  EXPECT_TRUE(window_.isVisible());
}

// 全部 over three pages, then 下载: every track saved with its place in the
// album in its tag; 下载 again fetches no audio, every row reading 已完成
// with the file it already is.
TEST_F(RoadTest, EveryPageOfAnAlbumThenTwoDownloads) {
  const Album& saga = album("/album/1001");  // 250 tracks on three pages
  search(utf8(u8"评书"));
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  EXPECT_EQ(to_text(find<QComboBox>(window_, "组合框1"_gbk)->currentText()), "第1页"_gbk);
  choose_page(window_, 3);  // 全部
  ASSERT_TRUE(idle());
  ASSERT_EQ(rows(kTrackList), 250);
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle(60000));
  EXPECT_EQ(to_text(find<QGroupBox>(window_, "分组框2"_gbk)->title()),
            "下载(250/250，新增 250)"_gbk);
  const fs::path folder = root_ / *saga.title;
  for (int r = 0; r < 250; ++r) {
    const Track& t = saga.tracks[static_cast<std::size_t>(r)];
    ASSERT_EQ(cell(kTrackList, r, kTrackStatusColumn), "已完成"_gbk) << t.id;
    EXPECT_TRUE(saved_as_listed(folder / (t.title + ".mp3"), t, Quality::kHigh, platform().base()));
  }

  platform().clear_requests();
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle(60000));
  for (const std::string& request : platform().requests())
    EXPECT_FALSE(request.starts_with("/audio/")) << request;
  // What this run fetched is told apart from what it found.
  EXPECT_EQ(to_text(find<QGroupBox>(window_, "分组框2"_gbk)->title()), "下载(250/250，新增 0)"_gbk);
  auto* view = find<ReportView>(window_, "超级列表框2"_gbk);
  for (int r = 0; r < 250; ++r) {
    const Track& t = saga.tracks[static_cast<std::size_t>(r)];
    ASSERT_EQ(cell(kTrackList, r, kTrackStatusColumn), "已下载过"_gbk) << t.id;
    EXPECT_EQ(readable(to_text(view->item(r, kTrackStatusColumn)->toolTip())),
              utf8(u8"已下载过：") + t.title + ".mp3");
  }
}

// 下载 while orvendel-cli downloads the same album into the same folder:
// the window's rows say it waits, and once the command line is done the
// window finds its files whole and fetches nothing: each audio file is
// served once.
TEST_F(RoadTest, DownloadWhileTheCommandLineHoldsTheFolderWaitsThenFindsItsFiles) {
  const Album& songs = album("/album/5001");  // two tracks
  search("abc");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  ASSERT_EQ(rows(kTrackList), 2);
  const auto audio_requests = [&] {
    int n = 0;
    for (const std::string& r : platform().requests()) n += r.starts_with("/audio/");
    return n;
  };
  platform().clear_requests();
  platform().hold(sample::Route::kAudio);
  cli::testing::Ran ran;
  std::thread command_line([&] {
    ran = cli::testing::run_cli({"--site-base", platform().base(), "download", "/album/5001"},
                                {.directory = root_});
  });
  EXPECT_TRUE(wait_until([&] { return audio_requests() == 2; }, 30000));
  click(window_, "按钮2"_gbk);
  auto* view = find<ReportView>(window_, "超级列表框2"_gbk);
  const std::string waiting = utf8(u8"等待另一个下载结束：") + *songs.title;
  EXPECT_TRUE(wait_until(
      [&] {
        const QTableWidgetItem* item = view->item(0, kTrackStatusColumn);
        return item != nullptr && readable(to_text(item->toolTip())) == waiting;
      },
      30000));
  platform().release(sample::Route::kAudio);
  command_line.join();
  ASSERT_TRUE(idle());
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(audio_requests(), 2);
  EXPECT_EQ(to_text(find<QGroupBox>(window_, "分组框2"_gbk)->title()), "下载(2/2，新增 0)"_gbk);
  for (int r = 0; r < 2; ++r) {
    const Track& t = songs.tracks[static_cast<std::size_t>(r)];
    EXPECT_EQ(cell(kTrackList, r, kTrackStatusColumn), "已下载过"_gbk) << t.id;
    EXPECT_TRUE(saved_as_listed(root_ / *songs.title / (t.title + ".mp3"), t, Quality::kHigh,
                                platform().base()));
  }
}

// A new album click while 全部 lists supersedes it at once: the track list
// shows the other album's rows only, and 下载 takes input again.
TEST_F(RoadTest, AClickSupersedesEveryPageMidway) {
  search(utf8(u8"三国"));  // /album/1001 (250 tracks), /album/1002, /album/1003
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  platform().clear_requests();
  platform().hold(sample::Route::kAlbum);
  choose_page(window_, 3);  // 全部: its first page is held
  ASSERT_TRUE(wait_until([] { return !platform().requests().empty(); }));
  EXPECT_FALSE(find<QPushButton>(window_, "按钮2"_gbk)->isEnabled());
  click_row(window_, "超级列表框1"_gbk, 1);
  platform().release(sample::Route::kAlbum);
  ASSERT_TRUE(idle());
  const std::vector<const Track*> other = sample::Catalogue::album_page(album("/album/1002"), 1);
  ASSERT_EQ(rows(kTrackList), static_cast<int>(other.size()));
  for (int r = 0; r < rows(kTrackList); ++r)
    EXPECT_EQ(cell(kTrackList, r, kTrackIdColumn), other[static_cast<std::size_t>(r)]->id);
  EXPECT_TRUE(find<QPushButton>(window_, "按钮2"_gbk)->isEnabled());
}

// 文件名加序号 from the track list's menu: the next run names its files by
// their place in the album.
TEST_F(RoadTest, NumberedNamesFromTheMenu) {
  const Album& songs = album("/album/5001");  // two tracks
  search("abc");
  ASSERT_TRUE(idle());
  click_row(window_, "超级列表框1"_gbk, 0);
  ASSERT_TRUE(idle());
  with_track_menu(window_, 0, [](const std::map<Text, QAction*>& actions) {
    QAction* numbered = actions.at("文件名加序号"_gbk);
    EXPECT_TRUE(numbered->isCheckable());
    EXPECT_FALSE(numbered->isChecked());  // unchecked at every start
    numbered->trigger();
  });
  click(window_, "按钮2"_gbk);
  ASSERT_TRUE(idle());
  std::set<std::string> want;
  for (std::size_t i = 0; i < songs.tracks.size(); ++i)
    want.insert(*songs.title + "/00" + std::to_string(i + 1) + " " + songs.tracks[i].title +
                ".mp3");
  EXPECT_EQ(track_files_under(root_), want);
}

// A search or a listing that could not be read says so in the window.
TEST_F(RoadTest, FailuresReadAsFailures) {
  std::string gone;
  {
    const sample::SamplePlatform closed;
    gone = closed.base();
  }
  MainWindow away(gbk(gone), gbk(root_.string()));
  away.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&away));
  find<QLineEdit>(away, "编辑框1"_gbk)->setText("abc");
  click(away, "按钮1"_gbk);
  auto* search_box = find<QGroupBox>(away, "分组框1"_gbk);
  ASSERT_TRUE(wait_until([&] { return to_text(search_box->title()) == "查询(失败)"_gbk; }));
  EXPECT_EQ(to_text(search_box->toolTip()), "无法连接服务器"_gbk);
  away.controls().table_append_row(kAlbumList);
  click_row(away, "超级列表框1"_gbk, 0);
  auto* download_box = find<QGroupBox>(away, "分组框2"_gbk);
  ASSERT_TRUE(
      wait_until([&] { return to_text(download_box->title()) == "下载(无法读取专辑)"_gbk; }));
  EXPECT_EQ(to_text(download_box->toolTip()), "无法连接服务器"_gbk);
}

}  // namespace
}  // namespace orvendel::testing

// The four handlers, driven by real clicks and choices: what each clears,
// the state it sets, the worker it starts, and what starts nothing.
#include <QAbstractItemView>
#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>
#include <string>

#include "tests/app/window_test_support.h"
#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel::testing {
namespace {

using Kind = RecordingWorkers::Kind;

// A window whose lists, selector and caption hold something, with the shared
// state set to values no handler writes.
class Filled : public Session {
 public:
  // Three albums with paths "/album/0" to "/album/2", two track rows, and page entries whose data
  // are 5 and 7. Both captions carry counts. current_page 3 matches neither entry's data, so any
  // handler that writes it shows.
  Filled() {
    for (int i = 0; i < 3; ++i) {
      const int row = controls().table_append_row(Control::超级列表框1);
      controls().table_set_cell(kAlbumList, row, kAlbumPathColumn, "/album/" + std::to_string(i));
      controls().table_set_cell(kAlbumList, row, kAlbumNameColumn, "专辑"_gbk + std::to_string(i));
    }
    for (int i = 0; i < 2; ++i) controls().table_append_row(Control::超级列表框2);
    controls().selector_add(Control::组合框1, "第1页"_gbk, 5);
    controls().selector_add(Control::组合框1, "第2页"_gbk, 7);
    controls().set_caption(Control::分组框1, "查询(0/3)"_gbk);
    controls().set_caption(Control::分组框2, "下载(1/2)"_gbk);
    window.state().current_page = 3;
    window.state().first_load = true;
  }

  void click(const Text& button) { testing::click(window, button); }
  void click_album_row(int row) { click_row(window, "超级列表框1"_gbk, row); }
  void click_album_empty_area() { click_empty_area(window, "超级列表框1"_gbk); }
  void choose_page(int entry) { testing::choose_page(window, entry); }
  static void type(QWidget* widget, const Text& text) { testing::type(widget, text); }
  // The widget gets the focus before the keys, as a user's keys would reach it.
  void keys(const Text& name, std::initializer_list<Qt::Key> keys) {
    QWidget* widget = control<QWidget>(name);
    widget->setFocus();
    for (Qt::Key key : keys) QTest::keyClick(widget, key);
  }

  int albums() { return controls().table_row_count(Control::超级列表框1); }
  int tracks() { return controls().table_row_count(Control::超级列表框2); }
  int pages() { return control<QComboBox>("组合框1"_gbk)->count(); }
  Text caption() { return testing::caption(window); }
  Text download_caption() { return to_text(control<QGroupBox>("分组框2"_gbk)->title()); }
};

// Each row is one event on a fresh Filled, with what it leaves in the three lists, the worker it
// starts, and the shared state that worker sees.
TEST(HandlerTest, EachEventClearsSetsAndStartsItsOwn) {
  struct Row {
    const char* event;
    std::function<void(Filled&)> act;
    int albums, tracks, pages;  // what is left in the controls
    Kind started;
    bool first_load;
    int current_page;
    int selected_album;     // after the event
    Text download_caption;  // a list cleared has no download counted
  };
  // 按钮1 clears only the albums, and the download caption keeps its count. An album click clears
  // tracks and pages and sets current_page 1. The empty area clears the selection (-1) yet still
  // lists. A page choice keeps the two pages and sets 7, entry 1's data, with first_load false.
  // 按钮2 clears nothing.
  const Row rows[] = {
      {"按钮1 clicked"_gbk, [](Filled& w) { w.click("按钮1"_gbk); }, 0, 2, 2, Kind::kSearch, true,
       3, -1, "下载(1/2)"_gbk},
      {"album row clicked", [](Filled& w) { w.click_album_row(1); }, 3, 0, 0, Kind::kListing, true,
       1, 1, "下载"_gbk},
      {"empty album area clicked with a row selected",
       [](Filled& w) {
         w.list("超级列表框1"_gbk)->selectRow(2);
         w.click_album_empty_area();
       },
       3, 0, 0, Kind::kListing, true, 1, -1, "下载"_gbk},
      {"page chosen", [](Filled& w) { w.choose_page(1); }, 3, 0, 2, Kind::kListing, false, 7, -1,
       "下载"_gbk},
      {"按钮2 clicked"_gbk, [](Filled& w) { w.click("按钮2"_gbk); }, 3, 2, 2, Kind::kDownload, true,
       3, -1, "下载(1/2)"_gbk},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.event));
    Filled w;
    row.act(w);
    EXPECT_EQ(w.albums(), row.albums);
    EXPECT_EQ(w.tracks(), row.tracks);
    EXPECT_EQ(w.pages(), row.pages);
    // No handler touches the 查询 caption's count.
    EXPECT_EQ(w.caption(), "查询(0/3)"_gbk);
    EXPECT_EQ(w.download_caption(), row.download_caption);
    EXPECT_EQ(w.controls().table_selected_row(Control::超级列表框1), row.selected_album);
    EXPECT_EQ(w.window.state().first_load.load(), row.first_load);
    EXPECT_EQ(w.window.state().current_page.load(), row.current_page);
    // starts counts start attempts; exactly one per event.
    EXPECT_EQ(w.recorder.starts, 1);
    ASSERT_TRUE(w.recorder.wait_for_started(1));
    const auto started = w.recorder.started().front();
    EXPECT_EQ(started.kind, row.started);
    // Nothing came after the event, so its job is still the current one.
    EXPECT_TRUE(started.job.current());
    // The worker finds the state the handler set.
    EXPECT_EQ(started.first_load, row.first_load);
    EXPECT_EQ(started.current_page, row.current_page);
  }
}

TEST(HandlerTest, ClickingTheSelectedAlbumAgainFiresAgainAndSupersedes) {
  Filled w;
  // QTest stamps each click a double-click interval after the one before:
  // two clicks, not a double-click. The first listing is under way before
  // the second click, so the workers record in the order of the clicks.
  w.click_album_row(2);
  ASSERT_TRUE(w.recorder.wait_for_started(1));
  w.click_album_row(2);
  EXPECT_EQ(w.controls().table_selected_row(Control::超级列表框1), 2);
  ASSERT_TRUE(w.recorder.wait_for_started(2));
  const auto started = w.recorder.started();
  EXPECT_EQ(started[0].kind, Kind::kListing);
  EXPECT_EQ(started[1].kind, Kind::kListing);
  // The second click on the same, already selected row still fires and makes the first job stale.
  EXPECT_FALSE(started[0].job.current());
  EXPECT_TRUE(started[1].job.current());
}

// A click followed by a double-click at the same spot adds no second start.
TEST(HandlerTest, ADoubleClickIsOneClick) {
  Filled w;
  ReportView* view = w.list("超级列表框1"_gbk);
  const QPoint at = view->visualRect(view->model()->index(0, 1)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(w.recorder.starts, 1);
}

// Each row pairs two events that start the same kind of worker: search, then listing, then
// listing. The second must make the first job stale.
TEST(HandlerTest, ANewJobSupersedesTheRunningOneOfItsKind) {
  struct Row {
    const char* events;
    std::function<void(Filled&)> first, second;
  };
  const Row rows[] = {
      {"按钮1 twice"_gbk, [](Filled& w) { w.click("按钮1"_gbk); },
       [](Filled& w) { w.click("按钮1"_gbk); }},
      {"album click, then page choice",
       [](Filled& w) {
         w.click_album_row(0);
         // The recorder's listing adds no pages, so an entry is added for the page choice to pick.
         w.controls().selector_add(Control::组合框1, "第1页"_gbk, 1);  // as the listing does
       },
       [](Filled& w) { w.choose_page(0); }},
      {"page choice, then empty area click", [](Filled& w) { w.choose_page(1); },
       [](Filled& w) { w.click_album_empty_area(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.events));
    Filled w;
    row.first(w);
    ASSERT_TRUE(w.recorder.wait_for_started(1));
    const Job first = w.recorder.started()[0].job;
    EXPECT_TRUE(first.current());
    row.second(w);
    // The first job is stale as soon as the second event's handler returns, before the second
    // worker starts.
    EXPECT_FALSE(first.current());
    ASSERT_TRUE(w.recorder.wait_for_started(2));
    EXPECT_TRUE(w.recorder.started()[1].job.current());
  }
}

// hold_download keeps the first download running, so download_running stays set and the second
// press starts nothing.
TEST(HandlerTest, DownloadPressedWhileOneRunsStartsNothing) {
  Filled w;
  w.recorder.hold_download = true;
  w.click("按钮2"_gbk);
  ASSERT_TRUE(w.recorder.wait_for_started(1));
  EXPECT_TRUE(w.window.state().download_running);
  w.click("按钮2"_gbk);
  EXPECT_EQ(w.recorder.starts, 1);

  w.recorder.hold_download = false;
  // Once released, the worker takes the flag down, and the third press starts a second download.
  ASSERT_TRUE(wait_until([&] { return !w.window.state().download_running; }));
  w.click("按钮2"_gbk);
  EXPECT_EQ(w.recorder.starts, 2);
  ASSERT_TRUE(w.recorder.wait_for_started(2));
}

// Each worker throws once recorded. All three end, download_running is cleared, the window stays
// up, and a later download still starts.
TEST(HandlerTest, WhatAWorkerThrowsEndsThatWorkerOnly) {
  Filled w;
  w.recorder.throw_after_recording = true;
  w.click("按钮1"_gbk);
  w.click_album_row(0);
  w.click("按钮2"_gbk);
  ASSERT_TRUE(w.recorder.wait_for_started(3));
  // Every worker returned, and the download took its flag down on the way out.
  ASSERT_TRUE(wait_until([&] { return w.recorder.running == 0; }));
  EXPECT_FALSE(w.window.state().download_running);
  w.click("按钮2"_gbk);
  ASSERT_TRUE(w.recorder.wait_for_started(4));
  EXPECT_EQ(w.recorder.started()[3].kind, Kind::kDownload);
  EXPECT_TRUE(w.window.isVisible());
}

// refuse_threads makes each start fail: starts still counts 2, but nothing is recorded. The 按钮1
// click still cleared the albums, and download_running is left down.
TEST(HandlerTest, AWorkerThatCannotStartLeavesWhatWasClearedAndNoDownloadRunning) {
  Filled w;
  w.recorder.refuse_threads = true;
  w.click("按钮2"_gbk);
  EXPECT_FALSE(w.window.state().download_running);
  w.click("按钮1"_gbk);
  EXPECT_EQ(w.albums(), 0);
  EXPECT_EQ(w.recorder.starts, 2);

  w.recorder.refuse_threads = false;
  w.click("按钮2"_gbk);
  // started()[0] is this download; the refused starts recorded nothing.
  ASSERT_TRUE(w.recorder.wait_for_started(1));
  EXPECT_EQ(w.recorder.started()[0].kind, Kind::kDownload);
}

// Enter in the keyword box is a click on 查询; Enter or Space on an album
// row is a click on that row; Alt+Q and Alt+D press the buttons.
TEST(HandlerTest, KeysDoWhatTheirClicksDo) {
  struct Row {
    const char* keys;
    std::function<void(Filled&)> act;
    Kind started;
    int selected_album;  // after the keys
    Text listed_album;   // the album path the listing keeps
  };
  // Searches and downloads list no album, so listed_album stays "". Down twice then Enter lists
  // row 2; Down then Space lists row 1.
  const Row rows[] = {
      {"Enter in 编辑框1"_gbk, [](Filled& w) { w.keys("编辑框1"_gbk, {Qt::Key_Return}); },
       Kind::kSearch, -1, ""},
      {"keypad Enter in 编辑框1"_gbk, [](Filled& w) { w.keys("编辑框1"_gbk, {Qt::Key_Enter}); },
       Kind::kSearch, -1, ""},
      {"Down twice and Enter in 超级列表框1"_gbk,
       [](Filled& w) {
         w.keys("超级列表框1"_gbk, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
       },
       Kind::kListing, 2, "/album/2"},
      {"Down and Space in 超级列表框1"_gbk,
       [](Filled& w) {
         w.keys("超级列表框1"_gbk, {Qt::Key_Down, Qt::Key_Space});
       },
       Kind::kListing, 1, "/album/1"},
      {"Alt+Q",
       [](Filled& w) {
         w.window.activateWindow();
         QTest::keyClick(&w.window, Qt::Key_Q, Qt::AltModifier);
       },
       Kind::kSearch, -1, ""},
      {"Alt+D",
       [](Filled& w) {
         w.window.activateWindow();
         QTest::keyClick(&w.window, Qt::Key_D, Qt::AltModifier);
       },
       Kind::kDownload, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.keys));
    Filled w;
    row.act(w);
    ASSERT_TRUE(w.recorder.wait_for_started(1));
    EXPECT_EQ(w.recorder.starts, 1);
    EXPECT_EQ(w.recorder.started().front().kind, row.started);
    EXPECT_EQ(w.controls().table_selected_row(kAlbumList), row.selected_album);
    EXPECT_EQ(w.window.state().listed_album.get(), row.listed_album);
  }
  // The captions carry no mnemonic mark.
  Filled w;
  EXPECT_EQ(to_text(w.control<QPushButton>("按钮1"_gbk)->text()), "查询"_gbk);
  EXPECT_EQ(to_text(w.control<QPushButton>("按钮2"_gbk)->text()), "下载"_gbk);
}

// A page choice lists a page of the album its listing showed, though the
// selection has moved to another album since.
TEST(HandlerTest, APageChoiceKeepsTheAlbumListed) {
  // Album 0 is listed, then the selection moves to row 2 without opening it. The page choice still
  // lists "/album/0".
  Filled w;
  w.click_album_row(0);
  ASSERT_TRUE(w.recorder.wait_for_started(1));
  for (const int page : {1, 2})  // as the listing adds them
    w.controls().selector_add(Control::组合框1, "第"_gbk + std::to_string(page) + "页"_gbk, page);
  w.keys("超级列表框1"_gbk, {Qt::Key_Down, Qt::Key_Down});  // the selection moves on, unopened
  EXPECT_EQ(w.controls().table_selected_row(kAlbumList), 2);
  w.choose_page(1);
  ASSERT_TRUE(w.recorder.wait_for_started(2));
  EXPECT_EQ(w.recorder.started()[1].kind, Kind::kListing);
  EXPECT_EQ(w.window.state().listed_album.get(), "/album/0");
}

// Tab goes through the controls in reading order, and each control has a
// name a screen reader says.
TEST(HandlerTest, TabGoesInReadingOrderAndEveryControlHasAName) {
  Filled w;
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  const Text order[] = {"编辑框1"_gbk, "按钮1"_gbk,   "超级列表框1"_gbk, "组合框1"_gbk,
                        "单选框1"_gbk, "单选框2"_gbk, "按钮2"_gbk,       "超级列表框2"_gbk};
  w.control<QWidget>(order[0])->setFocus();
  for (const Text& name : order) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The selector's edit field has the focus on the selector's behalf.
    if (focused->parentWidget() && qobject_cast<QComboBox*>(focused->parentWidget()))
      focused = focused->parentWidget();
    EXPECT_EQ(readable(to_text(focused->objectName())), readable(name));
    // Tab goes to whatever has the focus, the line edit included, not the name-matched parent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  // Moving the focus alone starts no worker.
  EXPECT_EQ(w.recorder.starts, 0);

  // Each control with the name its accessible interface must report.
  const std::pair<Text, Text> names[] = {
      {"分组框1"_gbk, "查询"_gbk},   {"编辑框1"_gbk, "查询关键词"_gbk},
      {"按钮1"_gbk, "查询"_gbk},     {"超级列表框1"_gbk, "查询"_gbk},
      {"分组框2"_gbk, "下载"_gbk},   {"组合框1"_gbk, "专辑页"_gbk},
      {"单选框1"_gbk, "高音质"_gbk}, {"单选框2"_gbk, "普通音质"_gbk},
      {"按钮2"_gbk, "下载"_gbk},     {"超级列表框2"_gbk, "下载"_gbk},
  };
  for (const auto& [control, name] : names) {
    SCOPED_TRACE(readable(control));
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(w.control<QWidget>(control));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(readable(to_text(accessible->text(QAccessible::Name))), readable(name));
  }
}

// None of these events may start a worker or change the lists, the pages or current_page.
TEST(HandlerTest, KeysRadioChangesAndHeaderClicksStartNothing) {
  struct Row {
    const char* event;
    std::function<void(Filled&)> act;
  };
  const auto wheel = [](QWidget* widget, int delta) {
    const QPointF at = QRectF(widget->rect()).center();
    // A vertical wheel step of delta ±120 with no buttons, sent straight to the widget.
    QWheelEvent event(at, widget->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  };
  const auto click_header = [](ReportView* view, int column) {
    QHeaderView* header = view->horizontalHeader();
    // Clicks the middle of the column's header section.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, {x, header->height() / 2});
  };
  const Row rows[] = {
      {"typing in 编辑框1"_gbk,
       [](Filled& w) { Filled::type(w.control<QLineEdit>("编辑框1"_gbk), "关键词"_gbk); }},
      {"typing an entry's text and Enter in 组合框1"_gbk,
       [](Filled& w) {
         w.control<QWidget>("组合框1"_gbk)->setFocus();
         Filled::type(w.control<QWidget>("组合框1"_gbk), "第2页"_gbk);
         w.keys("组合框1"_gbk, {Qt::Key_Return});
       }},
      {"typing new text and Enter in 组合框1, then leaving it"_gbk,
       [](Filled& w) {
         w.control<QWidget>("组合框1"_gbk)->setFocus();
         Filled::type(w.control<QWidget>("组合框1"_gbk), "第2页"_gbk);
         // The two Backspaces turn the typed text into one no entry has before Enter.
         w.keys("组合框1"_gbk, {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Enter});
         w.control<QWidget>("编辑框1"_gbk)->setFocus();
       }},
      {"typing into 组合框1's edit field itself"_gbk,
       [](Filled& w) {
         QLineEdit* edit = w.control<QComboBox>("组合框1"_gbk)->lineEdit();
         Filled::type(edit, "第1页"_gbk);
         QTest::keyClick(edit, Qt::Key_Return);
       }},
      {"arrow keys on the closed 组合框1"_gbk,
       [](Filled& w) {
         w.keys("组合框1"_gbk, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_End});
       }},
      {"the wheel on 组合框1"_gbk,
       [wheel](Filled& w) {
         wheel(w.control<QWidget>("组合框1"_gbk), -120);
         wheel(w.control<QWidget>("组合框1"_gbk), 120);
       }},
      {"arrow keys in 超级列表框1"_gbk,
       [](Filled& w) {
         w.keys("超级列表框1"_gbk, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
       }},
      {"keys in 超级列表框2"_gbk,
       [](Filled& w) {
         w.keys("超级列表框2"_gbk, {Qt::Key_Down, Qt::Key_Return});
       }},
      {"单选框2 clicked"_gbk, [](Filled& w) { w.click("单选框2"_gbk); }},
      {"arrow keys between the radio buttons",
       [](Filled& w) {
         w.keys("单选框1"_gbk, {Qt::Key_Right, Qt::Key_Left});
       }},
      {"header clicks",
       [click_header](Filled& w) {
         click_header(w.list("超级列表框1"_gbk), 1);
         click_header(w.list("超级列表框2"_gbk), 2);
       }},
      {"right click on an album",
       [](Filled& w) {
         ReportView* view = w.list("超级列表框1"_gbk);
         QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                           view->visualRect(view->model()->index(0, 1)).center());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.event));
    Filled w;
    row.act(w);
    // A click on 按钮2 queued behind whatever the event left for the event
    // loop: once its download has started, anything the event would have
    // started has been started.
    QMetaObject::invokeMethod(
        &w.window, [&w] { w.click("按钮2"_gbk); }, Qt::QueuedConnection);
    ASSERT_TRUE(w.recorder.wait_for_started(1));
    EXPECT_EQ(w.recorder.starts, 1);
    EXPECT_EQ(w.recorder.started().front().kind, Kind::kDownload);
    // The Filled contents are untouched: 3 albums, 2 tracks, 2 pages and current_page 3.
    EXPECT_EQ(w.albums(), 3);
    EXPECT_EQ(w.tracks(), 2);
    EXPECT_EQ(w.pages(), 2);
    EXPECT_EQ(w.window.state().current_page.load(), 3);
  }
}

}  // namespace
}  // namespace orvendel::testing

// The control operations on the real widgets: their answers at the edges,
// the text crossing into Qt and back, the drawn progress, and calls from
// several threads while the GUI thread is busy.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <stdexcept>
#include <string>

#include "tests/app/window_test_support.h"
#include "tests/support/test_text.h"
#include "text/gbk_literal.h"
#include "text/process_events.h"

namespace orvendel::testing {
namespace {

using ControlsTest = WindowTest;

// Builds the QString a widget is expected to hold straight from a UTF-16 literal, so the expected
// value does not go through the GBK conversion that the tests check.
QString utf16(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

TEST_F(ControlsTest, TableRowsAndCells) {
  const auto id = Control::超级列表框2;
  // table_append_row answers with the new row's index, counted from 0: the first append gives 0,
  // the second gives 1, and the count is then 2.
  EXPECT_EQ(controls().table_append_row(id), 0);
  EXPECT_EQ(controls().table_append_row(id), 1);
  EXPECT_EQ(controls().table_row_count(id), 2);
  controls().table_set_cell(id, 1, 3, "已下载"_gbk);
  EXPECT_EQ(controls().table_get_cell(id, 1, 3), "已下载"_gbk);
  // A cell that was never written reads as empty text, not as an error.
  EXPECT_EQ(controls().table_get_cell(id, 0, 3), "");
  // 100000 characters check that a long text comes back whole and is not cut.
  const Text long_text(100000, 'x');
  controls().table_set_cell(id, 0, 1, long_text);
  EXPECT_EQ(controls().table_get_cell(id, 0, 1), long_text);

  // Clearing removes the rows but keeps the columns: the list still has 4 columns, and the next
  // append starts again at row 0 with empty cells.
  controls().table_clear(id);
  EXPECT_EQ(controls().table_row_count(id), 0);
  EXPECT_EQ(list("超级列表框2"_gbk)->columnCount(), 4);
  EXPECT_EQ(controls().table_append_row(id), 0);
  EXPECT_EQ(controls().table_get_cell(id, 0, 3), "");
}

TEST_F(ControlsTest, CellsOutsideTheTableReadEmptyAndIgnoreWrites) {
  const auto id = Control::超级列表框1;  // 5 columns
  for (int i = 0; i < 2; ++i) controls().table_append_row(id);
  struct Cell {
    int row, column;
  };
  // Each pair falls outside the 2-row, 5-column table on one side: negative, one past the end, or
  // at the limits of int.
  const Cell cells[] = {{-1, 0}, {2, 0}, {INT_MIN, 1}, {INT_MAX, 1}, {0, -1}, {0, 5}, {1, 99}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    // All three writes must be ignored. The checks after the loop confirm that no row or column
    // was added and that no cell inside the table changed.
    controls().table_set_cell(id, c.row, c.column, "written");
    controls().table_set_progress(id, c.row, c.column, {Progress::Kind::kShare, 0.5});
    controls().table_set_tooltip(id, c.row, c.column, "written");
    EXPECT_EQ(controls().table_get_cell(id, c.row, c.column), "");
  }
  EXPECT_EQ(controls().table_row_count(id), 2);
  EXPECT_EQ(list("超级列表框1"_gbk)->columnCount(), 5);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(controls().table_get_cell(id, row, column), "");
    }
  }
}

TEST_F(ControlsTest, ACellsTooltipComesAndGoesAndLeavesItsText) {
  const auto id = Control::超级列表框2;
  ReportView* view = list("超级列表框2"_gbk);
  controls().table_append_row(id);
  controls().table_set_cell(id, 0, 3, "下载失败"_gbk);
  const struct {
    Text set;
    QVariant shown;  // what the view's item holds as its tooltip
  } rows[] = {
      {"服务器返回 404"_gbk, to_qstring("服务器返回 404"_gbk)},
      {"连接中断：已收到 1.2 MB，共 3.4 MB"_gbk,
       to_qstring("连接中断：已收到 1.2 MB，共 3.4 MB"_gbk)},
      {"", QVariant()},  // none at all, not an empty box
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(readable(row.set));
    // The tooltip is set apart from the text. Each set replaces the last one, and an empty one
    // leaves the item with no tooltip data at all, an invalid QVariant, rather than an empty
    // string.
    controls().table_set_tooltip(id, 0, 3, row.set);
    EXPECT_EQ(view->item(0, 3)->data(Qt::ToolTipRole), row.shown);
    EXPECT_EQ(controls().table_get_cell(id, 0, 3), "下载失败"_gbk);
  }
}

TEST_F(ControlsTest, SelectedRow) {
  const auto id = Control::超级列表框1;
  // -1 means no row is selected. This holds on an empty table, after appends, since appending
  // selects nothing, and again after clearing.
  EXPECT_EQ(controls().table_selected_row(id), -1);
  for (int i = 0; i < 3; ++i) controls().table_append_row(id);
  EXPECT_EQ(controls().table_selected_row(id), -1);
  list("超级列表框1"_gbk)->selectRow(2);
  EXPECT_EQ(controls().table_selected_row(id), 2);
  controls().table_clear(id);
  EXPECT_EQ(controls().table_selected_row(id), -1);
}

TEST_F(ControlsTest, SelectorEntriesAndValues) {
  const auto selector = Control::组合框1;
  EXPECT_EQ(controls().selector_chosen_index(selector), -1);
  // selector_add answers with the new entry's index and stores the given value with it. Negative
  // values, INT_MAX and repeated captions are all kept as entries of their own.
  EXPECT_EQ(controls().selector_add(selector, "第1页"_gbk, 1), 0);
  EXPECT_EQ(controls().selector_add(selector, "第2页"_gbk, -5), 1);
  EXPECT_EQ(controls().selector_add(selector, "第2页"_gbk, INT_MAX), 2);
  // Adding chooses nothing: only the user chooses.
  EXPECT_EQ(controls().selector_chosen_index(selector), -1);
  EXPECT_EQ(to_text(control<QComboBox>("组合框1"_gbk)->currentText()), "");

  struct Row {
    int index, value;
  };
  // The first three rows give the stored values. Any index outside 0..2, including the int limits,
  // reads as -1.
  const Row rows[] = {{0, 1},  {1, -5},       {2, INT_MAX}, {-1, -1},
                      {3, -1}, {INT_MIN, -1}, {INT_MAX, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(controls().selector_value(selector, row.index), row.value);
  }

  control<QComboBox>("组合框1"_gbk)->setCurrentIndex(1);
  EXPECT_EQ(controls().selector_chosen_index(selector), 1);
  // After clearing, the combo box has no entries, nothing is chosen, and index 0 no longer has a
  // value.
  controls().selector_clear(selector);
  EXPECT_EQ(control<QComboBox>("组合框1"_gbk)->count(), 0);
  EXPECT_EQ(controls().selector_chosen_index(selector), -1);
  EXPECT_EQ(controls().selector_value(selector, 0), -1);
}

TEST_F(ControlsTest, ControlsOfTheWrongKindGiveEmptyAnswers) {
  Controls& c = controls();
  // Each call names a control of a kind its operation does not handle. Writes do nothing and reads
  // give their empty answer (-1, 0, "" or false). The last check shows that set_caption on a push
  // button left its text unchanged.
  c.table_clear(Control::按钮1);
  c.table_add_column(Control::编辑框1, "x", 10);
  c.table_set_cell(Control::分组框1, 0, 0, "x");
  c.selector_clear(Control::超级列表框1);
  c.set_caption(Control::按钮2, "changed");
  EXPECT_EQ(c.table_append_row(Control::组合框1), -1);
  EXPECT_EQ(c.table_row_count(Control::编辑框1), 0);
  EXPECT_EQ(c.table_selected_row(Control::按钮1), -1);
  EXPECT_EQ(c.table_get_cell(Control::按钮2, 0, 0), "");
  EXPECT_EQ(c.selector_add(Control::按钮1, "x", 1), -1);
  EXPECT_EQ(c.selector_chosen_index(Control::超级列表框2), -1);
  EXPECT_EQ(c.selector_value(Control::超级列表框1, 0), -1);
  EXPECT_FALSE(c.radio_checked(Control::编辑框1));
  EXPECT_EQ(c.edit_text(Control::按钮1), "");
  EXPECT_EQ(c.edit_text(Control::组合框1), "");
  EXPECT_EQ(to_text(control<QPushButton>("按钮2"_gbk)->text()), "下载"_gbk);
}

TEST_F(ControlsTest, TextCrossesIntoQtFromGbkAndBack) {
  struct Row {
    const char* what;
    Text text;       // what the program writes
    QString shown;   // what the widget holds
    Text read_back;  // what the program reads from the widget
  };
  // Each row goes both ways: Text to widget through set_caption on the group box, and widget to
  // Text through edit_text after the line edit was set directly. In the invalid row, the lone byte
  // shows as U+FFFD followed by the space, and reading back gives the encoded replacement
  // character, not the original bytes.
  const Row rows[] = {
      {"Chinese", "高音质"_gbk, utf16(u"高音质"), "高音质"_gbk},
      {"ASCII", "abc 123", utf16(u"abc 123"), "abc 123"},
      {"empty", "", QString(), ""},
      {"invalid GBK", "\x81\x20", utf16(u"\uFFFD "), "\x84\x31\xA4\x37 "},  // U+FFFD kept
  };
  auto* edit = control<QLineEdit>("编辑框1"_gbk);
  auto* group = control<QGroupBox>("分组框2"_gbk);
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.what));
    controls().set_caption(Control::分组框2, row.text);
    EXPECT_EQ(group->title(), row.shown);
    edit->setText(row.shown);
    // hex compares the bytes, so a failure prints the differing bytes instead of raw GBK.
    EXPECT_EQ(hex(controls().edit_text(Control::编辑框1)), hex(row.read_back));
  }

  // Text from the widget is cut at a NUL; what GBK lacks takes its GB18030
  // form.
  struct Typed {
    QString typed;
    Text read;
  };
  const Typed typed[] = {
      {utf16(u"a") + QChar(0) + utf16(u"b"), "a"},
      {QString::fromUcs4(U"x\U0001F600y"), "x\x94\x39\xFC\x36y"},
      {utf16(u"\u20AC"), "\x80"},
  };
  // The expected bytes are taken as the rows give them. The NUL row shows that the text ends at
  // the NUL, so only "a" comes back.
  for (const Typed& t : typed) {
    SCOPED_TRACE(hex(t.read));
    edit->setText(t.typed);
    EXPECT_EQ(hex(controls().edit_text(Control::编辑框1)), hex(t.read));
  }
}

// The colour drawn at a share of a cell's width, across the cell's middle.
QRgb pixel_at(ReportView* view, int row, int column, double share) {
  // The grab is in device pixels and visualRect is in logical ones, so the point is scaled by
  // devicePixelRatio. For example, share 0.1 of a 70-pixel cell is left + 7 logical pixels.
  const QImage image = view->viewport()->grab().toImage();
  const QRect cell = view->visualRect(view->model()->index(row, column));
  const int x = cell.left() + static_cast<int>(cell.width() * share);
  return image.pixel(image.devicePixelRatio() * QPoint(x, cell.center().y()));
}

TEST_F(ControlsTest, ProgressIsDrawnBehindTheCellAndLeavesItsText) {
  struct Row {
    const char* what;
    Progress progress;
    bool left, right;  // whether a mark is drawn at 10 % and at 90 % of the cell
  };
  // A mark is a colour difference from the same spot in the untouched plain row. Half a share
  // reaches 10 % but not 90 %, a share of 7.0 draws like a whole one, and moving progress is drawn
  // near the start for 0.0 and near the end for 1.0.
  const Row rows[] = {
      {"none", {Progress::Kind::kNone, 1.0}, false, false},
      {"share 0", {Progress::Kind::kShare, 0.0}, false, false},
      {"share half", {Progress::Kind::kShare, 0.5}, true, false},
      {"share whole", {Progress::Kind::kShare, 1.0}, true, true},
      {"share beyond the end", {Progress::Kind::kShare, 7.0}, true, true},
      {"moving at the start", {Progress::Kind::kMoving, 0.0}, true, false},
      {"moving at the end", {Progress::Kind::kMoving, 1.0}, false, true},
  };
  const auto id = Control::超级列表框2;
  ReportView* view = list("超级列表框2"_gbk);
  const int marked = controls().table_append_row(id);
  const int plain = controls().table_append_row(id);
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.what));
    // The text is emptied first, so only the progress can make the two rows differ.
    controls().table_set_cell(id, marked, 3, "");
    controls().table_set_progress(id, marked, 3, row.progress);
    EXPECT_EQ(pixel_at(view, marked, 3, 0.1) != pixel_at(view, plain, 3, 0.1), row.left);
    EXPECT_EQ(pixel_at(view, marked, 3, 0.9) != pixel_at(view, plain, 3, 0.9), row.right);
  }
  // Progress set after the text must leave the text as it was.
  controls().table_set_cell(id, marked, 3, "45%");
  controls().table_set_progress(id, marked, 3, {Progress::Kind::kShare, 0.3});
  EXPECT_EQ(controls().table_get_cell(id, marked, 3), "45%");
}

// The selected row stays marked without the focus, dimmed, so that the user
// sees which album the track list shows.
TEST_F(ControlsTest, SelectionIsDrawnDimmedWithoutTheFocus) {
  const auto id = Control::超级列表框1;
  ReportView* view = list("超级列表框1"_gbk);
  for (int i = 0; i < 2; ++i) controls().table_append_row(id);
  // The edit box takes the focus from the list. The selected row must still differ from the
  // unselected one, and with the focus back it must differ from its dimmed colour as well.
  view->selectRow(0);
  control<QWidget>("编辑框1"_gbk)->setFocus();
  window.activateWindow();
  // Focus only takes effect in the active window, so both waits come before any pixel is read.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(wait_until([&] { return control<QWidget>("编辑框1"_gbk)->hasFocus(); }));
  const auto dimmed = pixel_at(view, 0, 1, 0.9);
  EXPECT_NE(dimmed, pixel_at(view, 1, 1, 0.9));
  view->setFocus();
  ASSERT_TRUE(wait_until([&] { return view->hasFocus(); }));
  EXPECT_NE(pixel_at(view, 0, 1, 0.9), pixel_at(view, 1, 1, 0.9));
  EXPECT_NE(pixel_at(view, 0, 1, 0.9), dimmed);
}

TEST_F(ControlsTest, ProcessEventsRunsTheWindowsEventsButNotInsideAStep) {
  bool ran = false;
  // The timer posts an event to the window. process_events inside a step must not run it, and a
  // later call outside the step does.
  QTimer::singleShot(0, &window, [&] { ran = true; });
  controls().run_as_one_step([&] { process_events(); });
  EXPECT_FALSE(ran);
  process_events();
  EXPECT_TRUE(ran);
}

TEST_F(ControlsTest, WhatAStepThrowsForAWorkerIsThrownInTheWorker) {
  std::string caught;
  std::atomic<bool> done{false};
  // The step runs on a thread other than the GUI thread, and its exception must come back to that
  // thread. The append after the catch checks that the window still serves calls once a step has
  // thrown.
  std::thread worker([&] {
    try {
      controls().run_as_one_step([] { throw std::runtime_error("from the step"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    controls().table_append_row(Control::超级列表框2);  // the window goes on serving
    done = true;
  });
  const bool finished = wait_until([&] { return done.load(); });
  // A std::thread must be joined or detached before it is destroyed. Detaching a thread that is
  // stuck lets the assertion report the hang instead of blocking the test forever.
  if (finished) {
    worker.join();
  } else {
    worker.detach();  // deadlocked: nothing more to learn from it
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(caught, "from the step");
  EXPECT_EQ(controls().table_row_count(Control::超级列表框2), 1);
  // The step is over: the window's events run again.
  bool ran = false;
  QTimer::singleShot(0, &window, [&] { ran = true; });
  process_events();
  EXPECT_TRUE(ran);
}

TEST_F(ControlsTest, OperationsFromManyThreadsWhileTheGuiThreadIsBusy) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  const auto id = Control::超级列表框2;
  std::atomic<int> done{0};
  std::atomic<int> interleaved{0};  // steps that another thread got into
  std::atomic<int> incomplete{0};   // writes not in place when the call returned
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Controls& c = controls();
      for (int i = 0; i < kRounds; ++i) {
        const Text tag = "t" + std::to_string(t) + "-" + std::to_string(i);
        // The outer step reads the count and the nested step appends. If another thread's append
        // lands in between, row differs from before and interleaved counts it.
        c.run_as_one_step([&] {
          const int before = c.table_row_count(id);
          c.run_as_one_step([&] {  // re-entrant
            const int row = c.table_append_row(id);
            c.table_set_cell(id, row, 1, tag);
            if (row != before || c.table_row_count(id) != before + 1) ++interleaved;
          });
        });
        // These calls are made outside any step. incomplete counts reads that do not see the write
        // whose call has just returned.
        const int row = c.table_append_row(id);
        c.table_set_cell(id, row, 2, tag);
        if (c.table_get_cell(id, row, 2) != tag) ++incomplete;
        c.selector_add(Control::组合框1, tag, i);
      }
      ++done;
    });
  }
  // The GUI thread handles slow events of its own and writes too.
  int gui_rows = 0;
  // Each poll posts a 3 ms sleep to the GUI thread and appends a GUI row, so the workers compete
  // with a busy GUI thread. gui_rows keeps count for the total.
  const bool finished = wait_until([&] {
    QTimer::singleShot(0, &window,
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(3)); });
    controls().table_set_cell(id, controls().table_append_row(id), 1, "gui");
    ++gui_rows;
    return done == kThreads;
  });
  for (auto& thread : threads) {
    if (finished) {
      thread.join();
    } else {
      thread.detach();  // deadlocked: nothing more to learn from them
    }
  }
  ASSERT_TRUE(finished) << "control operations deadlocked";
  EXPECT_EQ(interleaved, 0);
  EXPECT_EQ(incomplete, 0);
  // Each worker adds two rows per round, 4 × 10 × 2 = 80, plus one row for each poll.
  EXPECT_EQ(controls().table_row_count(id), kThreads * kRounds * 2 + gui_rows);
  EXPECT_EQ(control<QComboBox>("组合框1"_gbk)->count(), kThreads * kRounds);
  // Worker step rows and GUI rows write column 1, and worker plain rows write column 2, so every
  // row must have one of the two set.
  for (int row = 0; row < controls().table_row_count(id); ++row) {
    const bool written =
        controls().table_get_cell(id, row, 1) != "" || controls().table_get_cell(id, row, 2) != "";
    EXPECT_TRUE(written) << row;
  }
}

}  // namespace
}  // namespace orvendel::testing

// The window as it opens: its controls, their places and texts, the columns
// of the list views and how the list views and the selector behave.
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

#include "tests/app/window_test_support.h"
#include "tests/support/test_text.h"
#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel::testing {
namespace {

using LayoutTest = WindowTest;

// The text a control shows: a caption, a label, or the edited text.
Text shown_text(QWidget* widget) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return to_text(box->title());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return to_text(button->text());
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return to_text(edit->text());
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return to_text(combo->currentText());
  return Text();
}

TEST_F(LayoutTest, EveryControlStandsAtItsPlaceWithItsText) {
  struct Row {
    Text name;
    Text parent;
    QRect geometry;
    Text text;
  };
  const Row rows[] = {
      {"分组框1"_gbk, "MainWindow", {8, 8, 280, 320}, "查询"_gbk},
      {"编辑框1"_gbk, "分组框1"_gbk, {8, 16, 200, 32}, ""},
      {"按钮1"_gbk, "分组框1"_gbk, {216, 16, 53, 30}, "查询"_gbk},
      {"超级列表框1"_gbk, "分组框1"_gbk, {8, 56, 264, 256}, ""},
      {"分组框2"_gbk, "MainWindow", {288, 8, 368, 320}, "下载"_gbk},
      {"组合框1"_gbk, "分组框2"_gbk, {16, 24, 120, 21}, ""},
      {"单选框1"_gbk, "分组框2"_gbk, {144, 22, 80, 24}, "高音质"_gbk},
      {"单选框2"_gbk, "分组框2"_gbk, {216, 22, 80, 24}, "普通音质"_gbk},
      {"按钮2"_gbk, "分组框2"_gbk, {304, 16, 53, 30}, "下载"_gbk},
      {"超级列表框2"_gbk, "分组框2"_gbk, {8, 56, 352, 256}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.name));
    QWidget* widget = control<QWidget>(row.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(to_text(widget->parentWidget()->objectName()), row.parent);
    EXPECT_EQ(widget->geometry(), row.geometry);
    EXPECT_EQ(hex(shown_text(widget)), hex(row.text));
    EXPECT_TRUE(widget->isVisible());
  }
}

TEST_F(LayoutTest, WindowHasItsTitleAPlaceAndOpensAtItsSmallestSize) {
  EXPECT_EQ(hex(to_text(window.windowTitle())), hex("Orvendel-不能下载收费专辑 v1.0"_gbk));
  EXPECT_EQ(window.pos(), QPoint(50, 50));
  EXPECT_EQ(window.size(), QSize(664, 336));
  EXPECT_EQ(window.minimumSize(), QSize(664, 336));
  EXPECT_GT(window.maximumWidth(), 4000);  // the user may enlarge it and maximise it
  EXPECT_GT(window.maximumHeight(), 4000);
  // The group boxes keep the 8-pixel margin to the right and below.
  for (const Text name : {"分组框1"_gbk, "分组框2"_gbk}) {
    SCOPED_TRACE(readable(name));
    EXPECT_EQ(window.height() - control<QWidget>(name)->geometry().bottom() - 1, 8);
  }
  EXPECT_EQ(window.width() - control<QWidget>("分组框2"_gbk)->geometry().right() - 1, 8);
}

// Enlarged, the boxes share the extra width in the form's proportion and
// both take the extra height; the lists fill their boxes and the controls
// above them stay where they were (the columns: NameColumnsTakeTheRoom...).
// Smaller than the start, the window stays at it.
TEST_F(LayoutTest, AnEnlargedWindowGivesItsRoomToTheBoxesAndTheirLists) {
  const struct {
    QSize size;
    int search_width, download_width, list_height;
  } rows[] = {
      {{664, 336}, 280, 368, 256},
      {{1064, 736}, 453, 595, 656},
      {{1600, 1000}, 684, 900, 920},
      {{400, 200}, 280, 368, 256},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.size.width()) + " x " + std::to_string(r.size.height()));
    window.resize(r.size);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), r.size.expandedTo({664, 336}));
    const int box_height = window.height() - 16;
    EXPECT_EQ(control<QWidget>("分组框1"_gbk)->geometry(), QRect(8, 8, r.search_width, box_height));
    EXPECT_EQ(control<QWidget>("分组框2"_gbk)->geometry(),
              QRect(8 + r.search_width, 8, r.download_width, box_height));
    EXPECT_EQ(list("超级列表框1"_gbk)->geometry(),
              QRect(8, 56, r.search_width - 16, r.list_height));
    EXPECT_EQ(list("超级列表框2"_gbk)->geometry(),
              QRect(8, 56, r.download_width - 16, r.list_height));
    // The controls above the lists keep their places.
    EXPECT_EQ(control<QWidget>("按钮1"_gbk)->geometry(), QRect(216, 16, 53, 30));
    EXPECT_EQ(control<QWidget>("组合框1"_gbk)->geometry(), QRect(16, 24, 120, 21));
    EXPECT_EQ(control<QWidget>("按钮2"_gbk)->geometry(), QRect(304, 16, 53, 30));
  }
}

// The columns that hold names (名称 and 描述 of the albums, 名称 of the
// tracks) take the room their list gains, in proportion to their widths, up
// to filling the list; the numbers and the statuses keep their widths. A
// drag is done as the header does it for a user (resizeSection), and the
// rows act in order on one window. The lists' viewports are 2 pixels
// narrower than the lists: 262 and 350 as the window opens.
TEST_F(LayoutTest, NameColumnsTakeTheRoomTheirListGains) {
  struct Drag {
    int column, width;  // 0 for no drag
  };
  const struct {
    const char* name;
    QSize size;
    Drag album_drag, track_drag;
    std::vector<int> album_widths, track_widths;  // columns 1 on, as read back
    bool album_name_cut;  // the long album name's cell: cut below about 160 pixels
  } rows[] = {
      {"as it opens", {664, 336}, {}, {}, {80, 80, 80, 80}, {150, 100, 70}, true},
      {"a little wider: the albums' columns that ran past the edge show first, the tracks' "
       "name takes the 55 pixels",
       {760, 400},
       {},
       {},
       {80, 80, 80, 80},
       {205, 100, 70},
       true},
      {"1400 x 850: the album names fill their list, the track name takes all 418 pixels",
       {1400, 850},
       {},
       {},
       {210, 210, 80, 80},
       {568, 100, 70},
       false},
      {"back as it opened", {664, 336}, {}, {}, {80, 80, 80, 80}, {150, 100, 70}, true},
      {"1400 x 850 again", {1400, 850}, {}, {}, {210, 210, 80, 80}, {568, 100, 70}, false},
      {"dragged: a name narrower, a number wider, nothing else moves",
       {1400, 850},
       {1, 120},
       {2, 140},
       {120, 210, 80, 80},
       {568, 140, 70},
       true},
      {"larger after the drag: the names grow from the dragged widths, in their proportion",
       {1600, 1000},
       {},
       {},
       {151, 265, 80, 80},
       {672, 140, 70},
       true},
      {"smaller than where the drag was done: the dragged widths stay",
       {664, 336},
       {},
       {},
       {120, 210, 80, 80},
       {568, 140, 70},
       true},
  };
  ReportView* albums = list("超级列表框1"_gbk);
  ReportView* tracks = list("超级列表框2"_gbk);
  const Text long_name = "睡前故事·第一季 小熊的冒险"_gbk;
  controls().table_set_cell(kAlbumList, controls().table_append_row(kAlbumList), kAlbumNameColumn,
                            long_name);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    window.resize(r.size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.size(), r.size);
    for (const auto& [view, drag] : {std::pair{albums, r.album_drag}, {tracks, r.track_drag}}) {
      if (drag.width > 0) view->horizontalHeader()->resizeSection(drag.column, drag.width);
    }
    for (const auto& [view, want] :
         {std::pair{albums, r.album_widths}, std::pair{tracks, r.track_widths}}) {
      std::vector<int> widths;
      for (int column = 1; column < view->columnCount(); ++column)
        widths.push_back(view->columnWidth(column));
      EXPECT_EQ(widths, want) << view->objectName().toStdString() << ", viewport "
                              << view->viewport()->width();
    }
    // A name still cut shows whole as its tooltip; one the room made whole
    // needs none. (A shown tooltip hides on a timer of its own.)
    QToolTip::hideText();
    ASSERT_TRUE(wait_until([] { return !QToolTip::isVisible(); }));
    const QPoint at = albums->visualRect(albums->model()->index(0, kAlbumNameColumn)).center();
    QHelpEvent help(QEvent::ToolTip, at, albums->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(albums->viewport(), &help);
    EXPECT_EQ(QToolTip::isVisible(), r.album_name_cut);
    if (r.album_name_cut && QToolTip::isVisible()) {
      QTextDocument shown;
      shown.setHtml(QToolTip::text());
      EXPECT_EQ(to_text(shown.toPlainText()), long_name);
    }
  }
  QToolTip::hideText();
}

// Fonts twice the size widen and move what their texts need, nothing
// overlaps, and the window's smallest size grows to hold it all.
TEST_F(LayoutTest, LargeFontsCutNoTextAndOverlapNothing) {
  QFont big = window.font();
  big.setPointSizeF(big.pointSizeF() * 2);
  window.setFont(big);
  QCoreApplication::processEvents();
  EXPECT_GT(window.minimumWidth(), 664);
  EXPECT_GE(window.width(), window.minimumWidth());
  for (const Text box : {"分组框1"_gbk, "分组框2"_gbk}) {
    SCOPED_TRACE(readable(box));
    const QWidget* group = control<QWidget>(box);
    const QList<QWidget*> children = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* a : children) {
      SCOPED_TRACE(a->objectName().toStdString());
      EXPECT_TRUE(group->rect().contains(a->geometry()));
      // A caption or label is not cut: its text fits in its control.
      if (auto* button = qobject_cast<QAbstractButton*>(a)) {
        EXPECT_GE(a->width(), button->fontMetrics().horizontalAdvance(button->text()));
        EXPECT_GE(a->height(), button->fontMetrics().height());
      }
      // Below the caption, and apart from every other control (a radio
      // button's rectangle may run under its neighbour's, its text may not).
      EXPECT_GE(a->y(), group->fontMetrics().height());
      for (QWidget* b : children) {
        if (a == b) continue;
        QRect drawn = a->geometry();
        if (qobject_cast<QRadioButton*>(a)) drawn.setWidth(a->sizeHint().width());
        EXPECT_FALSE(drawn.intersects(b->geometry())) << b->objectName().toStdString();
      }
    }
  }
}

TEST_F(LayoutTest, ColumnsAreAddedOnceWithTitlesAndWidths) {
  struct Row {
    Text list;
    int column;
    Text title;
    int width;  // 0: hidden, yet holding its cells' text
  };
  const Row rows[] = {
      {"超级列表框1"_gbk, 0, "地址"_gbk, 0},   {"超级列表框1"_gbk, 1, "名称"_gbk, 80},
      {"超级列表框1"_gbk, 2, "描述"_gbk, 80},  {"超级列表框1"_gbk, 3, "播放"_gbk, 80},
      {"超级列表框1"_gbk, 4, "更新"_gbk, 80},  {"超级列表框2"_gbk, 0, "专辑"_gbk, 0},
      {"超级列表框2"_gbk, 1, "名称"_gbk, 150}, {"超级列表框2"_gbk, 2, "播放"_gbk, 100},
      {"超级列表框2"_gbk, 3, "状态"_gbk, 70},
  };
  EXPECT_EQ(list("超级列表框1"_gbk)->columnCount(), 5);
  EXPECT_EQ(list("超级列表框2"_gbk)->columnCount(), 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(readable(row.list) + " " + std::to_string(row.column));
    ReportView* view = list(row.list);
    const QTableWidgetItem* header = view->horizontalHeaderItem(row.column);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(hex(to_text(header->text())), hex(row.title));
    EXPECT_EQ(header->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(view->columnWidth(row.column), row.width);
    EXPECT_EQ(view->isColumnHidden(row.column), row.width == 0);
  }
}

TEST_F(LayoutTest, HiddenColumnsKeepTheirCellsText) {
  for (const auto list : {Control::超级列表框1, Control::超级列表框2}) {
    const int row = controls().table_append_row(list);
    controls().table_set_cell(list, row, 0, "/album/123");
    EXPECT_EQ(controls().table_get_cell(list, row, 0), "/album/123");
  }
}

TEST_F(LayoutTest, ListViewsAreReportViews) {
  for (const Text name : {"超级列表框1"_gbk, "超级列表框2"_gbk}) {
    SCOPED_TRACE(readable(name));
    ReportView* view = list(name);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(view->showGrid());
    EXPECT_FALSE(view->isSortingEnabled());
    EXPECT_FALSE(view->verticalHeader()->isVisible());
    EXPECT_TRUE(view->horizontalHeader()->isVisible());
    EXPECT_FALSE(view->horizontalHeader()->sectionsClickable());
    EXPECT_TRUE(view->horizontalHeader()->sectionsMovable());

    // Cells are neither editable nor checkable, and moving a column's header
    // leaves its column number as it was.
    const Control id = name == "超级列表框1"_gbk ? Control::超级列表框1 : Control::超级列表框2;
    const int row = controls().table_append_row(id);
    controls().table_set_cell(id, row, 1, "one");
    controls().table_set_cell(id, row, 2, "two");
    view->horizontalHeader()->moveSection(1, 3);
    EXPECT_EQ(controls().table_get_cell(id, row, 1), "one");
    EXPECT_EQ(controls().table_get_cell(id, row, 2), "two");
    const Qt::ItemFlags flags = view->item(row, 1)->flags();
    EXPECT_FALSE(flags & Qt::ItemIsEditable);
    EXPECT_FALSE(flags & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(view->item(row, 1)->data(Qt::CheckStateRole).isValid());
  }
}

// A cell whose text is cut tells it whole (or its first kLongestTooltip
// characters) when the pointer rests on it; one that fits tells nothing; a
// status cell keeps the reason the download gave it.
TEST_F(LayoutTest, ACutCellShowsItsWholeTextAsItsTooltip) {
  ReportView* view = list("超级列表框2"_gbk);
  const Text long_title = "第一回 宴桃园豪杰三结义 斩黄巾英雄首立功"_gbk;
  const Text huge_title(1 << 20, 'x');
  // 299 "x" and then characters beyond U+FFFF: the 300th is kept whole.
  const Text x_then_headphones = [] {
    Text t(kLongestTooltip - 1, 'x');
    for (int i = 0; i < 10; ++i) t += to_text(QString::fromUcs4(U"\U0001F3A7"));
    return t;
  }();
  const struct {
    Text name, reason;
    int column;
    QString shown;  // "" when no tooltip is shown
  } rows[] = {
      {"短"_gbk, "", 1, ""},
      {long_title, "", 1, to_qstring(long_title)},
      {huge_title, "", 1, QString(kLongestTooltip, u'x') + u'…'},
      {x_then_headphones, "", 1,
       QString(kLongestTooltip - 1, u'x') + QString::fromUcs4(U"\U0001F3A7") + u'…'},
      {"短"_gbk, "服务器返回 404"_gbk, 3, to_qstring("服务器返回 404"_gbk)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(readable(r.name.substr(0, 40)));
    controls().table_clear(Control::超级列表框2);
    const int row = controls().table_append_row(Control::超级列表框2);
    controls().table_set_cell(Control::超级列表框2, row, 1, r.name);
    if (!r.reason.empty()) controls().table_set_tooltip(Control::超级列表框2, row, 3, r.reason);
    QToolTip::hideText();
    const QPoint at = view->visualRect(view->model()->index(row, r.column)).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &help);
    if (r.shown.isEmpty()) {
      EXPECT_FALSE(QToolTip::isVisible());
    } else {
      ASSERT_TRUE(QToolTip::isVisible());
      QTextDocument shown;
      shown.setHtml(QToolTip::text());
      EXPECT_EQ(shown.toPlainText(), r.shown);
    }
  }
  QToolTip::hideText();
}

TEST_F(LayoutTest, RadioButtonsAreOneGroupWithHighQualityChecked) {
  EXPECT_TRUE(controls().radio_checked(Control::单选框1));
  EXPECT_FALSE(controls().radio_checked(Control::单选框2));
  QTest::mouseClick(control<QRadioButton>("单选框2"_gbk), Qt::LeftButton);
  EXPECT_FALSE(controls().radio_checked(Control::单选框1));
  EXPECT_TRUE(controls().radio_checked(Control::单选框2));
}

TEST_F(LayoutTest, SelectorIsAnEditableDropDownThatNeverInsertsOrSorts) {
  auto* combo = control<QComboBox>("组合框1"_gbk);
  EXPECT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
  EXPECT_EQ(combo->completer(), nullptr);
  EXPECT_EQ(combo->count(), 0);
  controls().selector_add(Control::组合框1, "第9页"_gbk, 9);
  controls().selector_add(Control::组合框1, "第1页"_gbk, 1);
  EXPECT_EQ(to_text(combo->itemText(0)), "第9页"_gbk);
  EXPECT_EQ(to_text(combo->itemText(1)), "第1页"_gbk);
}

}  // namespace
}  // namespace orvendel::testing

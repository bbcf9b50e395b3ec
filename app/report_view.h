#pragma once
// A report-style list view: rows of cells under a header, whole rows
// selected, one at most, grid lines, no sorting, no editing, no check boxes.
// A cell whose text is cut shows it whole as its tooltip (up to
// kLongestTooltip characters); a cell with a tooltip of its own shows that.
//
// Column widths. Each column has its own width (as added, or as the user
// left it), taken at a view width: the viewport's width when that width was
// set. The growing columns (set_column_grows: the ones that hold names) share
// the room the view has gained since, in proportion to their own widths, up
// to the width that fills the view; every other column keeps its own width.
// With G the growing columns' own widths together, F the others', V the
// viewport's width now and V0 then, the growing columns take together
//   max(G, min(V - F, G + V - V0)):
// at V0 and below, their own widths (so the view as it opens is as added);
// a view whose columns ran past its edge shows them first and then widens
// the names; one whose columns left room at the right keeps that room and
// widens the names by all it gains. A column's share is rounded down, the
// last growing column taking what rounding leaves, so that together they
// take exactly that width. 名称 80 and 描述 80 beside 160 of others, V0 262:
// at V 580 they are 210 and 210; at V 300 (the columns, 320 together, still
// run past the edge), 80 and 80. 名称 150 beside 170 of others, V0 350: at V
// 768 it is 568, the 30 pixels it left at the right kept.
// A column the user drags takes the width given, and every column's present
// width becomes its own width, at the present view width: the drag stays as
// it was left until the view grows again, a widened number column pushes the
// columns after it rather than narrowing a name, and a view made smaller
// than where the drag was done keeps those widths and scrolls.

#include <QPalette>
#include <QTableWidget>
#include <functional>
#include <vector>

namespace orvendel {

// The most characters of a cell's text its tooltip shows: a title of a
// megabyte costs a tooltip no more than a long one.
inline constexpr int kLongestTooltip = 300;

class ReportView final : public QTableWidget {
 public:
  explicit ReportView(QWidget* parent = nullptr);

  // handler runs after every left-button click inside the rows area, once the
  // click has done its work on the selection: a click on a row has selected
  // it (clicking the selected row again runs handler again), a click on the
  // empty area below or beside the rows has left no row selected. A
  // double-click counts as one click; clicks on the header, the scroll bars
  // and with other buttons run nothing.
  void set_click_handler(std::function<void()> handler);

  // Makes column a growing column, as the class comment says; a column out
  // of range changes nothing.
  void set_column_grows(int column);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // Enter, Return or Space on the current row runs the click handler, as a
  // click on that row does (the row is selected first).
  void keyPressEvent(QKeyEvent* event) override;
  // The selection is drawn dimmed while the view lacks the focus, so that the
  // row whose album is listed stays marked.
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Tooltips of cut cells; the growing columns sized for the view's width.
  bool viewportEvent(QEvent* event) override;

 private:
  void show_selection(bool shown);
  void show_cell_tooltip(const QHelpEvent& help);
  // Every column's present width becomes its own width, at the present
  // viewport width.
  void take_present_widths();
  // Sizes the growing columns as the class comment says.
  void fit_growing_columns();

  // Each column's own width (as added or dragged) and the viewport's width
  // when they were taken; -1 until a column has a width.
  std::vector<int> own_widths_;
  int own_viewport_width_ = -1;
  std::vector<bool> grows_;  // by column; a column past its end does not grow
  bool fitting_ = false;     // the growing columns are being sized here

  std::function<void()> click_handler_;
  QPalette focused_palette_;
  bool left_pressed_ = false;  // a left press in the rows area awaits its release
};

}  // namespace orvendel

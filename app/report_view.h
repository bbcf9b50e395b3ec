#pragma once
// A report-style list view: rows of cells under a header, whole rows
// selected, one at most, grid lines, no sorting, no editing, no check boxes.
// Once the view is wider than when its last column got its width (added, or
// dragged by the user), that column fills the rest of the view, never
// narrower than that width. A
// cell whose text is cut shows it whole as its tooltip (up to
// kLongestTooltip characters); a cell with a tooltip of its own shows that.

#include <QPalette>
#include <QTableWidget>
#include <functional>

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
  // Tooltips of cut cells; the last column kept to the view's width.
  bool viewportEvent(QEvent* event) override;

 private:
  void show_selection(bool shown);
  void show_cell_tooltip(const QHelpEvent& help);
  // Sizes the last column as the class comment says.
  void fit_last_column();

  // The last column's own width (as added or dragged) and the viewport's
  // width at that moment; -1 until the last column has a width.
  int last_width_ = -1;
  int viewport_width_then_ = -1;
  bool fitting_ = false;  // the last column is being sized here

  std::function<void()> click_handler_;
  QPalette focused_palette_;
  bool left_pressed_ = false;  // a left press in the rows area awaits its release
};

}  // namespace orvendel

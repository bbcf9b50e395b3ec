#include "app/report_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "app/progress_delegate.h"

namespace orvendel {

ReportView::ReportView(QWidget* parent) : QTableWidget(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setShowGrid(true);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setDragEnabled(false);
  setItemDelegate(new ProgressDelegate(this));

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

  // Header items are not buttons, but they can be dragged to another place;
  // that moves only where a column is drawn, never its column number.
  QHeaderView* header = horizontalHeader();
  header->setSectionsClickable(false);
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(false);
  header->setStretchLastSection(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A width set from outside this class (a column added, or dragged by the
  // user) is a column's own width.
  connect(header, &QHeaderView::sectionResized, this, [this](int, int, int) {
    if (!fitting_) take_present_widths();
  });

  focused_palette_ = palette();
  show_selection(false);
}

void ReportView::show_selection(bool shown) {
  if (shown) {
    setPalette(focused_palette_);
    return;
  }
  // A third of the way from the background to the highlight, the text as in
  // any other row.
  QPalette dimmed = focused_palette_;
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    const QColor base = focused_palette_.color(group, QPalette::Base);
    const QColor highlight = focused_palette_.color(group, QPalette::Highlight);
    const auto third = [](int from, int to) { return from + (to - from) / 3; };
    dimmed.setColor(
        group, QPalette::Highlight,
        QColor(third(base.red(), highlight.red()), third(base.green(), highlight.green()),
               third(base.blue(), highlight.blue())));
    dimmed.setColor(group, QPalette::HighlightedText,
                    focused_palette_.color(group, QPalette::Text));
  }
  setPalette(dimmed);
}

void ReportView::set_click_handler(std::function<void()> handler) {
  click_handler_ = std::move(handler);
}

void ReportView::set_column_grows(int column) {
  if (column < 0 || column >= columnCount()) return;
  if (grows_.size() <= static_cast<std::size_t>(column)) grows_.resize(column + 1, false);
  grows_[column] = true;
  fit_growing_columns();
}

void ReportView::take_present_widths() {
  own_widths_.resize(columnCount());
  for (int column = 0; column < columnCount(); ++column) own_widths_[column] = columnWidth(column);
  own_viewport_width_ = viewport()->width();
}

void ReportView::mousePressEvent(QMouseEvent* event) {
  QTableWidget::mousePressEvent(event);
  // A press on the empty area has already dropped the selection.
  if (event->button() == Qt::LeftButton) left_pressed_ = true;
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !std::exchange(left_pressed_, false)) return;
  if (viewport()->rect().contains(event->position().toPoint()) && click_handler_) click_handler_();
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
    selectRow(currentIndex().row());
    if (click_handler_) click_handler_();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  // The first click of the pair has already counted.
  left_pressed_ = false;
}

void ReportView::focusInEvent(QFocusEvent* event) {
  show_selection(true);
  QTableWidget::focusInEvent(event);
}

bool ReportView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    show_cell_tooltip(*static_cast<QHelpEvent*>(event));
    return true;
  }
  const bool handled = QTableWidget::viewportEvent(event);
  if (event->type() == QEvent::Resize) fit_growing_columns();
  return handled;
}

namespace {

// text's first `most` characters and "…" after them when it has more; a
// character beyond U+FFFF (two UTF-16 units) counts one and is never split.
QString first_characters(const QString& text, int most) {
  qsizetype end = 0;
  for (int n = 0; n < most && end < text.size(); ++n)
    end += text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                   text.at(end + 1).isLowSurrogate()
               ? 2
               : 1;
  return end < text.size() ? text.left(end) + u'…' : text;
}

}  // namespace

void ReportView::show_cell_tooltip(const QHelpEvent& help) {
  const QModelIndex index = indexAt(help.pos());
  if (!index.isValid()) return QToolTip::hideText();
  const QRect cell = visualRect(index);
  const QVariant own = index.data(Qt::ToolTipRole);
  if (own.isValid()) return QToolTip::showText(help.globalPos(), own.toString(), viewport(), cell);
  const QString text = index.data(Qt::DisplayRole).toString();
  const QString shown = first_characters(text, kLongestTooltip);
  // The text is cut when it is wider than the cell less the delegate's margins.
  const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  if (shown.isEmpty() || fontMetrics().horizontalAdvance(shown) <= cell.width() - margin) {
    return QToolTip::hideText();
  }
  // As rich text, which the tooltip wraps instead of drawing one long line.
  QToolTip::showText(help.globalPos(), Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal),
                     viewport(), cell);
}

void ReportView::fit_growing_columns() {
  if (own_viewport_width_ < 0) return;
  const int count = std::min(columnCount(), static_cast<int>(own_widths_.size()));
  const auto grows = [&](int column) {
    return static_cast<std::size_t>(column) < grows_.size() && grows_[column] &&
           !isColumnHidden(column);
  };
  long long growing = 0;  // G of the class comment
  long long others = 0;   // F
  int last_growing = -1;
  for (int column = 0; column < count; ++column) {
    if (grows(column)) {
      growing += own_widths_[column];
      last_growing = column;
    } else if (!isColumnHidden(column)) {
      others += own_widths_[column];
    }
  }
  if (last_growing < 0 || growing <= 0) return;
  const long long view = viewport()->width();
  const long long room =
      std::max(growing, std::min(view - others, growing + view - own_viewport_width_));
  const QScopedValueRollback fitting(fitting_, true);
  long long given = 0;
  for (int column = 0; column < count; ++column) {
    if (!grows(column)) continue;
    const long long width =
        column == last_growing ? room - given : room * own_widths_[column] / growing;
    given += width;
    if (width != columnWidth(column)) setColumnWidth(column, static_cast<int>(width));
  }
}

void ReportView::focusOutEvent(QFocusEvent* event) {
  show_selection(false);
  QTableWidget::focusOutEvent(event);
}

}  // namespace orvendel

/*
 * Carries out each Controls operation on the window's widgets by wrapping its body in a lambda
 * that on_gui_thread hands to calls_ to run on the GUI thread, while the caller waits for the
 * answer. widget_as finds a Control's widget by the enum's value and checks its class, so an
 * operation on a control of the wrong kind falls back to the empty answer. Table operations reach
 * cells through cell_item. Text crosses between GBK and QString through to_qstring and to_text.
 * step_depth_ counts nested run_as_one_step calls, and in_step reads it.
 */
#include "app/widget_controls.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <optional>
#include <type_traits>

#include "app/progress_delegate.h"
#include "app/qt_text.h"
#include "app/report_view.h"

namespace orvendel {

WidgetControls::WidgetControls(const std::array<QWidget*, kControlCount>& widgets)
    : widgets_(widgets) {}

// The lambdas below capture op and result by reference, which holds because calls_.run returns
// only once the call has run or been dropped.
template <typename Op>
std::invoke_result_t<Op&> WidgetControls::on_gui_thread(Op op) {
  using Result = std::invoke_result_t<Op&>;
  if constexpr (std::is_void_v<Result>) {
    calls_.run([&op] { op(); });
  } else {
    // The optional keeps a call that never ran apart from one that did; the fallback Result{} is 0
    // for an int, false for a bool and "" for Text.
    std::optional<Result> result;
    calls_.run([&] { result = op(); });
    // Empty only when the call was dropped unrun (the window gone).
    return result ? std::move(*result) : Result{};
  }
}

template <typename Widget>
Widget* WidgetControls::widget_as(Control control) const {
  // A value past widgets_ gives null, and dynamic_cast gives null for a widget of another class,
  // such as a QComboBox asked for as a ReportView.
  const auto i = static_cast<std::size_t>(control);
  return i < widgets_.size() ? dynamic_cast<Widget*>(widgets_[i]) : nullptr;
}

QTableWidgetItem* WidgetControls::cell_item(ReportView* view, int row, int column,
                                            const QString& text) {
  // The bounds are checked before view->item, so a row of -1 or rowCount() gives null and no item
  // is made.
  if (view == nullptr || row < 0 || row >= view->rowCount() || column < 0 ||
      column >= view->columnCount()) {
    return nullptr;
  }
  QTableWidgetItem* item = view->item(row, column);
  // Items are made lazily, on the first write to a cell; the flags leave out editing and check
  // boxes, as ReportView wants.
  if (item == nullptr) {
    item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    view->setItem(row, column, item);
  }
  return item;
}

void WidgetControls::table_add_column(Control list, const Text& title, int width) {
  on_gui_thread([&] {
    auto* view = widget_as<ReportView>(list);
    if (view == nullptr) return;
    // The new column's index is the old count: with 3 columns it is column 3, and the count
    // becomes 4.
    const int column = view->columnCount();
    view->setColumnCount(column + 1);
    auto* header = new QTableWidgetItem(to_qstring(title));
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setHorizontalHeaderItem(column, header);
    // A column of width 0 is hidden: it keeps its cells but the user cannot
    // drag it open.
    if (width > 0) {
      // This width reaches ReportView's sectionResized handler outside fitting, so it becomes the
      // column's own width.
      view->setColumnWidth(column, width);
    } else {
      view->setColumnHidden(column, true);
    }
  });
}

void WidgetControls::table_clear(Control list) {
  on_gui_thread([&] {
    if (auto* view = widget_as<ReportView>(list)) view->setRowCount(0);
  });
}

int WidgetControls::table_append_row(Control list) {
  return on_gui_thread([&] {
    auto* view = widget_as<ReportView>(list);
    if (view == nullptr) return -1;
    const int row = view->rowCount();
    view->insertRow(row);
    // -1 unless the row count really grew by one.
    return view->rowCount() == row + 1 ? row : -1;
  });
}

void WidgetControls::table_set_cell(Control list, int row, int column, const Text& text) {
  on_gui_thread([&] {
    const QString shown = to_qstring(text);
    // The item is made with shown already in it; for an item that was already there, setText
    // replaces its old text.
    if (auto* item = cell_item(widget_as<ReportView>(list), row, column, shown)) {
      item->setText(shown);  // the same text again, as in an item made just now, changes nothing
    }
  });
}

Text WidgetControls::table_get_cell(Control list, int row, int column) {
  return on_gui_thread([&]() -> Text {
    auto* view = widget_as<ReportView>(list);
    if (view == nullptr || row < 0 || row >= view->rowCount() || column < 0 ||
        column >= view->columnCount()) {
      return Text();
    }
    const QTableWidgetItem* item = view->item(row, column);
    // A cell that exists but was never written has no item and reads as "".
    return item ? to_text(item->text()) : Text();
  });
}

int WidgetControls::table_row_count(Control list) {
  return on_gui_thread([&] {
    auto* view = widget_as<ReportView>(list);
    return view ? view->rowCount() : 0;
  });
}

int WidgetControls::table_selected_row(Control list) {
  return on_gui_thread([&] {
    auto* view = widget_as<ReportView>(list);
    if (view == nullptr) return -1;
    // The model's own list, which unlike the view's includes hidden columns.
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // With single selection of whole rows, every selected index lies in one row, so the first
    // index names it.
    return selected.isEmpty() ? -1 : selected.front().row();
  });
}

void WidgetControls::table_set_progress(Control list, int row, int column, Progress progress) {
  on_gui_thread([&] {
    if (auto* item = cell_item(widget_as<ReportView>(list), row, column)) {
      // Never a moment with the new value under the old kind: a bar that goes
      // goes first, a bar that comes has its value first.
      const bool removing = progress.kind == Progress::Kind::kNone;
      if (removing) item->setData(kProgressKindRole, static_cast<int>(progress.kind));
      item->setData(kProgressValueRole, progress.value);
      if (!removing) item->setData(kProgressKindRole, static_cast<int>(progress.kind));
    }
  });
}

void WidgetControls::table_set_tooltip(Control list, int row, int column, const Text& text) {
  on_gui_thread([&] {
    if (auto* item = cell_item(widget_as<ReportView>(list), row, column)) {
      // An empty text stores a null QVariant, so show_cell_tooltip finds no tooltip of the cell's
      // own and falls back to showing text that was cut.
      item->setData(Qt::ToolTipRole, text.empty() ? QVariant() : QVariant(to_qstring(text)));
    }
  });
}

void WidgetControls::selector_clear(Control selector) {
  on_gui_thread([&] {
    if (auto* box = widget_as<QComboBox>(selector)) box->clear();
  });
}

int WidgetControls::selector_add(Control selector, const Text& text, int value) {
  return on_gui_thread([&] {
    auto* box = widget_as<QComboBox>(selector);
    if (box == nullptr) return -1;
    // On an empty box current is -1; addItem makes the new entry current (index 0), and the next
    // line puts it back to -1.
    const int current = box->currentIndex();
    box->addItem(to_qstring(text), value);
    // The combo box makes the first entry current by itself; an entry is
    // only chosen by the user.
    if (box->currentIndex() != current) box->setCurrentIndex(current);
    return box->count() - 1;
  });
}

int WidgetControls::selector_chosen_index(Control selector) {
  return on_gui_thread([&] {
    auto* box = widget_as<QComboBox>(selector);
    return box ? box->currentIndex() : -1;
  });
}

int WidgetControls::selector_value(Control selector, int index) {
  return on_gui_thread([&] {
    auto* box = widget_as<QComboBox>(selector);
    if (box == nullptr || index < 0 || index >= box->count()) return -1;
    // The item data is the value given to selector_add for that entry.
    return box->itemData(index).toInt();
  });
}

void WidgetControls::selector_show(Control selector, int index) {
  on_gui_thread([&] {
    auto* box = widget_as<QComboBox>(selector);
    if (box == nullptr) return;
    // The selector runs its handler only on a choice from its list, never
    // on a change of its current entry.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  });
}

bool WidgetControls::radio_checked(Control radio) {
  return on_gui_thread([&] {
    auto* button = widget_as<QRadioButton>(radio);
    return button != nullptr && button->isChecked();
  });
}

Text WidgetControls::edit_text(Control edit) {
  return on_gui_thread([&]() -> Text {
    auto* line = widget_as<QLineEdit>(edit);
    return line ? to_text(line->text()) : Text();
  });
}

void WidgetControls::set_caption(Control group, const Text& text) {
  on_gui_thread([&] {
    if (auto* box = widget_as<QGroupBox>(group)) box->setTitle(to_qstring(text));
  });
}

void WidgetControls::set_tooltip(Control control, const Text& text) {
  on_gui_thread([&] {
    if (auto* widget = widget_as<QWidget>(control)) widget->setToolTip(to_qstring(text));
  });
}

void WidgetControls::set_enabled(Control control, bool enabled) {
  on_gui_thread([&] {
    if (auto* widget = widget_as<QWidget>(control)) widget->setEnabled(enabled);
  });
}

void WidgetControls::run_as_one_step(const std::function<void()>& step) {
  on_gui_thread([&] {
    // Leave's destructor lowers the depth even when step throws, so in_step is false again once
    // the outermost step has ended; a nested call goes from 1 to 2 and back to 1.
    ++step_depth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{step_depth_};
    step();
  });
}

}  // namespace orvendel

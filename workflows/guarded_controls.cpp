/*
 * Implements each Controls operation of GuardedControls by passing it to the window inside one
 * step that first tests the job, through one of the two guarded helpers. A superseded job's write
 * is skipped, and its read gives a fixed fallback: -1 for a row or selector index, a selector
 * value or an appended row, 0 for the row count, false for a radio button, and "" for text. The
 * test and the call share a single run_as_one_step, so no handler can supersede the job between
 * them.
 */
#include "workflows/guarded_controls.h"

namespace orvendel {

// result starts as fallback, so a superseded job returns it untouched; op's value is written into
// result inside the step, before run_as_one_step returns.
template <typename Result, typename Op>
Result GuardedControls::guarded(Result fallback, Op op) {
  Result result = fallback;
  window_.run_as_one_step([&] {
    if (job_.current()) result = op();
  });
  return result;
}

template <typename Op>
void GuardedControls::guarded(Op op) {
  window_.run_as_one_step([&] {
    if (job_.current()) op();
  });
}

void GuardedControls::table_add_column(Control list, const Text& title, int width) {
  guarded([&] { window_.table_add_column(list, title, width); });
}
void GuardedControls::table_clear(Control list) {
  guarded([&] { window_.table_clear(list); });
}
// -1 is also the window's own answer when no row could be added, so a superseded job's append
// looks like a failed one.
int GuardedControls::table_append_row(Control list) {
  return guarded(-1, [&] { return window_.table_append_row(list); });
}
void GuardedControls::table_set_cell(Control list, int row, int column, const Text& text) {
  guarded([&] { window_.table_set_cell(list, row, column, text); });
}
Text GuardedControls::table_get_cell(Control list, int row, int column) {
  return guarded(Text(), [&] { return window_.table_get_cell(list, row, column); });
}
// 0 rows when superseded, so a loop bounded by the count runs no times.
int GuardedControls::table_row_count(Control list) {
  return guarded(0, [&] { return window_.table_row_count(list); });
}
int GuardedControls::table_selected_row(Control list) {
  return guarded(-1, [&] { return window_.table_selected_row(list); });
}
void GuardedControls::table_set_progress(Control list, int row, int column, Progress progress) {
  guarded([&] { window_.table_set_progress(list, row, column, progress); });
}
void GuardedControls::table_set_tooltip(Control list, int row, int column, const Text& text) {
  guarded([&] { window_.table_set_tooltip(list, row, column, text); });
}
void GuardedControls::selector_clear(Control selector) {
  guarded([&] { window_.selector_clear(selector); });
}
int GuardedControls::selector_add(Control selector, const Text& text, int value) {
  return guarded(-1, [&] { return window_.selector_add(selector, text, value); });
}
int GuardedControls::selector_chosen_index(Control selector) {
  return guarded(-1, [&] { return window_.selector_chosen_index(selector); });
}
int GuardedControls::selector_value(Control selector, int index) {
  return guarded(-1, [&] { return window_.selector_value(selector, index); });
}
void GuardedControls::selector_show(Control selector, int index) {
  guarded([&] { window_.selector_show(selector, index); });
}
bool GuardedControls::radio_checked(Control radio) {
  return guarded(false, [&] { return window_.radio_checked(radio); });
}
Text GuardedControls::edit_text(Control edit) {
  return guarded(Text(), [&] { return window_.edit_text(edit); });
}
void GuardedControls::set_caption(Control group, const Text& text) {
  guarded([&] { window_.set_caption(group, text); });
}
void GuardedControls::set_tooltip(Control control, const Text& text) {
  guarded([&] { window_.set_tooltip(control, text); });
}
void GuardedControls::set_enabled(Control control, bool enabled) {
  guarded([&] { window_.set_enabled(control, enabled); });
}
// Unlike in_one_step, step gets no window argument and the caller is not told whether it ran.
void GuardedControls::run_as_one_step(const std::function<void()>& step) { guarded(step); }

}  // namespace orvendel

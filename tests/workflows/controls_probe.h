#pragma once
// A stand-in before the window that passes every control operation on to it
// and counts the round trips a workflow makes: the operations and steps
// called from outside a step, each of which costs the real window one
// blocking call to its thread. The workers of a workflow may call at once:
// whether a call is inside a step is told for each thread, the one the step
// runs on (a step's operations run on the thread of the step).

#include <atomic>

#include "workflows/controls.h"

namespace orvendel::testing {

class ControlsProbe : public Controls {
 public:
  explicit ControlsProbe(Controls& window) : window_(window) {}

  int round_trips() const { return round_trips_; }

  void table_add_column(Control list, const Text& title, int width) override {
    note();
    window_.table_add_column(list, title, width);
  }
  void table_clear(Control list) override {
    note();
    window_.table_clear(list);
  }
  int table_append_row(Control list) override {
    note();
    return window_.table_append_row(list);
  }
  void table_set_cell(Control list, int row, int column, const Text& text) override {
    note();
    window_.table_set_cell(list, row, column, text);
  }
  Text table_get_cell(Control list, int row, int column) override {
    note();
    return window_.table_get_cell(list, row, column);
  }
  int table_row_count(Control list) override {
    note();
    return window_.table_row_count(list);
  }
  int table_selected_row(Control list) override {
    note();
    return window_.table_selected_row(list);
  }
  void table_set_progress(Control list, int row, int column, Progress progress) override {
    note();
    window_.table_set_progress(list, row, column, progress);
  }
  void table_set_tooltip(Control list, int row, int column, const Text& text) override {
    note();
    window_.table_set_tooltip(list, row, column, text);
  }
  void selector_clear(Control selector) override {
    note();
    window_.selector_clear(selector);
  }
  int selector_add(Control selector, const Text& text, int value) override {
    note();
    return window_.selector_add(selector, text, value);
  }
  int selector_chosen_index(Control selector) override {
    note();
    return window_.selector_chosen_index(selector);
  }
  int selector_value(Control selector, int index) override {
    note();
    return window_.selector_value(selector, index);
  }
  void selector_show(Control selector, int index) override {
    note();
    window_.selector_show(selector, index);
  }
  bool radio_checked(Control radio) override {
    note();
    return window_.radio_checked(radio);
  }
  Text edit_text(Control edit) override {
    note();
    return window_.edit_text(edit);
  }
  void set_caption(Control group, const Text& text) override {
    note();
    window_.set_caption(group, text);
  }
  void set_tooltip(Control control, const Text& text) override {
    note();
    window_.set_tooltip(control, text);
  }
  void set_enabled(Control control, bool enabled) override {
    note();
    window_.set_enabled(control, enabled);
  }
  void run_as_one_step(const std::function<void()>& step) override {
    note();
    window_.run_as_one_step([&] {
      struct Inside {
        Inside() { ++depth_; }
        ~Inside() { --depth_; }
      } inside;
      step();
    });
  }

 private:
  void note() {
    if (depth_ == 0) ++round_trips_;
  }

  Controls& window_;
  static inline thread_local int depth_ = 0;  // steps running on this thread
  std::atomic<int> round_trips_{0};
};

}  // namespace orvendel::testing

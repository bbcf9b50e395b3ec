#pragma once
// The window's controls held in memory, and its handlers over them, for
// driving the workflows without Qt. Every operation holds one lock, so each
// is one step, as in the window.

#include <map>
#include <mutex>
#include <vector>

#include "text/gbk_literal.h"
#include "workflows/controls.h"
#include "workflows/handler_steps.h"
#include "workflows/shared_state.h"
#include "workflows/workbench.h"
#include "workflows/workflows.h"

namespace orvendel::testing {

class MemoryControls : public Controls {
 public:
  struct Table {
    int columns = 0;
    std::vector<std::vector<Text>> rows;
    std::vector<Progress> progress;                // of each row's status cell, for the download
    std::map<std::pair<int, int>, Text> tooltips;  // (row, column) -> its tooltip, when not ""
    int selected = -1;
  };
  struct Entry {
    Text text;
    int value;
  };

  MemoryControls() {
    tables_[Control::超级列表框1].columns = 5;
    tables_[Control::超级列表框2].columns = 4;
    checked_[Control::单选框1] = true;
    chosen_[Control::组合框1] = -1;
    texts_[Control::分组框1] = "查询"_gbk;
    texts_[Control::分组框2] = "下载"_gbk;
  }

  void table_add_column(Control list, const Text&, int) override {
    std::lock_guard lock(mutex_);
    ++tables_[list].columns;
  }
  void table_clear(Control list) override {
    std::lock_guard lock(mutex_);
    tables_[list].rows.clear();
    tables_[list].progress.clear();
    tables_[list].tooltips.clear();
    tables_[list].selected = -1;
  }
  int table_append_row(Control list) override {
    std::lock_guard lock(mutex_);
    Table& t = tables_[list];
    t.rows.emplace_back(static_cast<std::size_t>(t.columns));
    t.progress.emplace_back();
    return static_cast<int>(t.rows.size()) - 1;
  }
  void table_set_cell(Control list, int row, int column, const Text& text) override {
    std::lock_guard lock(mutex_);
    if (Text* cell = find(list, row, column)) *cell = text;
  }
  Text table_get_cell(Control list, int row, int column) override {
    std::lock_guard lock(mutex_);
    const Text* cell = find(list, row, column);
    return cell ? *cell : Text();
  }
  int table_row_count(Control list) override {
    std::lock_guard lock(mutex_);
    return static_cast<int>(tables_[list].rows.size());
  }
  int table_selected_row(Control list) override {
    std::lock_guard lock(mutex_);
    return tables_[list].selected;
  }
  void table_set_progress(Control list, int row, int column, Progress progress) override {
    std::lock_guard lock(mutex_);
    const Text* cell = find(list, row, column);
    if (!cell) return;
    tables_[list].progress[static_cast<std::size_t>(row)] = progress;
    progress_log_.push_back({list, row, progress, *cell});
  }
  void table_set_tooltip(Control list, int row, int column, const Text& text) override {
    std::lock_guard lock(mutex_);
    if (!find(list, row, column)) return;
    tooltip_log_.push_back({list, row, column, text});
    if (text.empty()) {
      tables_[list].tooltips.erase({row, column});
    } else {
      tables_[list].tooltips[{row, column}] = text;
    }
  }
  void selector_clear(Control selector) override {
    std::lock_guard lock(mutex_);
    entries_[selector].clear();
    chosen_[selector] = -1;
  }
  int selector_add(Control selector, const Text& text, int value) override {
    std::lock_guard lock(mutex_);
    entries_[selector].push_back({text, value});
    return static_cast<int>(entries_[selector].size()) - 1;
  }
  int selector_chosen_index(Control selector) override {
    std::lock_guard lock(mutex_);
    return chosen_[selector];
  }
  int selector_value(Control selector, int index) override {
    std::lock_guard lock(mutex_);
    const auto& e = entries_[selector];
    return index < 0 || index >= static_cast<int>(e.size())
               ? -1
               : e[static_cast<std::size_t>(index)].value;
  }
  void selector_show(Control selector, int index) override {
    std::lock_guard lock(mutex_);
    const int count = static_cast<int>(entries_[selector].size());
    chosen_[selector] = index >= 0 && index < count ? index : -1;
  }
  bool radio_checked(Control radio) override {
    std::lock_guard lock(mutex_);
    return checked_[radio];
  }
  Text edit_text(Control edit) override {
    std::lock_guard lock(mutex_);
    return texts_[edit];
  }
  void set_caption(Control group, const Text& text) override {
    std::lock_guard lock(mutex_);
    texts_[group] = text;
  }
  void set_tooltip(Control control, const Text& text) override {
    std::lock_guard lock(mutex_);
    tooltips_[control] = text;
  }
  void set_enabled(Control control, bool enabled) override {
    std::lock_guard lock(mutex_);
    disabled_[control] = !enabled;
  }
  void run_as_one_step(const std::function<void()>& step) override {
    std::lock_guard lock(mutex_);
    step();
  }

  // What a user (or a handler) does, for tests.
  void set_text(Control c, const Text& t) {
    std::lock_guard lock(mutex_);
    texts_[c] = t;
  }
  Text text(Control c) {
    std::lock_guard lock(mutex_);
    return texts_[c];
  }
  Text tooltip(Control c) {
    std::lock_guard lock(mutex_);
    return tooltips_[c];
  }
  bool enabled(Control c) {
    std::lock_guard lock(mutex_);
    return !disabled_[c];
  }
  void select_row(Control list, int row) {
    std::lock_guard lock(mutex_);
    tables_[list].selected = row;
  }
  // Makes entry index of the selector the current one, as a choice from its list does.
  void choose(Control selector, int index) {
    std::lock_guard lock(mutex_);
    chosen_[selector] = index;
  }
  void check(Control radio) {
    std::lock_guard lock(mutex_);
    checked_[Control::单选框1] = radio == Control::单选框1;
    checked_[Control::单选框2] = radio == Control::单选框2;
  }
  Table table(Control list) {
    std::lock_guard lock(mutex_);
    return tables_[list];
  }
  std::vector<Entry> entries(Control selector) {
    std::lock_guard lock(mutex_);
    return entries_[selector];
  }
  // Every progress drawn in an existing cell, in order, with the cell's text
  // at that moment.
  struct ProgressDrawn {
    Control list;
    int row;
    Progress progress;
    Text text;
  };
  std::vector<ProgressDrawn> progress_log() {
    std::lock_guard lock(mutex_);
    return progress_log_;
  }
  // Every tooltip written into an existing cell, in order.
  struct TooltipWritten {
    Control list;
    int row, column;
    Text text;
  };
  std::vector<TooltipWritten> tooltip_log() {
    std::lock_guard lock(mutex_);
    return tooltip_log_;
  }

 private:
  Text* find(Control list, int row, int column) {
    Table& t = tables_[list];
    if (row < 0 || row >= static_cast<int>(t.rows.size()) || column < 0 || column >= t.columns)
      return nullptr;
    return &t.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }

  std::recursive_mutex mutex_;
  std::map<Control, Table> tables_;
  std::map<Control, std::vector<Entry>> entries_;
  std::map<Control, int> chosen_;
  std::map<Control, bool> checked_;
  std::map<Control, Text> texts_;
  std::map<Control, Text> tooltips_;
  std::map<Control, bool> disabled_;
  std::vector<ProgressDrawn> progress_log_;
  std::vector<TooltipWritten> tooltip_log_;
};

// The window's handlers over in-memory controls. query, click_album and
// choose_page each make the user's click or choice and run the window's own
// handler step (handler_steps.h) in one step, as the window does, and return
// the job; the test then runs the workflow on a thread of its choosing. The
// download, which 按钮2 starts without clearing anything, runs as it is.
class MemoryWindow {
 public:
  // The albums go into working_directory ("": nowhere, every track fails).
  explicit MemoryWindow(Text site_base, Text working_directory = {})
      : bench{controls, state, std::move(site_base), std::move(working_directory)} {}

  // 按钮1 clicked, with keyword in 编辑框1.
  Job query(const Text& keyword) {
    controls.set_text(Control::编辑框1, keyword);
    return one_step([&] { return begin_search(bench); });
  }
  // A click in 超级列表框1 that leaves row selected (-1: the empty area).
  Job click_album(int row) {
    return one_step([&] {
      controls.select_row(Control::超级列表框1, row);
      return begin_album_listing(bench);
    });
  }
  // Entry index of 组合框1 chosen from its list.
  Job choose_page(int index) {
    return one_step([&] {
      controls.choose(Control::组合框1, index);
      return begin_page_listing(bench);
    });
  }

  // The handler and its workflow, run to the end on this thread.
  void search(const Text& keyword) { search_albums(bench, query(keyword)); }
  void open_album(int row) { list_album_tracks(bench, click_album(row)); }
  void open_page(int index) { list_album_tracks(bench, choose_page(index)); }
  void download(const DownloadChoice& choice = {}) { download_tracks(bench, choice); }

  MemoryControls controls;
  SharedState state;
  const Workbench bench;

 private:
  template <typename Step>
  Job one_step(Step step) {
    Job job;
    controls.run_as_one_step([&] { job = step(); });
    return job;
  }
};

}  // namespace orvendel::testing

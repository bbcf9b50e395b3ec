// The window keeps up with big results. A search of 2,000 and of 10,000
// albums, and an album of 2,000 tracks listed page by page, through the real
// window on Qt's offscreen platform (its handlers, its widgets, its event
// loop painting as rows arrive) beside the same workflow on in-memory
// controls, both against the sample platform on 127.0.0.1.
//
// The benchmark's time is the window's, from the click to the worker's end.
// Counters: memory_ms, the in-memory road's time; window_per_memory, the
// ratio of the two; first_page_ms and last_page_ms, the mean time of one page
// over the first and over the last tenth of the pages through the window
// (memory_first_page_ms and memory_last_page_ms on the in-memory road);
// paints_per_s, how often the list being filled was painted;
// round_trips_per_page, the workflow's calls into the window. For a search,
// a page's time runs from one caption update to the next; for the album,
// from the page's click or choice to its worker's end.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/page_selector.h"
#include "app/qt_text.h"
#include "app/report_view.h"
#include "app/start_worker.h"
#include "catalogue/paging.h"
#include "sample_platform/sample_platform.h"
#include "tests/workflows/controls_probe.h"
#include "tests/workflows/memory_controls.h"
#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel {
namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

sample::SamplePlatform& platform() {
  static sample::SamplePlatform instance;
  return instance;
}

// The window's controls with moments noted as a road passes them; noted on
// the window's thread, read by the benchmark's.
class ClockProbe : public testing::ControlsProbe {
 public:
  using ControlsProbe::ControlsProbe;

  std::vector<Clock::time_point> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 protected:
  void note_now() {
    std::lock_guard lock(mutex_);
    times_.push_back(Clock::now());
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

// A search: every caption update noted. The first caption says the total,
// each later one ends a page.
class CaptionClock final : public ClockProbe {
 public:
  using ClockProbe::ClockProbe;

  void set_caption(Control group, const Text& text) override {
    ClockProbe::set_caption(group, text);
    note_now();
  }
};

// A listing: the moment each album page's first row is appended noted (a
// page of 100 rows lands in one step).
class PageClock final : public ClockProbe {
 public:
  using ClockProbe::ClockProbe;

  int table_append_row(Control list) override {
    const int row = ClockProbe::table_append_row(list);
    if (row >= 0 && row % kTracksPerAlbumPage == 0) note_now();
    return row;
  }
};

// One road's figures for one run.
struct RoadTimes {
  double total_ms = 0;
  std::vector<double> page_ms;  // in page order
  int paints = 0;               // of the list being filled
  int round_trips = 0;          // calls of the workflows into the window

  // The mean page time over the first (or last) tenth of the pages, at least one page.
  double tenth_ms(bool last) const {
    if (page_ms.empty()) return 0;
    const std::size_t n = std::max<std::size_t>(1, page_ms.size() / 10);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += page_ms[last ? page_ms.size() - 1 - i : i];
    return sum / static_cast<double>(n);
  }
};

std::vector<double> page_intervals(const std::vector<Clock::time_point>& captions) {
  std::vector<double> pages;
  for (std::size_t i = 1; i < captions.size(); ++i)
    pages.push_back(ms_between(captions[i - 1], captions[i]));
  return pages;
}

// Counts the paints of the widgets it watches.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The real window, shown, with the real workflows on real threads; a search
// notes its caption updates. The benchmark's thread is the window's.
class WindowRoad {
 public:
  WindowRoad() : window_(Text(platform().base()), "", workers()) {
    window_.show();
    if (!QTest::qWaitForWindowExposed(&window_)) std::abort();
    window_.findChild<ReportView*>(to_qstring("超级列表框1"_gbk))
        ->viewport()
        ->installEventFilter(&albums_painted_);
    window_.findChild<ReportView*>(to_qstring("超级列表框2"_gbk))
        ->viewport()
        ->installEventFilter(&tracks_painted_);
  }
  ~WindowRoad() { wait_for_workers(); }

  // Types keyword and clicks 按钮1.
  RoadTimes search(const Text& keyword) {
    window_.findChild<QLineEdit*>(to_qstring("编辑框1"_gbk))->setText(to_qstring(keyword));
    const int paints_before = albums_painted_.paints;
    const Clock::time_point start = Clock::now();
    window_.findChild<QPushButton*>(to_qstring("按钮1"_gbk))->click();
    const Clock::time_point end = wait_for_workers();
    return {ms_between(start, end), page_intervals(search_captions_),
            albums_painted_.paints - paints_before, search_round_trips_};
  }

  // Clicks the first album of the list, then chooses every other page of the
  // selector in turn.
  RoadTimes list_every_page() {
    auto* albums = window_.findChild<ReportView*>(to_qstring("超级列表框1"_gbk));
    auto* pages = window_.findChild<PageSelector*>(to_qstring("组合框1"_gbk));
    RoadTimes times;
    const int paints_before = tracks_painted_.paints;
    listing_round_trips_ = 0;
    Clock::time_point start = Clock::now();
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                      albums->visualRect(albums->model()->index(0, 1)).center());
    times.page_ms.push_back(ms_between(start, wait_for_workers()));
    for (int entry = 1; entry < pages->count(); ++entry) {
      if (pages->itemData(entry).toInt() == kEveryPage) continue;  // numbered pages only
      start = Clock::now();
      // What a choice from the open list does, without the list's animation.
      pages->setCurrentIndex(entry);
      emit pages->activated(entry);
      times.page_ms.push_back(ms_between(start, wait_for_workers()));
    }
    for (double page : times.page_ms) times.total_ms += page;
    times.paints = tracks_painted_.paints - paints_before;
    times.round_trips = listing_round_trips_;
    return times;
  }

  // Clicks the first album of the list, then chooses 全部, the selector's
  // last entry; a page's time runs from one page's first row to the next
  // one's (the first from the choice, the last to the worker's end).
  RoadTimes list_whole_album() {
    auto* albums = window_.findChild<ReportView*>(to_qstring("超级列表框1"_gbk));
    auto* pages = window_.findChild<PageSelector*>(to_qstring("组合框1"_gbk));
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                      albums->visualRect(albums->model()->index(0, 1)).center());
    wait_for_workers();
    RoadTimes times;
    const int paints_before = tracks_painted_.paints;
    listing_round_trips_ = 0;
    const Clock::time_point start = Clock::now();
    const int every = pages->count() - 1;
    pages->setCurrentIndex(every);
    emit pages->activated(every);
    const Clock::time_point end = wait_for_workers();
    std::vector<Clock::time_point> marks = {start};
    if (!listing_pages_.empty())
      marks.insert(marks.end(), listing_pages_.begin() + 1, listing_pages_.end());
    marks.push_back(end);
    times.page_ms = page_intervals(marks);
    times.total_ms = ms_between(start, end);
    times.paints = tracks_painted_.paints - paints_before;
    times.round_trips = listing_round_trips_;
    return times;
  }

  Controls& controls() { return window_.controls(); }

 private:
  Workers workers() {
    Workers w;
    w.search = [this](const Workbench& bench, Job job) {
      CaptionClock clock(bench.controls);
      search_albums({clock, bench.state, bench.site_base, bench.working_directory}, job);
      // Read once the worker has ended.
      search_captions_ = clock.times();
      search_round_trips_ = clock.round_trips();
    };
    w.listing = [this](const Workbench& bench, Job job) {
      PageClock probe(bench.controls);
      list_album_tracks({probe, bench.state, bench.site_base, bench.working_directory}, job);
      listing_round_trips_ += probe.round_trips();
      listing_pages_ = probe.times();  // read once the worker has ended
    };
    w.start = [this](std::function<void()> routine) {
      ++running_;
      const bool started = start_worker([this, routine = std::move(routine)] {
        routine();
        {
          std::lock_guard lock(ended_mutex_);
          ended_ = Clock::now();
        }
        --running_;
        // Wakes the window's thread, which waits for events.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
      });
      if (!started) --running_;
      return started;
    };
    return w;
  }

  // Runs the event loop, as the program does, until every worker has ended;
  // gives the moment the last one ended.
  Clock::time_point wait_for_workers() {
    while (running_ > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::lock_guard lock(ended_mutex_);
    return ended_;
  }

  std::atomic<int> running_{0};
  std::mutex ended_mutex_;
  Clock::time_point ended_;
  std::vector<Clock::time_point> search_captions_;
  int search_round_trips_ = 0;
  int listing_round_trips_ = 0;
  std::vector<Clock::time_point> listing_pages_;
  PaintCounter albums_painted_;
  PaintCounter tracks_painted_;
  MainWindow window_;  // last: its workers use the members above
};

// Runs routine on a thread of its own, as the window's handlers run a
// workflow, and waits for it: on the benchmark's thread, the window's, the
// workflow's text work would let the window's events run.
template <typename Routine>
void on_a_worker(Routine routine) {
  std::thread(routine).join();
}

// The same workflows on in-memory controls, each on a worker of its own.
RoadTimes search_in_memory(const Text& keyword) {
  testing::MemoryWindow memory{Text(platform().base())};
  CaptionClock clock(memory.controls);
  const Workbench bench{clock, memory.state, memory.bench.site_base, {}};
  const Clock::time_point start = Clock::now();
  on_a_worker([&, job = memory.query(keyword)] { search_albums(bench, job); });
  return {ms_between(start, Clock::now()), page_intervals(clock.times()), 0, clock.round_trips()};
}

RoadTimes list_every_page_in_memory(const Text& album_keyword) {
  testing::MemoryWindow memory{Text(platform().base())};
  on_a_worker([&] { memory.search(album_keyword); });
  RoadTimes times;
  Clock::time_point start = Clock::now();
  on_a_worker([&, job = memory.click_album(0)] { list_album_tracks(memory.bench, job); });
  times.page_ms.push_back(ms_between(start, Clock::now()));
  const auto entries = memory.controls.entries(Control::组合框1);
  for (int entry = 1; entry < static_cast<int>(entries.size()); ++entry) {
    if (entries[static_cast<std::size_t>(entry)].value == kEveryPage) continue;
    start = Clock::now();
    on_a_worker([&, job = memory.choose_page(entry)] { list_album_tracks(memory.bench, job); });
    times.page_ms.push_back(ms_between(start, Clock::now()));
  }
  for (double page : times.page_ms) times.total_ms += page;
  return times;
}

// 全部 on in-memory controls, as list_whole_album does through the window.
RoadTimes list_whole_album_in_memory(const Text& album_keyword) {
  testing::MemoryWindow memory{Text(platform().base())};
  on_a_worker([&] { memory.search(album_keyword); });
  on_a_worker([&, job = memory.click_album(0)] { list_album_tracks(memory.bench, job); });
  PageClock clock(memory.controls);
  const Workbench bench{clock, memory.state, memory.bench.site_base, {}};
  const int every = static_cast<int>(memory.controls.entries(Control::组合框1).size()) - 1;
  const Clock::time_point start = Clock::now();
  on_a_worker([&, job = memory.choose_page(every)] { list_album_tracks(bench, job); });
  const Clock::time_point end = Clock::now();
  const std::vector<Clock::time_point> pages = clock.times();
  std::vector<Clock::time_point> marks = {start};
  if (!pages.empty()) marks.insert(marks.end(), pages.begin() + 1, pages.end());
  marks.push_back(end);
  RoadTimes times;
  times.page_ms = page_intervals(marks);
  times.total_ms = ms_between(start, end);
  times.round_trips = clock.round_trips();
  return times;
}

// Runs both roads once an iteration; the iteration's time is the window's.
template <typename Window, typename Memory>
void compare_roads(benchmark::State& state, Window through_window, Memory in_memory) {
  double memory_ms = 0, ratio = 0, first = 0, last = 0, memory_first = 0, memory_last = 0,
         paint_rate = 0, round_trips = 0;
  for (auto _ : state) {
    const RoadTimes memory = in_memory();
    const RoadTimes window = through_window();
    state.SetIterationTime(window.total_ms / 1000);
    memory_ms += memory.total_ms;
    ratio += window.total_ms / memory.total_ms;
    first += window.tenth_ms(false);
    last += window.tenth_ms(true);
    memory_first += memory.tenth_ms(false);
    memory_last += memory.tenth_ms(true);
    paint_rate += window.paints / (window.total_ms / 1000);
    round_trips += static_cast<double>(window.round_trips) / window.page_ms.size();
  }
  const auto mean = [](double sum) {
    return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
  };
  state.counters["memory_ms"] = mean(memory_ms);
  state.counters["window_per_memory"] = mean(ratio);
  state.counters["first_page_ms"] = mean(first);
  state.counters["last_page_ms"] = mean(last);
  state.counters["memory_first_page_ms"] = mean(memory_first);
  state.counters["memory_last_page_ms"] = mean(memory_last);
  state.counters["paints_per_s"] = mean(paint_rate);
  state.counters["round_trips_per_page"] = mean(round_trips);
}

void BM_SearchThroughTheWindow(benchmark::State& state) {
  const Text keyword = "albums" + std::to_string(state.range(0));
  WindowRoad window;
  compare_roads(
      state,
      [&] {
        RoadTimes times = window.search(keyword);
        if (window.controls().table_row_count(Control::超级列表框1) != state.range(0))
          state.SkipWithError("the window did not list every album");
        return times;
      },
      [&] { return search_in_memory(keyword); });
}
BENCHMARK(BM_SearchThroughTheWindow)
    ->ArgName("albums")
    ->Arg(2000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_AlbumPagesThroughTheWindow(benchmark::State& state) {
  const Text keyword = "tracks2000";
  WindowRoad window;
  window.search(keyword);
  compare_roads(
      state,
      [&] {
        RoadTimes times = window.list_every_page();
        if (times.page_ms.size() != 20 ||
            window.controls().table_get_cell(kTrackList, 99, kTrackIdColumn) != "8003000")
          state.SkipWithError("the window did not list every page");
        return times;
      },
      [&] { return list_every_page_in_memory(keyword); });
}
BENCHMARK(BM_AlbumPagesThroughTheWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// 全部 over an album of 10,000 tracks: its 100 pages listed one after the
// other into the track list.
void BM_WholeAlbumThroughTheWindow(benchmark::State& state) {
  const Text keyword = "tracks10000";
  WindowRoad window;
  window.search(keyword);
  compare_roads(
      state,
      [&] {
        RoadTimes times = window.list_whole_album();
        if (times.page_ms.size() != 100 || window.controls().table_row_count(kTrackList) != 10000 ||
            window.controls().table_get_cell(kTrackList, 9999, kTrackIdColumn) != "8020000")
          state.SkipWithError("the window did not list the whole album");
        return times;
      },
      [&] { return list_whole_album_in_memory(keyword); });
}
BENCHMARK(BM_WholeAlbumThroughTheWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns when XDG_RUNTIME_DIR is unset; give it a private one.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    char dir[] = "/tmp/orvendel-runtime-XXXXXX";
    if (mkdtemp(dir) != nullptr) qputenv("XDG_RUNTIME_DIR", dir);
  }
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A whole page of an album downloaded by the program, beside the curl
// command-line tool fetching the same URLs, and one large file saved by both.
//
// BM_DownloadPage: the 100 tracks of one album page saved through the
// window's download (download_tracks on in-memory controls) from the sample
// platform running as a process of its own, distance_ms away (each new
// connection and each answer that much late); then curl fetches the same
// 100 documents and 100 audio files, once as one process that keeps its
// connections, once with 4 transfers at once. Wall time, and CPU time (this
// process's own, against curl's as a child), and their ratios. Interleaved
// with these, a page of 100 tracks one of which is cut off every time
// (/album/8004) is saved the same way: the time until its 99 others are
// saved, against the time until every track of the faultless page is
// (others_vs_page; 1 when the others do not wait for the failing one, whose
// own retries go on for seconds after).
//
// BM_LargeFile: one MPEG file of 1 GiB saved (and tagged) by
// save_url_to_file and by curl from a server on 127.0.0.1, as a new file and
// over an earlier one (which the program flushes to disk first; curl never
// does): the throughputs, their ratio, and how much the resident memory of
// this process grew while saving.
//
// BM_TaggingOnAPage: the 100 tracks of an album page on loopback saved by a
// download run with its tags and without (DownloadPlan::tag), interleaved,
// ten of each, in alternating order: the medians and their ratio
// (tagged_vs_untagged).
//
// BM_AlbumAlreadyThere: an album whose every file is whole on disk read
// again: its album pages read through the site-reading road
// (read_album_pages), then a download run over their tracks, which finds
// every file there and fetches one document and no audio; beside curl
// fetching the same album pages and that one document (one process that
// keeps its connection). The page of 100 (/album/1001 page 1) and the album
// of ten pages of 100 (/album/8005), on loopback and distance_ms away (the
// files saved on loopback first): the medians and their ratio
// (run_vs_curl), with the documents and audio the run fetched. Beside them
// the same download by orvendel-cli, a process as curl is (cli_vs_curl).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bulk_server.h"
#include "catalogue/album_on_disk.h"
#include "catalogue/audio_file.h"
#include "catalogue/download_run.h"
#include "catalogue/page_readers.h"
#include "catalogue/site_pages.h"
#include "processes.h"
#include "resident_memory.h"
#include "sample_platform/catalogue.h"
#include "support/temporary_folder.h"
#include "tests/workflows/memory_controls.h"
#include "text/gbk_literal.h"
#include "web/code_pages.h"
#include "workflows/list_layout.h"
#include "workflows/shared_state.h"
#include "workflows/workbench.h"
#include "workflows/workflows.h"

namespace orvendel {
namespace {

using benchmarks::BulkServer;
using benchmarks::median;
using benchmarks::run;
using benchmarks::SamplePlatformProcess;
using benchmarks::seconds_since;
using benchmarks::spawn;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// User and system CPU time of RUSAGE_SELF or RUSAGE_CHILDREN, in seconds.
struct CpuTime {
  double user = 0, system = 0;

  CpuTime operator-(const CpuTime& o) const { return {user - o.user, system - o.system}; }
  CpuTime& operator+=(const CpuTime& o) {
    user += o.user;
    system += o.system;
    return *this;
  }
  double total() const { return user + system; }
};
CpuTime cpu_time(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

using testing::TemporaryFolder;

// The window's controls in memory, noting when a track's row last said that
// its file is in place.
class TimedControls : public testing::MemoryControls {
 public:
  void table_set_cell(Control list, int row, int column, const Text& text) override {
    MemoryControls::table_set_cell(list, row, column, text);
    if (list != kTrackList || column != kTrackStatusColumn || text != "已完成"_gbk) return;
    std::lock_guard lock(mutex_);
    ++saved_;
    last_saved_ = Clock::now();
  }
  // Tracks saved since the last call, and the time the last of them was.
  std::pair<int, Clock::time_point> take_saved() {
    std::lock_guard lock(mutex_);
    return {std::exchange(saved_, 0), last_saved_};
  }

 private:
  std::mutex mutex_;
  int saved_ = 0;
  Clock::time_point last_saved_;
};

// One album page listed in the window, as an album listing leaves it, and
// its download.
class PageWindow {
 public:
  PageWindow(const std::string& base, const fs::path& folder, const sample::Album& album)
      : bench_{controls_, state_, utf8_to_gbk(base), utf8_to_gbk(folder.string())} {
    for (const sample::Track* track : sample::Catalogue::album_page(album, 1)) {
      const int row = controls_.table_append_row(kTrackList);
      controls_.table_set_cell(kTrackList, row, kTrackIdColumn, track->id);
    }
  }
  struct Download {
    double wall = 0;      // seconds until the download returned
    double saved_in = 0;  // seconds until the last track saved was
    int saved = 0;        // tracks saved
  };
  Download download() {
    controls_.take_saved();
    const Clock::time_point start = Clock::now();
    download_tracks(bench_);
    const double wall = seconds_since(start);
    const auto [saved, last] = controls_.take_saved();
    return {wall, std::chrono::duration<double>(last - start).count(), saved};
  }

 private:
  TimedControls controls_;
  SharedState state_;
  const Workbench bench_;
};

// Wall and CPU seconds of one way of fetching, summed over the iterations.
struct Cost {
  double wall = 0;
  CpuTime cpu;
};

void BM_DownloadPage(benchmark::State& state) {
  const int distance_ms = static_cast<int>(state.range(0));
  const SamplePlatformProcess platform(distance_ms);
  const TemporaryFolder folder{"orvendel-bench"};
  const fs::path ours = folder.path() / "ours", theirs = folder.path() / "curl";
  fs::create_directories(ours);

  // The page's tracks listed as an album listing leaves them, and the same
  // URLs for curl: each document, then each audio file at high quality.
  const sample::Album& album = *sample::catalogue().find_album("/album/1001");
  const sample::Album& cut_album = *sample::catalogue().find_album("/album/8004");
  PageWindow window(platform.base(), ours, album), cut_page(platform.base(), ours, cut_album);
  const int page_tracks = static_cast<int>(sample::Catalogue::album_page(album, 1).size());
  const int cut_page_tracks = static_cast<int>(sample::Catalogue::album_page(cut_album, 1).size());
  const fs::path config = folder.path() / "curl.config";
  {
    std::ofstream urls(config);
    for (const sample::Track* track : sample::Catalogue::album_page(album, 1)) {
      urls << "url = \"" << platform.base() << "/tracks/" << track->id << ".json\"\n"
           << "output = \"" << (theirs / (track->id + ".json")).string() << "\"\n"
           << "url = \"" << platform.base() << sample::audio_path(*track, sample::Quality::kHigh)
           << "\"\noutput = \"" << (theirs / (track->id + ".mp3")).string() << "\"\n";
    }
  }
  const std::vector<std::string> curl = {
      "curl", "--silent", "--show-error", "--no-progress-meter", "--config", config.string()};
  const std::vector<std::string> curl4 = [&] {
    std::vector<std::string> four_at_once = curl;
    four_at_once.insert(four_at_once.begin() + 1, {"--parallel", "--parallel-max", "4"});
    return four_at_once;
  }();

  Cost program, one, four;
  double page_saved = 0, others_saved = 0;
  bool whole = true;
  for (auto _ : state) {
    // Every run saves into empty folders.
    for (const fs::path& saved : {ours / *album.title, ours / *cut_album.title, theirs})
      fs::remove_all(saved);
    fs::create_directories(theirs);
    CpuTime cpu = cpu_time(RUSAGE_SELF);
    const PageWindow::Download page = window.download();
    program.wall += page.wall;
    program.cpu += cpu_time(RUSAGE_SELF) - cpu;
    whole = whole && page.saved == page_tracks;
    for (auto [command, cost] : {std::pair{&curl, &one}, std::pair{&curl4, &four}}) {
      const Clock::time_point start = Clock::now();
      cpu = cpu_time(RUSAGE_CHILDREN);
      whole = run(*command) && whole;
      cost->wall += seconds_since(start);
      cost->cpu += cpu_time(RUSAGE_CHILDREN) - cpu;
    }
    state.SetIterationTime(page.wall);

    // The page with one track cut off, in the same iteration as the
    // faultless one, so that both meet the same load of the machine.
    const PageWindow::Download others = cut_page.download();
    whole = whole && others.saved == cut_page_tracks - 1;
    page_saved += page.saved_in;
    others_saved += others.saved_in;
    std::fprintf(stderr,
                 "distance %d ms: the page saved in %.3f s, the 99 others in %.3f s: %.3f\n",
                 distance_ms, page.saved_in, others.saved_in, others.saved_in / page.saved_in);
  }
  if (!whole) state.SkipWithError("a track was not saved");

  const double n = static_cast<double>(state.iterations());
  state.counters["wall_s"] = program.wall / n;
  state.counters["user_s"] = program.cpu.user / n;
  state.counters["sys_s"] = program.cpu.system / n;
  state.counters["curl_wall_s"] = one.wall / n;
  state.counters["curl_user_s"] = one.cpu.user / n;
  state.counters["curl_sys_s"] = one.cpu.system / n;
  state.counters["curl4_wall_s"] = four.wall / n;
  state.counters["wall_vs_curl"] = program.wall / one.wall;
  state.counters["cpu_vs_curl"] = program.cpu.total() / one.cpu.total();
  state.counters["wall_vs_curl4"] = program.wall / four.wall;
  state.counters["page_saved_s"] = page_saved / n;
  state.counters["others_saved_s"] = others_saved / n;
  state.counters["others_vs_page"] = others_saved / page_saved;
}
BENCHMARK(BM_DownloadPage)
    ->ArgName("distance_ms")
    ->Arg(50)
    ->Arg(0)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the large file's tag records.
const TrackTag kLargeFileTag{.title = "第1集",
                             .album = "大文件",
                             .track_number = 1,
                             .track_count = 1,
                             .owner = "http://127.0.0.1",
                             .track_id = "1",
                             .quality = "high"};

void BM_LargeFile(benchmark::State& state) {
  constexpr int kMib = 1024;
  // Replacing an earlier file, the new one is flushed to disk before it takes
  // its place; a new one is not.
  const bool replacing = state.range(0) != 0;
  const BulkServer server;
  const TemporaryFolder folder{"orvendel-bench"};
  const std::string ours = folder.path().string(), theirs = (folder.path() / "curl.mp3").string();
  double program = 0, curl = 0, growth_mib = 0;
  bool saved = true;
  for (auto _ : state) {
    if (replacing) std::ofstream(folder.path() / "track.mp3") << "earlier";
    benchmarks::reset_peak();
    const long resident = benchmarks::status_kib("VmRSS");
    auto start = Clock::now();
    saved = save_url_to_file(server.url(kMib), ours, "track.mp3", kLargeFileTag).whole() && saved;
    const double wall = seconds_since(start);
    program += wall;
    growth_mib = std::max(growth_mib, (benchmarks::status_kib("VmHWM") - resident) / 1024.0);
    start = Clock::now();
    saved =
        run({"curl", "--silent", "--show-error", "--output", theirs, server.url(kMib)}) && saved;
    curl += seconds_since(start);
    fs::remove(folder.path() / "track.mp3");
    fs::remove(theirs);
    state.SetIterationTime(wall);
  }
  if (!saved) state.SkipWithError("a download failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["MiB_per_s"] = kMib * n / program;
  state.counters["curl_MiB_per_s"] = kMib * n / curl;
  state.counters["throughput_vs_curl"] = curl / program;
  state.counters["peak_growth_MiB"] = growth_mib;
}
BENCHMARK(BM_LargeFile)
    ->ArgName("replacing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The tracks of an album's pages (every page when pages is empty) as a
// download plan would list them, read as the command line reads them.
struct ListedAlbum {
  std::vector<TrackToFetch> tracks;
  int track_count = 0;
  bool read = false;
};
ListedAlbum list_album(const std::string& base, const std::string& path,
                       const std::vector<int>& pages = {}) {
  ListedAlbum listed;
  const auto fetch = [&](int n) {
    return fetch_site_page(utf8_to_gbk(base + path + "?page=" + std::to_string(n)));
  };
  const SitePage first_page = fetch(1);
  const AlbumPage first = read_album_page(first_page.text);
  listed.track_count = first.track_count;
  const ListingEnd end = read_album_pages(
      first, FirstPage::kListed, pages, fetch,
      [&](int n, const AlbumPage& page) {
        for (std::size_t i = 0; i < page.tracks.size(); ++i) {
          const int place = (n - 1) * sample::kTracksPerAlbumPage + static_cast<int>(i) + 1;
          listed.tracks.push_back(
              {static_cast<int>(listed.tracks.size()), page.tracks[i].id, place});
        }
        return true;
      },
      FailedPage::kStop);
  listed.read = first_page.arrived() && end.why == ListingEnd::Why::kLastPage;
  return listed;
}

// How a run ended: the tracks of each outcome and the transfers it made.
struct RunTally {
  int done = 0, already_there = 0, other = 0;
  int documents = 0;  // document transfers of the tracks already there
};
RunTally run_plan(const DownloadPlan& plan) {
  std::mutex mutex;
  RunTally tally;
  DownloadEvents events;
  events.ended = [&](const TrackEnded& e) {
    const std::lock_guard lock(mutex);
    if (e.outcome == TrackOutcome::kDone) {
      ++tally.done;
    } else if (e.outcome == TrackOutcome::kAlreadyThere) {
      ++tally.already_there;
      tally.documents += e.attempts;
    } else {
      ++tally.other;
    }
  };
  run_downloads(plan, events);
  return tally;
}

void BM_TaggingOnAPage(benchmark::State& state) {
  const SamplePlatformProcess platform(0);
  const TemporaryFolder folder{"orvendel-bench"};
  const ListedAlbum page = list_album(platform.base(), "/album/1001", {1});
  const sample::Album& album = *sample::catalogue().find_album("/album/1001");
  std::vector<double> tagged, untagged;
  bool whole = page.read;
  bool tag_first = true;  // the order alternates, so that neither always runs on the other's heels
  for (auto _ : state) {
    for (const bool tag : {tag_first, !tag_first}) {
      fs::remove_all(folder.path() / *album.title);
      const DownloadPlan plan{.tracks = page.tracks,
                              .site_base = utf8_to_gbk(platform.base()),
                              .working_directory = utf8_to_gbk(folder.path().string()),
                              .album_track_count = page.track_count,
                              .tag = tag};
      const Clock::time_point start = Clock::now();
      const RunTally tally = run_plan(plan);
      (tag ? tagged : untagged).push_back(seconds_since(start));
      whole = whole && tally.done == static_cast<int>(page.tracks.size());
    }
    state.SetIterationTime(tagged.back());
    tag_first = !tag_first;
  }
  if (!whole) state.SkipWithError("a track was not saved");
  state.counters["tagged_s"] = median(tagged);
  state.counters["untagged_s"] = median(untagged);
  state.counters["tagged_vs_untagged"] = median(tagged) / median(untagged);
}
BENCHMARK(BM_TaggingOnAPage)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AlbumAlreadyThere(benchmark::State& state) {
  const std::string path = state.range(0) == 1 ? "/album/1001" : "/album/8005";
  const std::vector<int> pages = state.range(0) == 1 ? std::vector<int>{1} : std::vector<int>{};
  const int distance_ms = static_cast<int>(state.range(1));
  // Saved close by; then served from afar on the same port, so that the
  // files' tags name the same site.
  std::optional<SamplePlatformProcess> platform(std::in_place, 0);
  const TemporaryFolder folder{"orvendel-bench"};
  const auto plan_of = [&](const ListedAlbum& listed) {
    return DownloadPlan{.tracks = listed.tracks,
                        .site_base = utf8_to_gbk(platform->base()),
                        .working_directory = utf8_to_gbk(folder.path().string()),
                        .album_track_count = listed.track_count};
  };
  // Saved once, so that every file is whole on disk.
  const ListedAlbum saved = list_album(platform->base(), path, pages);
  bool whole = saved.read && run_plan(plan_of(saved)).done == static_cast<int>(saved.tracks.size());
  if (distance_ms > 0) {
    const int port = platform->port();
    platform.reset();
    platform.emplace(distance_ms, port);
  }

  // curl fetches the same album pages and the first track's document.
  const fs::path config = folder.path() / "curl.config";
  {
    std::ofstream urls(config);
    const int page_count = pages.empty() ? (static_cast<int>(saved.tracks.size()) + 99) / 100 : 1;
    for (int n = 1; n <= page_count; ++n) {
      urls << "url = \"" << platform->base() << path << "?page=" << n
           << "\"\noutput = \"/dev/null\"\n";
    }
    urls << "url = \"" << platform->base() << "/tracks/" << saved.tracks.at(0).id
         << ".json\"\noutput = \"/dev/null\"\n";
  }
  const std::vector<std::string> curl = {"curl", "--silent", "--show-error", "--config",
                                         config.string()};
  // The command line run as a user runs it every week, a process beside
  // curl's: its start, its reading of the pages and the folder, its end.
  std::vector<std::string> cli = {ORVENDEL_CLI, "--site-base", platform->base(), "download", path};
  if (pages.empty()) {
    cli.push_back("--all");
  } else {
    cli.insert(cli.end(), {"--page", std::to_string(pages.front())});
  }

  std::vector<double> ours, theirs, listing, command_line;
  RunTally again;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const ListedAlbum listed = list_album(platform->base(), path, pages);
    listing.push_back(seconds_since(start));
    again = run_plan(plan_of(listed));
    ours.push_back(seconds_since(start));
    whole = whole && listed.read && again.already_there == static_cast<int>(listed.tracks.size());
    start = Clock::now();
    whole = run(curl) && whole;
    theirs.push_back(seconds_since(start));
    start = Clock::now();
    whole = run(cli, folder.path(), true) && whole;
    command_line.push_back(seconds_since(start));
    state.SetIterationTime(ours.back());
  }
  if (!whole) state.SkipWithError("a track was fetched again, or a page or curl failed");
  state.counters["tracks"] = static_cast<double>(saved.tracks.size());
  state.counters["documents"] = again.documents;
  state.counters["audio"] = again.done;
  state.counters["pages_s"] = median(listing);
  {  // the album folder looked through alone
    const sample::Album& album = *sample::catalogue().find_album(path);
    const Clock::time_point start = Clock::now();
    const AlbumOnDisk found = AlbumOnDisk::read(
        utf8_to_gbk((folder.path() / *album.title).string()), utf8_to_gbk(platform->base()));
    state.counters["folder_read_s"] = seconds_since(start);
    whole = whole && found.files().size() == saved.tracks.size();
  }
  state.counters["run_s"] = median(ours);
  state.counters["curl_s"] = median(theirs);
  state.counters["run_vs_curl"] = median(ours) / median(theirs);
  state.counters["cli_s"] = median(command_line);
  state.counters["cli_vs_curl"] = median(command_line) / median(theirs);
}
BENCHMARK(BM_AlbumAlreadyThere)
    ->ArgNames({"pages", "distance_ms"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({1, 50})
    ->Args({10, 50})
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

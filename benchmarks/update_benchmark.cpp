// orvendel-cli update over a library, beside curl fetching the same URLs.
//
// BM_UpdateLibrary: 50 album folders, each the index of a 100-track album
// (/album/2001), the sample platform a process of its own distance_ms away
// (each new connection and each answer that much late). With new 0 every
// folder has held every track: the update reads the 50 album pages and
// nothing else, against `curl --parallel --parallel-max 4` fetching those
// 50 pages. With new 1 each folder lacks its last track: the update also
// fetches 50 documents and 50 audio files, against curl fetching the pages,
// documents and audio four at once. The medians of both, interleaved, and
// their ratio (update_vs_curl); the documents and audio the update fetched.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/album_index.h"
#include "processes.h"
#include "sample_platform/catalogue.h"
#include "support/temporary_folder.h"

namespace orvendel {
namespace {

using benchmarks::Clock;
using benchmarks::median;
using benchmarks::run;
using benchmarks::SamplePlatformProcess;
using benchmarks::seconds_since;
namespace fs = std::filesystem;

constexpr int kFolders = 50;
constexpr const char* kAlbum = "/album/2001";

void BM_UpdateLibrary(benchmark::State& state) {
  const bool fresh = state.range(0) != 0;
  const int distance_ms = static_cast<int>(state.range(1));
  const SamplePlatformProcess platform(distance_ms);
  const testing::TemporaryFolder folder("orvendel-update-benchmark");
  const fs::path library = folder.path() / "library";
  const sample::Album& album = *sample::catalogue().find_album(kAlbum);
  // The track each folder lacks: a whole one (every third is chunked).
  const sample::Track& last = album.tracks.back();

  // Every folder's index: every track held, or all but the last.
  const auto write_library = [&] {
    fs::remove_all(library);
    for (int i = 0; i < kFolders; ++i) {
      const fs::path dir = library / ("album " + std::to_string(i));
      fs::create_directories(dir);
      std::ofstream index(dir / kAlbumIndexName, std::ios::binary);
      index << "orvendel-album 1\nalbum " << kAlbum << "\nsite " << platform.base()
            << "\nquality high\n";
      for (const sample::Track& t : album.tracks)
        if (!fresh || &t != &last) index << "track " << t.id << "\n";
    }
  };

  const fs::path config = folder.path() / "curl.config";
  {
    std::ofstream urls(config);
    for (int i = 0; i < kFolders; ++i) {
      urls << "url = \"" << platform.base() << kAlbum << "?page=1\"\noutput = \"/dev/null\"\n";
      if (!fresh) continue;
      urls << "url = \"" << platform.base() << "/tracks/" << last.id
           << ".json\"\noutput = \"/dev/null\"\n";
      urls << "url = \"" << platform.base() << "/audio/" << last.id
           << "-64.mp3\"\noutput = \"/dev/null\"\n";
    }
  }
  const std::vector<std::string> curl = {
      "curl",           "--silent", "--show-error", "--no-progress-meter", "--parallel",
      "--parallel-max", "4",        "--config",     config.string()};
  const std::vector<std::string> update = {ORVENDEL_CLI, "--site-base", platform.base(), "update",
                                           library.string()};

  bool whole = true;
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    write_library();
    Clock::time_point start = Clock::now();
    whole = run(update, folder.path(), true) && whole;
    ours.push_back(seconds_since(start));
    start = Clock::now();
    whole = run(curl) && whole;
    theirs.push_back(seconds_since(start));
    state.SetIterationTime(ours.back());
  }
  int saved = 0;
  for (int i = 0; i < kFolders; ++i)
    saved += fs::exists(library / ("album " + std::to_string(i)) / (last.title + ".mp3"));
  if (!whole || saved != (fresh ? kFolders : 0))
    state.SkipWithError("the update or curl failed, or the files are not as they should be");
  state.counters["saved"] = saved;
  state.counters["update_s"] = median(ours);
  state.counters["curl_s"] = median(theirs);
  state.counters["update_vs_curl"] = median(ours) / median(theirs);
}
BENCHMARK(BM_UpdateLibrary)
    ->ArgNames({"new", "distance_ms"})
    ->Args({0, 50})
    ->Args({1, 50})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

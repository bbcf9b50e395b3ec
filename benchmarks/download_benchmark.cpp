// Saving an audio file streams it to disk: the memory a download needs does
// not grow with the size of the file. Reported as the growth of the peak
// resident set during one download, for files of several sizes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bulk_server.h"
#include "catalogue/audio_file.h"
#include "resident_memory.h"

namespace orvendel {
namespace {

using benchmarks::BulkServer;
using benchmarks::reset_peak;
using benchmarks::status_kib;

void BM_SaveUrlToFile(benchmark::State& state) {
  static BulkServer server;
  const int mib = static_cast<int>(state.range(0));
  char pattern[] = "/tmp/orvendel-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  double growth_mib = 0;
  bool saved = true;
  for (auto _ : state) {
    reset_peak();
    const long before = status_kib("VmRSS");
    saved = save_url_to_file(server.url(mib), folder, "track.mp3").whole() && saved;
    growth_mib = std::max(growth_mib, (status_kib("VmHWM") - before) / 1024.0);
  }
  std::filesystem::remove_all(folder);
  if (!saved) state.SkipWithError("a download failed");
  state.counters["peak_growth_MiB"] = growth_mib;
  state.SetBytesProcessed(state.iterations() * (static_cast<std::int64_t>(mib) << 20));
}
BENCHMARK(BM_SaveUrlToFile)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

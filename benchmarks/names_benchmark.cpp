// Making a file name of a track title: the work grows with the title's
// length no faster than one conversion of it does. Reported as the ratio of
// the default name template's file_name to one GBK -> UTF-8 conversion of the same title, both
// timed in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "catalogue/name_template.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

// A title of about mib MiB: Chinese text with characters file names may not
// hold and a euro sign among them.
Text long_title(std::int64_t mib) {
  const Text piece = "第1集:赤壁之战/火烧连营€?"_gbk;
  Text title;
  title.reserve(static_cast<std::size_t>(mib << 20) + piece.size());
  while (title.size() < static_cast<std::size_t>(mib << 20)) title += piece;
  return title;
}

void BM_TrackFileNameOfALongTitle(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const Text title = long_title(state.range(0));
  std::chrono::duration<double> naming{}, converting{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(NameTemplate().file_name({.title = title}));
    const auto named = Clock::now();
    benchmark::DoNotOptimize(convert_encoding(title, Encoding::kGbk, Encoding::kUtf8));
    const auto converted = Clock::now();
    naming += named - start;
    converting += converted - named;
  }
  state.counters["ratio_to_one_conversion"] = naming.count() / converting.count();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(title.size()));
}
BENCHMARK(BM_TrackFileNameOfALongTitle)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

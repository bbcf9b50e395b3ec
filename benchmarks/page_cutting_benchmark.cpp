// Reading pages: conversion to GBK, then the page readers the workflows use,
// on a full result page (20 albums) and a full album page (100 tracks). And
// the search beneath the readers, side by side with memmem on 16 MiB.
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>

#include "catalogue/page_readers.h"
#include "sample_platform/pages.h"
#include "support/test_text.h"
#include "text/text_search.h"
#include "web/code_pages.h"

namespace orvendel {
namespace {

const std::string& result_page() {
  static const std::string page = sample::detail::search_page(testing::utf8(u8"故事"), 1);
  return page;
}

const std::string& album_page() {
  static const std::string page =
      sample::detail::album_page(*sample::catalogue().find_album("/album/1001"), 1);
  return page;
}

void BM_ConvertPageToGbk(benchmark::State& state) {
  const std::string& page = result_page();
  for (auto _ : state) benchmark::DoNotOptimize(utf8_to_gbk(page));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ConvertPageToGbk);

void BM_ReadSearchPage(benchmark::State& state) {
  const Text page = utf8_to_gbk(result_page());
  std::size_t albums = 0;
  for (auto _ : state) {
    const SearchPage read = read_search_page(page);
    albums = read.albums.size();
    benchmark::DoNotOptimize(read);
  }
  if (albums != 20) state.SkipWithError("the page should list 20 albums");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * albums));
}
BENCHMARK(BM_ReadSearchPage);

void BM_ReadAlbumPage(benchmark::State& state) {
  const Text page = utf8_to_gbk(album_page());
  std::size_t tracks = 0;
  for (auto _ : state) {
    const AlbumPage read = read_album_page(page);
    tracks = read.tracks.size();
    benchmark::DoNotOptimize(read);
  }
  if (tracks != 100) state.SkipWithError("the page should list 100 tracks");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tracks));
}
BENCHMARK(BM_ReadAlbumPage);

// Result pages in GBK one after another up to 16 MiB, ASCII markup with
// Chinese names, and then a marker found nowhere else.
Text sixteen_mib_page_ending_in(const Text& marker) {
  const Text one = utf8_to_gbk(result_page());
  Text page;
  page.reserve((std::size_t{16} << 20) + one.size() + marker.size());
  while (page.size() < (std::size_t{16} << 20)) page += one;
  return page + marker;
}

// find_text over the whole page against memmem over the same bytes, timed in
// the same run: speed_vs_memmem is memmem's time over find_text's, so 1 is
// as fast as memmem and 0.25 a quarter of its speed. The arguments: 0 an
// ASCII marker, 1 the same with case folding, 2 a GBK marker.
void BM_FindTextAgainstMemmemOn16MiB(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const bool gbk_marker = state.range(0) == 2;
  const bool ignore_case = state.range(0) == 1;
  // "《完》" in GBK, and an ASCII tag.
  const Text marker = gbk_marker ? "\xA1\xB6\xCD\xEA\xA1\xB7" : "<div class=\"the-end\">";
  const Text page = sixteen_mib_page_ending_in(marker);
  const int want = static_cast<int>(page.size() - marker.size()) + 1;
  std::chrono::duration<double> finding{}, memmem_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    const int found = find_text(page, marker, 1, ignore_case);
    const auto found_at = Clock::now();
    const void* hit = memmem(page.data(), page.size(), marker.data(), marker.size());
    const auto hit_at = Clock::now();
    benchmark::DoNotOptimize(hit);
    if (found != want) state.SkipWithError("find_text missed the marker");
    finding += found_at - start;
    memmem_time += hit_at - found_at;
  }
  state.counters["speed_vs_memmem"] = memmem_time.count() / finding.count();
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_FindTextAgainstMemmemOn16MiB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvendel

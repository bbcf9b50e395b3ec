// Reading pages: conversion to GBK, then the page readers the workflows use,
// on a full result page (20 albums) and a full album page (100 tracks).
#include <benchmark/benchmark.h>

#include "catalogue/page_readers.h"
#include "sample_platform/pages.h"
#include "support/test_text.h"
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

}  // namespace
}  // namespace orvendel

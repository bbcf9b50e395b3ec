/*
 * Each handler step below prepares the window and shared state before its worker runs. It starts a
 * new job, clears what the previous listing or search wrote, and stores what the worker reads: the
 * album path, first_load and current_page.
 */
#include "workflows/handler_steps.h"

#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel {

Job begin_search(const Workbench& bench) {
  const Job job = bench.state.searches.start();
  bench.controls.table_clear(kAlbumList);
  return job;
}

Job begin_album_listing(const Workbench& bench) {
  const Job job = bench.state.listings.start();
  // With no row selected the row is -1, and table_get_cell then gives "", so the listed album path
  // is "".
  bench.state.listed_album.set(bench.controls.table_get_cell(
      kAlbumList, bench.controls.table_selected_row(kAlbumList), kAlbumPathColumn));
  bench.controls.selector_clear(Control::组合框1);
  bench.controls.table_clear(kTrackList);
  bench.state.listed_tracks.clear();
  bench.controls.set_caption(Control::分组框2, "下载"_gbk);
  bench.controls.set_tooltip(Control::分组框2, {});
  bench.controls.set_enabled(Control::按钮2, true);  // a superseded 全部 listing leaves it off
  // first_load true makes list_album_tracks fill the page selector; listing starts at page 1.
  bench.state.first_load.store(true, std::memory_order_relaxed);
  bench.state.current_page.store(1, std::memory_order_relaxed);
  return job;
}

Job begin_page_listing(const Workbench& bench) {
  const Job job = bench.state.listings.start();
  bench.controls.table_clear(kTrackList);
  bench.state.listed_tracks.clear();
  bench.controls.set_caption(Control::分组框2, "下载"_gbk);
  bench.controls.set_tooltip(Control::分组框2, {});
  bench.controls.set_enabled(Control::按钮2, true);  // a superseded 全部 listing leaves it off
  // A page choice keeps the selector's entries, so first_load is false.
  bench.state.first_load.store(false, std::memory_order_relaxed);
  // The chosen entry's value is the page number; with no entry chosen, selector_value gives -1.
  bench.state.current_page.store(
      bench.controls.selector_value(Control::组合框1,
                                    bench.controls.selector_chosen_index(Control::组合框1)),
      std::memory_order_relaxed);
  return job;
}

}  // namespace orvendel

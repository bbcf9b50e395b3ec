#include "catalogue/download_reasons.h"
#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "workflows/guarded_controls.h"
#include "workflows/item_rows.h"
#include "workflows/list_layout.h"
#include "workflows/workflows.h"

namespace orvendel {

void list_album_tracks(const Workbench& bench, Job job) {
  GuardedControls controls(bench.controls, job);
  // The album whose click started this listing, or the one before a page choice.
  const Text album_path = bench.state.listed_album.get();
  const int page_number = bench.state.current_page.load(std::memory_order_relaxed);
  if (!controls.current()) return;
  const SitePage fetched =
      fetch_site_page(album_page_url(bench.site_base, album_path, page_number));
  if (!fetched.arrived()) {
    // Not an empty album: the 下载 box says the listing failed, its tooltip
    // why, until the next listing.
    controls.in_one_step([&](Controls& window) {
      window.set_caption(Control::分组框2, "下载(无法读取专辑)"_gbk);
      window.set_tooltip(Control::分组框2, transfer_reason(fetched.fetch));
    });
    return;
  }
  const AlbumPage page = read_album_page(fetched.text);

  // The selector's entries and the page's rows land together, and only
  // while the listing is current.
  controls.in_one_step([&](Controls& window) {
    // Read after the page has arrived: only an album click's listing fills the selector.
    if (bench.state.first_load.load(std::memory_order_relaxed)) {
      const int pages = album_page_count(page.track_count);
      for (int n = 1; n <= pages; ++n)
        window.selector_add(Control::组合框1, concat_text("第"_gbk, number_to_text(n), "页"_gbk),
                            n);
      // Adding entries chooses none: the selector shows the page listed.
      window.selector_show(Control::组合框1, page_number - 1);
    }
    int place = (page_number - 1) * kTracksPerAlbumPage;
    for (const TrackSummary& track : page.tracks) {
      ++place;
      if (append_track_row(window, track) >= 0)
        bench.state.listed_tracks.add({.place = place, .file = {}});
    }
  });
}

}  // namespace orvendel

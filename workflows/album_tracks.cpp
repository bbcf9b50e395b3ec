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
namespace {

// Appends page n's tracks of the album at album_path to the track list,
// each with its place in the album beside the list, which also keeps the
// album's count and path.
void append_page(Controls& window, const Workbench& bench, const Text& album_path, int n,
                 const AlbumPage& page) {
  bench.state.listed_tracks.set_album_track_count(page.track_count);
  bench.state.listed_tracks.set_album_path(album_path);
  int on_page = 0;
  for (const TrackSummary& track : page.tracks) {
    ++on_page;
    if (append_track_row(window, track) >= 0)
      bench.state.listed_tracks.add({.place = album_place(n, on_page), .file = {}});
  }
}

// Says in the 下载 box that the listing could not read a page, and why.
void tell_unread(Controls& window, const Text& caption, const Text& reason) {
  window.set_caption(Control::分组框2, caption);
  window.set_tooltip(Control::分组框2, reason);
}

// Every page of the album, one after the other (全部): page 1 fetched for the
// album's count and listed as the first, then each page through the site
// reading road, at most the listing cap, ending early at a page that lists
// nothing, or at one that could not be fetched, which is told. 下载 waits
// meanwhile.
void list_every_page(const Workbench& bench, GuardedControls& controls, const Text& album_path) {
  controls.in_one_step([&](Controls& window) { window.set_enabled(Control::按钮2, false); });
  const auto fetch = [&](int n) {
    return fetch_site_page(album_page_url(bench.site_base, album_path, n));
  };
  const SitePage page_one = fetch(1);
  ListingEnd end{.why = ListingEnd::Why::kFailedPage, .failed_page = 1, .failure = page_one.fetch};
  if (page_one.arrived()) {
    end = read_album_pages(
        read_album_page(page_one.text), FirstPage::kListed, {}, fetch,
        [&](int n, const AlbumPage& page) {
          return controls.in_one_step(
              [&](Controls& window) { append_page(window, bench, album_path, n, page); });
        },
        FailedPage::kStop);
  }
  controls.in_one_step([&](Controls& window) {
    if (end.why == ListingEnd::Why::kFailedPage) {
      tell_unread(window,
                  end.failed_page == 1 ? Text("下载(无法读取专辑)"_gbk)
                                       : concat_text("下载(第"_gbk, number_to_text(end.failed_page),
                                                     "页无法读取)"_gbk),
                  transfer_reason(end.failure));
    }
    window.set_enabled(Control::按钮2, true);
  });
}

}  // namespace

void list_album_tracks(const Workbench& bench, Job job) {
  GuardedControls controls(bench.controls, job);
  // The album whose click started this listing, or the one before a page choice.
  const Text album_path = bench.state.listed_album.get();
  const int page_number = bench.state.current_page.load(std::memory_order_relaxed);
  if (!controls.current()) return;
  if (page_number == kEveryPage) return list_every_page(bench, controls, album_path);
  const SitePage fetched =
      fetch_site_page(album_page_url(bench.site_base, album_path, page_number));
  if (!fetched.arrived()) {
    // Not an empty album: the 下载 box says the listing failed, its tooltip
    // why, until the next listing.
    controls.in_one_step([&](Controls& window) {
      tell_unread(window, "下载(无法读取专辑)"_gbk, transfer_reason(fetched.fetch));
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
      // An album of several pages may be listed whole.
      if (pages > 1) window.selector_add(Control::组合框1, "全部"_gbk, kEveryPage);
      // Adding entries chooses none: the selector shows the page listed.
      window.selector_show(Control::组合框1, page_number - 1);
    }
    append_page(window, bench, album_path, page_number, page);
  });
}

}  // namespace orvendel

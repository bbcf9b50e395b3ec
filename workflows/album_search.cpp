#include "catalogue/download_reasons.h"
#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "catalogue/site_pages.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "workflows/guarded_controls.h"
#include "workflows/item_rows.h"
#include "workflows/workflows.h"

namespace orvendel {
namespace {

Text search_caption(int count, int total) {
  return concat_text("查询("_gbk, number_to_text(count), "/", number_to_text(total), ")");
}

}  // namespace

void search_albums(const Workbench& bench, Job job) {
  GuardedControls controls(bench.controls, job);
  // Result page n for keyword, as 编辑框1 showed it.
  const auto fetch = [&](const Text& keyword, int n) {
    return fetch_site_page(search_page_url(bench.site_base, keyword, n));
  };
  // The first page gives the total; it is fetched again as the first page of the loop.
  const SitePage page_one = fetch(controls.edit_text(Control::编辑框1), 1);
  if (!page_one.arrived()) {
    // Not an empty result: the caption says the search failed, its tooltip why.
    controls.in_one_step([&](Controls& window) {
      window.set_caption(Control::分组框1, "查询(失败)"_gbk);
      window.set_tooltip(Control::分组框1, transfer_reason(page_one.fetch));
    });
    return;
  }
  const SearchPage first = read_search_page(page_one.text);
  const int total = first.total;
  const int pages = search_page_count(total);
  int count = 0;
  // The keyword is read anew for every page, so editing it during a search
  // changes the pages to come. Each page's keyword is read in the step that
  // writes what came before it, right before the page is fetched: a page
  // costs the window one call, and only while the search is current.
  Text keyword;
  const bool current = controls.in_one_step([&](Controls& window) {
    window.set_caption(Control::分组框1, search_caption(count, total));
    window.set_tooltip(Control::分组框1, {});
    keyword = window.edit_text(Control::编辑框1);
  });
  if (!current) return;
  // A page that could not be fetched is passed over; one that arrived and
  // lists nothing is past the last, whatever total the first page claimed.
  const ListingEnd end = read_search_pages(
      first, FirstPage::kFetchedAgain, [&](int n) { return fetch(keyword, n); },
      [&](int n, const SearchPage& page) {
        return controls.in_one_step([&](Controls& window) {
          if (!page.albums.empty()) {
            for (const AlbumSummary& album : page.albums) append_album_row(window, album);
            count += static_cast<int>(page.albums.size());
            window.set_caption(Control::分组框1, search_caption(count, total));
          }
          if (n < pages) keyword = window.edit_text(Control::编辑框1);
        });
      },
      FailedPage::kPassOver);
  // The pages passed over are told in the caption's tooltip.
  if (end.failed_page != 0) {
    controls.in_one_step([&](Controls& window) {
      window.set_tooltip(Control::分组框1,
                         concat_text("第"_gbk, number_to_text(end.failed_page), "页无法读取："_gbk,
                                     transfer_reason(end.failure)));
    });
  }
}

}  // namespace orvendel

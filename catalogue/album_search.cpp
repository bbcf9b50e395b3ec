#include <algorithm>

#include "catalogue/guarded_controls.h"
#include "catalogue/item_rows.h"
#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/workflows.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "web/code_pages.h"
#include "web/web_request.h"

namespace orvendel {
namespace {

constexpr int kAlbumsPerPage = 20;

// The result page n for the keyword in 编辑框1 now: the keyword is read anew
// for every page, so editing it during a search changes the pages to come.
SearchPage fetch_result_page(const Workbench& bench, Controls& controls, int n) {
  const Text keyword = url_encode(controls.edit_text(Control::编辑框1), false, true);
  return read_search_page(utf8_to_gbk(fetch_page(concat_text(
      bench.site_base, "/search/album/kw/", keyword, "/page/", number_to_text(n), "/sc/true"))));
}

Text search_caption(int count, int total) {
  return concat_text("查询("_gbk, number_to_text(count), "/", number_to_text(total), ")");
}

}  // namespace

void search_albums(const Workbench& bench, Job job) {
  GuardedControls controls(bench.controls, job);
  // The first page gives the total; it is fetched again as the first page of the loop.
  const int total = fetch_result_page(bench, controls, 1).total;
  if (!controls.current()) return;
  const int pages = std::min(page_count(total, kAlbumsPerPage), kMaxListingPages);
  int count = 0;
  controls.set_caption(Control::分组框1, search_caption(count, total));
  for (int n = 1; n <= pages && controls.current(); ++n) {
    const SearchPage page = fetch_result_page(bench, controls, n);
    if (page.albums.empty()) continue;
    // The page's rows and the running count land together, and only while
    // the search is current.
    controls.run_as_one_step([&] {
      Controls& window = bench.controls;
      for (const AlbumSummary& album : page.albums) {
        append_row(window, Control::超级列表框1,
                   {album.path, album.name, album.description, album.plays, album.tracks});
      }
      count += static_cast<int>(page.albums.size());
      window.set_caption(Control::分组框1, search_caption(count, total));
    });
  }
}

}  // namespace orvendel

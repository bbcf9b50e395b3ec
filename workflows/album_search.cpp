#include "catalogue/page_readers.h"
#include "catalogue/paging.h"
#include "catalogue/site_addresses.h"
#include "text/gbk_literal.h"
#include "text/text_primitives.h"
#include "web/code_pages.h"
#include "web/web_request.h"
#include "workflows/guarded_controls.h"
#include "workflows/item_rows.h"
#include "workflows/workflows.h"

namespace orvendel {
namespace {

// Result page n for keyword, as 编辑框1 showed it.
SearchPage fetch_result_page(const Workbench& bench, const Text& keyword, int n) {
  return read_search_page(utf8_to_gbk(fetch_page(search_page_url(bench.site_base, keyword, n))));
}

Text search_caption(int count, int total) {
  return concat_text("查询("_gbk, number_to_text(count), "/", number_to_text(total), ")");
}

}  // namespace

void search_albums(const Workbench& bench, Job job) {
  GuardedControls controls(bench.controls, job);
  Controls& window = bench.controls;
  // The first page gives the total; it is fetched again as the first page of the loop.
  const int total = fetch_result_page(bench, controls.edit_text(Control::编辑框1), 1).total;
  if (!controls.current()) return;
  const int pages = search_page_count(total);
  int count = 0;
  // The keyword is read anew for every page, so editing it during a search
  // changes the pages to come. Each page's keyword is read in the step that
  // writes what came before it, right before the page is fetched: a page
  // costs the window one call, and only while the search is current.
  Text keyword;
  controls.run_as_one_step([&] {
    window.set_caption(Control::分组框1, search_caption(count, total));
    keyword = window.edit_text(Control::编辑框1);
  });
  for (int n = 1; n <= pages && controls.current(); ++n) {
    const SearchPage page = fetch_result_page(bench, keyword, n);
    controls.run_as_one_step([&] {
      if (!page.albums.empty()) {
        for (const AlbumSummary& album : page.albums) append_album_row(window, album);
        count += static_cast<int>(page.albums.size());
        window.set_caption(Control::分组框1, search_caption(count, total));
      }
      if (n < pages) keyword = window.edit_text(Control::编辑框1);
    });
  }
}

}  // namespace orvendel

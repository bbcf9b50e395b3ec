/*
 * Builds the site's search, album-page and track-document addresses by joining the site base with
 * fixed path pieces and page numbers.
 */
#include "catalogue/site_addresses.h"

#include "text/text_primitives.h"
#include "web/code_pages.h"

namespace orvendel {

Text search_page_url(const Text& site_base, const Text& keyword, int page) {
  return concat_text(site_base, "/search/album/kw/", url_encode(keyword, false, true), "/page/",
                     number_to_text(page), "/sc/true");
}

// album_path is used as given, with ?page= appended after it.
Text album_page_url(const Text& site_base, const Text& album_path, int page) {
  return concat_text(site_base, album_path, "?page=", number_to_text(page));
}

Text track_document_url(const Text& site_base, const Text& track_id) {
  return concat_text(site_base, "/tracks/", track_id, ".json");
}

}  // namespace orvendel

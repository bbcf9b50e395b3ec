#pragma once
// The addresses of what the platform serves, made from its site base. Every
// front-end (the window's workflows, the download engine, a command line)
// asks here, so that the shape of a page's address stands in one place.

#include "text/text_types.h"

namespace orvendel {

// Result page n of a search: site_base + "/search/album/kw/" + the keyword's
// UTF-8 form percent-encoded (every byte, url_encode(keyword, false, true)) +
// "/page/" + n + "/sc/true". keyword is GBK text:
//   ("http://h.t", "ab", 2) -> "http://h.t/search/album/kw/%61%62/page/2/sc/true",
//   ("http://h.t", "", 1) -> "http://h.t/search/album/kw//page/1/sc/true".
Text search_page_url(const Text& site_base, const Text& keyword, int page);

// Page n of an album: site_base + album_path + "?page=" + n, the path as the
// search page gave it: ("http://h.t", "/album/9", 3) -> "http://h.t/album/9?page=3".
Text album_page_url(const Text& site_base, const Text& album_path, int page);

// A track's JSON document: site_base + "/tracks/" + id + ".json";
// ("http://h.t", "") -> "http://h.t/tracks/.json".
Text track_document_url(const Text& site_base, const Text& track_id);

}  // namespace orvendel

/*
 * Counts a listing's pages, rounding up in double precision, capped for searches and albums.
 */
#include "catalogue/paging.h"

#include <algorithm>

#include "text/text_primitives.h"

namespace orvendel {

int page_count(int total, int per_page) {
  double q = static_cast<double>(total) / per_page;
  // A fraction above 1e-7 of a page rounds up: 21/20 = 1.05 becomes 2.
  if (q - real_to_int(q) > 1e-7) q = real_to_int(q) + 1;
  return real_to_int(q);
}

int search_page_count(int total) {
  return std::min(page_count(total, kAlbumsPerSearchPage), kMaxListingPages);
}

int album_page_count(int track_count) {
  return std::min(page_count(track_count, kTracksPerAlbumPage), kMaxListingPages);
}

}  // namespace orvendel

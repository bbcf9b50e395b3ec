#pragma once
// How many pages a listing of `total` entries needs.

namespace orvendel {

// The site's page sizes: albums on a search result page, tracks on an album page.
inline constexpr int kAlbumsPerSearchPage = 20;
inline constexpr int kTracksPerAlbumPage = 100;

// The most pages a listing is taken to have, whatever total the site
// announces: 10,000 pages hold 200,000 albums of a search (20 a page) or
// 1,000,000 tracks of an album (100 a page), more than any real one has. A
// search fetches at most this many result pages, and the page selector gets
// at most this many entries; the total itself is shown as announced.
inline constexpr int kMaxListingPages = 10000;

// The smallest whole number not below total / per_page, worked out in double
// precision as the site's own paging does (a remainder under 1e-7 of a page
// counts as none): 0 -> 0, 1..20 -> 1, 21 -> 2 for 20 a page. A negative
// total gives 0 or less, which means no page.
int page_count(int total, int per_page);

// The result pages a search of `total` albums reads: page_count at
// kAlbumsPerSearchPage, at most kMaxListingPages: 45 -> 3, 0 -> 0,
// 2,000,000,000 -> 10,000.
int search_page_count(int total);

// The pages of an album of `track_count` tracks, as its page selector lists
// them: page_count at kTracksPerAlbumPage, at most kMaxListingPages:
// 250 -> 3, 100 -> 1, 0 -> 0, 2,000,000,000 -> 10,000.
int album_page_count(int track_count);

// A track's place in its album, counted from 1 across the album's pages:
// the one at place_on_page (from 1) of album page `page` (from 1). Track 3
// of page 2 -> 103; track 1 of page 1 -> 1.
constexpr int album_place(int page, int place_on_page) {
  return (page - 1) * kTracksPerAlbumPage + place_on_page;
}

}  // namespace orvendel

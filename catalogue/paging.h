#pragma once
// How many pages a listing of `total` entries needs.

namespace orvendel {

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

}  // namespace orvendel

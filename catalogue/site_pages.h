#pragma once
// Reading the site: one page (a search result page, an album page, a
// track's document) fetched as GBK text with how its fetch ended, and the
// pages of a search or of an album read in turn, with the rules both
// front-ends follow: how many pages there are, and where the reading ends.

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "catalogue/fetch_outcome.h"
#include "catalogue/page_readers.h"
#include "text/text_types.h"

namespace orvendel {

// One page of the site as it arrived.
struct SitePage {
  // kWhole when the page arrived whole, whatever its content; otherwise why
  // not (fetch_result): a failed page is not an empty page.
  FetchResult fetch;
  // The body, the site's UTF-8 turned into GBK and cut at its first NUL, as
  // far as it arrived: "" when nothing did, the error page of a 404, the
  // first part of a body cut off.
  Text text;
  // The seconds the server's Retry-After asked for, if it sent one.
  std::optional<int> retry_after;

  bool arrived() const { return fetch.whole(); }
};

// Fetches url (a GET with the web request's default headers) and reads it
// as a SitePage. A stop requested gives the fetch up (kTransferFailed, from
// kAborted).
SitePage fetch_site_page(const Text& url, std::stop_token stop = {});

// What reading a listing's pages does with a page that could not be fetched.
enum class FailedPage {
  // Reads what arrived of it as the page (usually nothing) and goes on with
  // the next: the window, which lists what it can.
  kPassOver,
  // Ends the reading there: the command line, which says so and stops.
  kStop,
};

// Whether the first page, read for the listing's size, is also its first
// page listed.
enum class FirstPage {
  kListed,        // it is: page 1 is fetched once (the command line)
  kFetchedAgain,  // page 1 is fetched again as the first page listed (the window)
};

// How reading a listing's pages ended.
struct ListingEnd {
  enum class Why {
    kLastPage,    // every page wanted was read, up to the listing's last
    kEmptyPage,   // a page arrived that lists nothing: past the listing's end
    kFailedPage,  // a page could not be fetched (FailedPage::kStop)
    kStopped,     // the caller wanted no more
  };
  Why why = Why::kLastPage;
  // The page where the reading ended (for kLastPage the last one read; 0
  // when none was).
  int page = 0;
  // The first page that could not be fetched and why, also when it was
  // passed over; 0 and kWhole when every page arrived.
  int failed_page = 0;
  FetchResult failure;
};

// Fetches page n of a listing (n from 1).
using PageFetch = std::function<SitePage(int n)>;
// Hears page n of a listing read; false wants no more.
template <typename Page>
using PageTaker = std::function<bool(int n, const Page& page)>;

// Reads the result pages of a search: 1 to search_page_count(first.total)
// (capped at kMaxListingPages), where first is page 1 as read for its total.
// Each page is fetched only after the one before was handed to take. The
// reading ends at the first page that arrived whole and lists no album,
// whatever total was claimed, without handing it on (a total of
// 2,147,483,647 with one page of albums costs two fetches, not 10,000); at a
// page that could not be fetched as rule says; or when take returns false.
// A total of 0 reads nothing: no page at all is fetched or handed on.
ListingEnd read_search_pages(const SearchPage& first, FirstPage use_of_first,
                             const PageFetch& fetch, const PageTaker<SearchPage>& take,
                             FailedPage rule);

// Reads pages of an album as read_search_pages reads a search: first is page
// 1, whose track count gives the album's pages (album_page_count, capped at
// kMaxListingPages, and at least 1, since page 1 exists whatever it claims).
// wanted: the pages to read, ascending; pages past the album's last are not
// read; empty reads every page. wanted = {2, 3} with first.track_count 250
// reads pages 2 and 3 (page 1 is not handed on); {7} reads nothing.
ListingEnd read_album_pages(const AlbumPage& first, FirstPage use_of_first,
                            const std::vector<int>& wanted, const PageFetch& fetch,
                            const PageTaker<AlbumPage>& take, FailedPage rule);

}  // namespace orvendel

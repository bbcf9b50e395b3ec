/*
 * Fetches one site page as GBK text with its outcome and Retry-After, and reads a search's or
 * album's pages through one shared loop. The public readers derive the page numbers from page 1's
 * total or track count; read_pages then fetches each, parses it with the given reader and hands it
 * to take, until the numbers run out, a whole page lists nothing, a failure stops it under kStop,
 * or take returns false.
 */
#include "catalogue/site_pages.h"

#include <algorithm>
#include <ctime>

#include "catalogue/paging.h"
#include "text/byte_buffers.h"
#include "web/code_pages.h"
#include "web/response_headers.h"
#include "web/web_request.h"

namespace orvendel {
namespace {

// A page with no entries marks a page past the listing's end.
bool lists_nothing(const SearchPage& page) { return page.albums.empty(); }
bool lists_nothing(const AlbumPage& page) { return page.tracks.empty(); }

// Reads pages numbers[0], numbers[1], ... as the public functions say; first
// is page 1, already read.
template <typename Page, typename Read>
ListingEnd read_pages(const Page& first, FirstPage use_of_first, const std::vector<int>& numbers,
                      const PageFetch& fetch, Read read, const PageTaker<Page>& take,
                      FailedPage rule) {
  ListingEnd end;
  for (const int n : numbers) {
    end.page = n;
    Page page;
    // With kListed, page 1 is the one already read and is not fetched again.
    if (n == 1 && use_of_first == FirstPage::kListed) {
      page = first;
    } else {
      const SitePage fetched = fetch(n);
      // Only the first failure is recorded; later ones under kPassOver leave it as it is.
      if (!fetched.arrived() && end.failed_page == 0) {
        end.failed_page = n;
        end.failure = fetched.fetch;
      }
      if (!fetched.arrived() && rule == FailedPage::kStop) {
        end.why = ListingEnd::Why::kFailedPage;
        return end;
      }
      page = read(fetched.text);
      // A failed page that parses empty is not the listing's end; under kPassOver it is still
      // handed to take.
      if (fetched.arrived() && lists_nothing(page)) {
        end.why = ListingEnd::Why::kEmptyPage;
        return end;
      }
    }
    if (!take(n, page)) {
      end.why = ListingEnd::Why::kStopped;
      return end;
    }
  }
  return end;
}

// 1, 2, ..., last.
std::vector<int> pages_up_to(int last) {
  std::vector<int> numbers;
  for (int n = 1; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace

SitePage fetch_site_page(const Text& url, std::stop_token stop) {
  const WebResponse response = send_web_request({.url = url, .stop = std::move(stop)});
  return {.fetch = fetch_result(response),
          .text = utf8_to_gbk(bytes_to_text(response.body)),
          .retry_after = retry_after_seconds(response.headers, std::time(nullptr))};
}

ListingEnd read_search_pages(const SearchPage& first, FirstPage use_of_first,
                             const PageFetch& fetch, const PageTaker<SearchPage>& take,
                             FailedPage rule) {
  return read_pages(first, use_of_first, pages_up_to(search_page_count(first.total)), fetch,
                    read_search_page, take, rule);
}

ListingEnd read_album_pages(const AlbumPage& first, FirstPage use_of_first,
                            const std::vector<int>& wanted, const PageFetch& fetch,
                            const PageTaker<AlbumPage>& take, FailedPage rule) {
  // At least 1: a track count of 0 still reads page 1.
  const int last = std::max(1, album_page_count(first.track_count));
  std::vector<int> numbers;
  if (wanted.empty()) {
    numbers = pages_up_to(last);
  } else {
    for (const int n : wanted)
      if (n >= 1 && n <= last) numbers.push_back(n);
  }
  return read_pages(first, use_of_first, numbers, fetch, read_album_page, take, rule);
}

}  // namespace orvendel

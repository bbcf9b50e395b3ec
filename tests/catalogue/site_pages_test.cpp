// Reading a listing's pages: which pages are fetched, which are handed on,
// and how the reading ends, on pages made here (no network).
#include "catalogue/site_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text/gbk_literal.h"

namespace orvendel {
namespace {

// A page as the fake site serves it: whether it arrived whole, and how many
// items it lists (its text is cut off after them when it did not arrive).
struct Served {
  // False marks the page cut off. Its text still lists items, which stand for the part that did
  // arrive.
  bool arrived = true;
  int items = 0;
};

// Builds a search page as GBK bytes: a heading with the total in parentheses, then one list item
// per album, with its index in the album path.
std::string search_text(int total, int albums) {
  std::string page = "<span class=\"search-lists-name\">"_gbk;
  page += "专辑"_gbk;
  page += "</span>\n    <span>(" + std::to_string(total) +
          ")</span>\n<ul class=\"search-album-lists cl\">";
  for (int i = 0; i < albums; ++i)
    page += "<li sound_ids=\"1\"><a href=\"/album/" + std::to_string(i) +
            "\" class=\"inl-b sechAlbHov\">x</a></li>";
  return page + "</ul>";
}

// Builds an album page: the track count in parentheses, then one list item per track, with its
// index as sound id.
std::string album_text(int count, int tracks) {
  std::string page = "<span class=\"albumSoundcount\">(" + std::to_string(count) +
                     ")</span><div class=\"album_soundlist\"><ul>";
  for (int i = 0; i < tracks; ++i) page += "<li sound_id=\"" + std::to_string(i) + "\"></li>";
  return page + "</ul>";
}

// What a reading did: the pages it fetched, the pages it handed on (with
// their item counts), and how it ended.
struct Reading {
  // Page numbers in the order they were fetched, so a repeated fetch would show.
  std::vector<int> fetched;
  // Maps each page number to the count of items handed with it.
  std::map<int, int> handed;
  ListingEnd end;
};

// A fetch over pages served; a page not in it arrives and lists nothing.
PageFetch fake_site(const std::map<int, Served>& pages, int count, bool search,
                    std::vector<int>& fetched) {
  // The lambda holds pages and fetched by reference, so both must outlive the returned fetch. Each
  // loop's row and reading do.
  return [&pages, count, search, &fetched](int n) {
    fetched.push_back(n);
    const auto found = pages.find(n);
    // A page missing from the map is served as a default Served: it arrives with no items. This is
    // how a total past the real items meets an empty page.
    const Served served = found == pages.end() ? Served{} : found->second;
    SitePage page;
    // The count goes into every page, not just the first. The items are written even when the page
    // failed.
    page.text = search ? search_text(count, served.items) : album_text(count, served.items);
    // Only the fetch outcome marks the failure; the text stays as built.
    if (!served.arrived) page.fetch = {.outcome = FetchOutcome::kCutOff};
    return page;
  };
}

// 45 albums at 20 a page gives 3 pages, so page 4 is never fetched. kFetchedAgain fetches page 1
// anew, while kListed hands the first page already read without a fetch. Under kPassOver a failed
// page is handed with what arrived, the reading goes on, and failed_page records it. Under kStop
// the reading ends there with kFailedPage, and that page is not handed. A total of 0 fetches and
// hands nothing and ends on page 0. A total past the albums reads on until a page lists nothing,
// ending kEmptyPage without handing that page.
TEST(SitePages, ASearchReadsItsPagesUpToTheFirstThatListsNothing) {
  using W = ListingEnd::Why;
  const struct {
    const char* what;
    int total;
    std::map<int, Served> pages;
    FirstPage first;
    FailedPage rule;
    int stop_after;  // take returns false for this page; 0: never
    std::vector<int> fetched;
    std::map<int, int> handed;
    W why;
    // page is where the reading ended. failed_page is the page that failed, or 0 if none did.
    int page, failed_page;
  } rows[] = {
      {"three pages, page 1 fetched again",
       45,
       {{1, {true, 20}}, {2, {true, 20}}, {3, {true, 5}}},
       FirstPage::kFetchedAgain,
       FailedPage::kPassOver,
       0,
       {1, 2, 3},
       {{1, 20}, {2, 20}, {3, 5}},
       W::kLastPage,
       3,
       0},
      {"three pages, page 1 listed as read",
       45,
       {{1, {true, 20}}, {2, {true, 20}}, {3, {true, 5}}},
       FirstPage::kListed,
       FailedPage::kStop,
       0,
       {2, 3},
       {{1, 20}, {2, 20}, {3, 5}},
       W::kLastPage,
       3,
       0},
      {"a total far past the albums",
       2147483647,
       {{1, {true, 20}}},
       FirstPage::kFetchedAgain,
       FailedPage::kPassOver,
       0,
       {1, 2},
       {{1, 20}},
       W::kEmptyPage,
       2,
       0},
      {"no albums",
       0,
       {{1, {true, 0}}},
       FirstPage::kFetchedAgain,
       FailedPage::kPassOver,
       0,
       {},
       {},
       W::kLastPage,
       0,
       0},
      {"a failed page passed over",
       45,
       {{1, {true, 20}}, {2, {false, 0}}, {3, {true, 5}}},
       FirstPage::kListed,
       FailedPage::kPassOver,
       0,
       {2, 3},
       {{1, 20}, {2, 0}, {3, 5}},
       W::kLastPage,
       3,
       2},
      {"what arrived of a failed page is listed",
       45,
       {{1, {true, 20}}, {2, {false, 7}}, {3, {true, 5}}},
       FirstPage::kListed,
       FailedPage::kPassOver,
       0,
       {2, 3},
       {{1, 20}, {2, 7}, {3, 5}},
       W::kLastPage,
       3,
       2},
      {"a failed page ends the reading",
       45,
       {{1, {true, 20}}, {2, {false, 7}}},
       FirstPage::kListed,
       FailedPage::kStop,
       0,
       {2},
       {{1, 20}},
       W::kFailedPage,
       2,
       2},
      {"the caller wants no more",
       45,
       {{1, {true, 20}}, {2, {true, 20}}},
       FirstPage::kListed,
       FailedPage::kStop,
       2,
       {2},
       {{1, 20}, {2, 20}},
       W::kStopped,
       2,
       0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Reading reading;
    // The first page is read from text carrying page 1's items, as a caller would read it before
    // going on.
    const SearchPage first = read_search_page(search_text(r.total, r.pages.at(1).items));
    reading.end = read_search_pages(
        first, r.first, fake_site(r.pages, r.total, true, reading.fetched),
        [&](int n, const SearchPage& page) {
          reading.handed[n] = static_cast<int>(page.albums.size());
          // Returning false for stop_after ends the reading with kStopped, after that page has
          // been handed.
          return n != r.stop_after;
        },
        r.rule);
    EXPECT_EQ(reading.fetched, r.fetched);
    EXPECT_EQ(reading.handed, r.handed);
    EXPECT_EQ(reading.end.why, r.why);
    EXPECT_EQ(reading.end.page, r.page);
    EXPECT_EQ(reading.end.failed_page, r.failed_page);
    // When no page failed, the end's failure outcome stays kWhole.
    EXPECT_EQ(reading.end.failure.outcome,
              r.failed_page ? FetchOutcome::kCutOff : FetchOutcome::kWhole);
  }
}

// At 100 tracks a page, a count of 250 gives pages 1 to 3. An empty wanted list means every page.
// Page 1 comes from first and is never fetched. Wanted pages past the last are skipped without a
// fetch. A count of 0 still hands page 1's tracks. A count past the tracks reads on to page 4,
// which lists nothing.
TEST(SitePages, AnAlbumReadsThePagesWantedWithinItsCount) {
  using W = ListingEnd::Why;
  const std::map<int, Served> full = {{1, {true, 100}}, {2, {true, 100}}, {3, {true, 50}}};
  const struct {
    const char* what;
    int count;
    std::map<int, Served> pages;
    std::vector<int> wanted;
    std::vector<int> fetched;
    std::map<int, int> handed;
    W why;
  } rows[] = {
      {"every page", 250, full, {}, {2, 3}, {{1, 100}, {2, 100}, {3, 50}}, W::kLastPage},
      {"pages 2 and 3", 250, full, {2, 3}, {2, 3}, {{2, 100}, {3, 50}}, W::kLastPage},
      {"page 1 alone, read already", 250, full, {1}, {}, {{1, 100}}, W::kLastPage},
      {"a page past the last", 250, full, {4, 7}, {}, {}, W::kLastPage},
      {"no count: page 1 all the same", 0, {{1, {true, 3}}}, {}, {}, {{1, 3}}, W::kLastPage},
      {"a count far past the tracks",
       2147483647,
       full,
       {},
       {2, 3, 4},
       {{1, 100}, {2, 100}, {3, 50}},
       W::kEmptyPage},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Reading reading;
    const AlbumPage first = read_album_page(album_text(r.count, r.pages.at(1).items));
    reading.end = read_album_pages(
        first, FirstPage::kListed, r.wanted, fake_site(r.pages, r.count, false, reading.fetched),
        [&](int n, const AlbumPage& page) {
          reading.handed[n] = static_cast<int>(page.tracks.size());
          // Never asks to stop, so each row ends only because of its pages.
          return true;
        },
        FailedPage::kStop);
    EXPECT_EQ(reading.fetched, r.fetched);
    EXPECT_EQ(reading.handed, r.handed);
    EXPECT_EQ(reading.end.why, r.why);
  }
}

}  // namespace
}  // namespace orvendel

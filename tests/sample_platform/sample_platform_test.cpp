// The literals here are the site's UTF-8.
//
// Tests of the sample platform itself: that it serves the catalogue with the
// exact markers and fields the program cuts, splits results and tracks into
// pages, serves valid documents and the promised audio bytes, and fails in the
// promised ways. Its pages are read with the program's own page readers, so
// the markers stand in one place; its documents with a JSON library of their
// own, since the point there is that they are strict JSON. The program's own
// workflows are tested elsewhere.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/page_readers.h"
#include "sample_platform/sample_platform.h"
#include "web/code_pages.h"

namespace {

using namespace orvendel::sample;
using namespace std::chrono_literals;

// ---- reading, as the program does it: the page converted to GBK, then read.

orvendel::SearchPage read_search(const httplib::Result& res) {
  // Callers check res first, because the reader dereferences the result and an empty Result holds
  // no response.
  return orvendel::read_search_page(orvendel::utf8_to_gbk(res->body));
}
// Reads an album page the same way as read_search: the UTF-8 body is converted to GBK first, and
// res must hold a response.
orvendel::AlbumPage read_album(const httplib::Result& res) {
  return orvendel::read_album_page(orvendel::utf8_to_gbk(res->body));
}

// A catalogue text as the program holds it, given back in UTF-8 for
// readable comparisons.
std::string as_read(const std::string& utf8) {
  // The text makes a round trip through GBK. Whatever the conversion does to a catalogue text
  // therefore shows on both sides of a comparison with shown(), and the test expects the text the
  // program would hold rather than the raw catalogue bytes.
  return orvendel::gbk_to_utf8(orvendel::utf8_to_gbk(utf8));
}
// A text the program read, in UTF-8.
std::string shown(const std::string& gbk) { return orvendel::gbk_to_utf8(gbk); }

// Counts matches that do not overlap, because the search resumes just past each match found. For
// example, "aa" occurs twice in "aaaa", not three times.
std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + word.size()))
    ++n;
  return n;
}

// Percent-encodes every byte, ASCII letters included, with uppercase hex digits. For example, "ab"
// gives "%61%62", and the byte 0xE4 gives "%E4" (high nibble 14 picks 'E', low nibble 4 picks
// '4'). An empty text gives an empty result.
std::string encoded(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Every keyword goes out encoded, since the server takes encoded and plain keywords alike. The
// keyword "" with page 1 gives "/search/album/kw//page/1/sc/true".
std::string search_target(std::string_view keyword, int page) {
  return "/search/album/kw/" + encoded(keyword) + "/page/" + std::to_string(page) + "/sc/true";
}

// ---- the documents, read with a JSON library rather than the program's own reader.

// The document when it is strict JSON and an object whose members all have
// different names; nothing otherwise. The library would let the last of two
// members with one name win, so the top-level names are collected as they
// are read.
std::optional<nlohmann::json> top_level_object(const std::string& text) {
  // Collects the names of the top-level members only. A repeated name sets repeated, even though
  // the parsed object keeps just one of the two members.
  std::set<std::string> names;
  bool repeated = false;
  // Depth 1 is inside the outermost object, so key events there are the top-level member names.
  // Returning true keeps every value, so the parse result itself is unchanged.
  const nlohmann::json::parser_callback_t note_names =
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key)
          repeated |= !names.insert(parsed.get<std::string>()).second;
        return true;
      };
  // With exceptions off, a syntax error gives a discarded value instead of throwing, and the check
  // below turns that into nullopt.
  nlohmann::json document = nlohmann::json::parse(text, note_names, /*allow_exceptions=*/false);
  // An array, a string or a number at the top is rejected as well, because only an object is
  // accepted.
  if (document.is_discarded() || !document.is_object() || repeated) return std::nullopt;
  return document;
}

// ---- the fixture.

class SamplePlatformTest : public ::testing::Test {
 protected:
  // Makes a new client for the given server each time it is called. The 60-second read timeout
  // gives delayed, held and throttled answers time to arrive.
  httplib::Client client(const SamplePlatform& on) {
    httplib::Client c("127.0.0.1", on.port());
    c.set_url_encode(false);  // send every target exactly as written
    c.set_read_timeout(60, 0);
    return c;
  }
  // Each call uses a fresh client on the fixture's server, so no request shares a client with
  // another.
  httplib::Result get(const std::string& target) { return client(platform_).Get(target); }

  // Each test gets its own server, built with the default port 0, so it listens on an ephemeral
  // port.
  SamplePlatform platform_;
};

// Throws when the id is unknown, so a wrong id fails the test with its name instead of
// dereferencing null.
const Track& track(std::string_view id) {
  const Track* t = catalogue().find_track(id);
  if (t == nullptr) throw std::runtime_error("no track " + std::string(id));
  return *t;
}

// Throws when the path is unknown, for the same reason as track().
const Album& album(std::string_view path) {
  const Album* a = catalogue().find_album(path);
  if (a == nullptr) throw std::runtime_error("no album " + std::string(path));
  return *a;
}

// Each row pairs a keyword with the number of catalogue albums it matches. The matches go out
// twenty to a search page.
TEST_F(SamplePlatformTest, SearchAnnouncesTheTotalAndListsTwentyAlbumsAPage) {
  const struct {
    std::string keyword;
    std::size_t total;
  } rows[] = {{"", 111},       {"zzz", 0},    {"abc", 1},   {"评书", 1},     {"三国", 3},
              {"英语", 20},    {"音乐", 21},  {"故事", 45}, {"titles", 1},   {"paid", 1},
              {"hostile", 14}, {"faults", 5}, {"names", 1}, {"paidonly", 1}, {"faithful", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keyword);
    ASSERT_EQ(catalogue().search(row.keyword).size(), row.total);
    // The page count is the total divided by 20, rounded up: a total of 45 gives 3 pages holding
    // 20, 20 and 5 albums, and a total of 0 gives 0 pages.
    const int pages = static_cast<int>((row.total + 19) / 20);
    // The loop asks for one page past the last. That page must list no albums but still announce
    // the total; for a total of 0 it is page 1 itself.
    for (int n = 1; n <= pages + 1; ++n) {
      SCOPED_TRACE(n);
      const httplib::Result res = get(search_target(row.keyword, n));
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
      const orvendel::SearchPage read = read_search(res);
      EXPECT_EQ(read.total, static_cast<int>(row.total));
      // Worked for a total of 45 on page 3: min(20, 45 - 40) = 5 albums.
      const std::size_t expected =
          n <= pages ? std::min<std::size_t>(20, row.total - 20 * (n - 1)) : 0;
      EXPECT_EQ(read.albums.size(), expected);
    }
  }
}

TEST_F(SamplePlatformTest, SearchItemFieldsCleanUpToTheCatalogue) {
  std::size_t highlighted = 0, blank_runs = 0;
  // "ABC" is uppercase while the catalogue's "abc" is not, so this keyword also tests how the
  // keyword is matched.
  for (const std::string keyword : {"", "故事", "三国", "ABC"}) {
    SCOPED_TRACE(keyword);
    const std::size_t total = catalogue().search(keyword).size();
    for (int n = 1; n <= static_cast<int>((total + 19) / 20); ++n) {
      const httplib::Result res = get(search_target(keyword, n));
      ASSERT_TRUE(res);
      const std::vector<orvendel::AlbumSummary> items = read_search(res).albums;
      // search_page gives the albums the server should list on page n, in order, so items and
      // albums are compared place by place.
      const std::vector<const Album*> albums = catalogue().search_page(keyword, n);
      ASSERT_EQ(items.size(), albums.size());
      std::size_t keyword_in_albums = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const Album& a = *albums[i];
        SCOPED_TRACE(a.path);
        EXPECT_EQ(shown(items[i].path), a.path);
        EXPECT_EQ(shown(items[i].name), as_read(a.name));
        EXPECT_EQ(shown(items[i].description), as_read(a.description));
        EXPECT_EQ(shown(items[i].plays), as_read(a.plays));
        EXPECT_EQ(shown(items[i].tracks), a.track_count());
        // Only a real keyword is counted. This gives, per page, how many highlight spans the site
        // should have put around it.
        if (!keyword.empty())
          keyword_in_albums += occurrences(a.name, keyword) + occurrences(a.description, keyword);
      }
      // The site highlights the keyword wherever a name or description holds it.
      const std::string span = "<span class=\"c09\">" + keyword + "</span>";
      // The exact highlight count is checked only for these two keywords, and each page of their
      // results must contain the keyword at least once.
      if (keyword == "故事" || keyword == "三国") {
        EXPECT_GT(keyword_in_albums, 0u);
        EXPECT_EQ(occurrences(res->body, span), keyword_in_albums);
      }
      // Highlight spans and blank runs are summed over every page of every keyword. The readers
      // must strip both, and the checks below make sure such markup was really present.
      highlighted += occurrences(res->body, "<span class=\"c09\">");
      blank_runs += occurrences(res->body, "\r\n   \r\n\r\n");
    }
  }
  // The cleanup has work to do.
  EXPECT_GT(highlighted, 0u);
  EXPECT_GT(blank_runs, 0u);
}

// The rows show that a bad escape ("%zz"), an encoded slash and an extra "/page/" segment still
// answer 200 with no results, and that page 0 is accepted. A page that is not a number, "sc/false"
// or a missing tail answers 404.
TEST_F(SamplePlatformTest, SearchTargetsDecodeTheKeywordOrFail) {
  const struct {
    std::string target;
    int status;
    int total;  // -1: not looked at
  } rows[] = {
      {"/search/album/kw/%61%62%63/page/1/sc/true", 200, 1},
      {"/search/album/kw/%41%42%43/page/1/sc/true", 200, 1},
      {"/search/album/kw/abc/page/1/sc/true", 200, 1},
      {"/search/album/kw/%e4%b8%89%e5%9b%bd/page/1/sc/true", 200, 3},
      {"/search/album/kw//page/1/sc/true", 200, 111},
      {"/search/album/kw//page/0/sc/true", 200, 111},
      {"/search/album/kw/%2F/page/1/sc/true", 200, 0},
      {"/search/album/kw/a/page/2/page/1/sc/true", 200, 0},
      {"/search/album/kw/%zz/page/1/sc/true", 200, 0},
      {"/search/album/kw/abc/page/x/sc/true", 404, -1},
      {"/search/album/kw/abc/page//sc/true", 404, -1},
      {"/search/album/kw/abc/page/1/sc/false", 404, -1},
      {"/search/album/kw/abc", 404, -1},
      {"/", 404, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const httplib::Result res = get(row.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, row.status);
    // A row with total -1 expects a 404, and then the body must be the exact error page.
    if (row.total >= 0) {
      EXPECT_EQ(read_search(res).total, row.total);
    } else {
      EXPECT_EQ(res->body, not_found_page());
    }
  }
}

// Album 1001 has 250 tracks, so its pages hold 100, 100 and 50. Page 4 is empty, and a missing
// page, page 0 or another query parameter before page still select the right page.
TEST_F(SamplePlatformTest, AlbumPagesHoldAHundredTracksEach) {
  const Album& a = album("/album/1001");
  const struct {
    std::string query;
    std::size_t first;  // 0-based place of the first track listed
    std::size_t count;
  } rows[] = {{"?page=1", 0, 100},      {"?page=2", 100, 100}, {"?page=3", 200, 50},
              {"?page=4", 0, 0},        {"", 0, 100},          {"?page=0", 0, 100},
              {"?x=1&page=2", 100, 100}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.query);
    const httplib::Result res = get(a.path + row.query);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const orvendel::AlbumPage read = read_album(res);
    // The announced count is the album's 250 tracks on every page, the empty page 4 included.
    EXPECT_EQ(read.track_count, 250);
    ASSERT_EQ(read.tracks.size(), row.count);
    for (std::size_t i = 0; i < read.tracks.size(); ++i) {
      // Track ids must follow the catalogue's order from the row's first place. For example, page
      // 2 starts at index 100.
      EXPECT_EQ(read.tracks[i].id, a.tracks[row.first + i].id);
    }
  }
}

// The big keywords' first, last and past-the-end pages, and the long album's.
TEST_F(SamplePlatformTest, BigResultsFillEveryPageToTheLast) {
  // The numbers follow 20 albums or 100 tracks to a page. Page 100 of albums2000 starts at
  // /album/100000 + 20*99 + 1 = /album/101981. Page 20 of album 8001 starts at 8001000 + 1901 =
  // 8002901. The uppercase keyword ALBUMS2000 announces the same total of 2000.
  const struct {
    std::string target;
    int total;                // the announced albums, or the album's tracks
    std::size_t listed;       // albums or tracks on the page
    std::string first, last;  // the first and last path or track id listed
  } rows[] = {
      {search_target("albums2000", 1), 2000, 20, "/album/100001", "/album/100020"},
      {search_target("albums2000", 100), 2000, 20, "/album/101981", "/album/102000"},
      {search_target("ALBUMS2000", 101), 2000, 0, "", ""},
      {search_target("albums10000", 500), 10000, 20, "/album/109981", "/album/110000"},
      {search_target("albums10000", 501), 10000, 0, "", ""},
      {search_target("tracks2000", 1), 1, 1, "/album/8001", "/album/8001"},
      {"/album/8001?page=1", 2000, 100, "8001001", "8001100"},
      {"/album/8001?page=20", 2000, 100, "8002901", "8003000"},
      {"/album/8001?page=21", 2000, 0, "", ""},
      {search_target("cutpage", 1), 1, 1, "/album/8004", "/album/8004"},
      {"/album/8004?page=1", 100, 100, "8004001", "8004100"},
      {"/album/8004?page=2", 100, 0, "", ""},
      {search_target("tracks1000", 1), 1, 1, "/album/8005", "/album/8005"},
      {"/album/8005?page=1", 1000, 100, "8005001", "8005100"},
      {"/album/8005?page=10", 1000, 100, "8005901", "8006000"},
      {"/album/8005?page=11", 1000, 0, "", ""},
      {search_target("tracks10000", 1), 1, 1, "/album/8010", "/album/8010"},
      {"/album/8010?page=1", 10000, 100, "8010001", "8010100"},
      {"/album/8010?page=100", 10000, 100, "8019901", "8020000"},
      {"/album/8010?page=101", 10000, 0, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const httplib::Result res = get(row.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    std::vector<std::string> listed;
    int total = 0;
    // This is a starts-with test. Album targets are read as album pages, and every other target as
    // a search page, so total and listed are filled from whichever page was read.
    if (row.target.rfind("/album/", 0) == 0) {
      const orvendel::AlbumPage page = read_album(res);
      total = page.track_count;
      for (const auto& t : page.tracks) listed.push_back(shown(t.id));
    } else {
      const orvendel::SearchPage page = read_search(res);
      total = page.total;
      for (const auto& a : page.albums) listed.push_back(shown(a.path));
    }
    EXPECT_EQ(total, row.total);
    ASSERT_EQ(listed.size(), row.listed);
    // An empty page has no first or last entry to compare.
    if (listed.empty()) continue;
    EXPECT_EQ(listed.front(), row.first);
    EXPECT_EQ(listed.back(), row.last);
  }
  // The generated albums stay out of the fixture's own walks and of "".
  EXPECT_EQ(catalogue().search("").size(), catalogue().albums.size());
  // The generated albums are still found by their own keyword, all 10000 of them.
  EXPECT_EQ(catalogue().search("albums10000").size(), 10000u);
}

// Every album is walked, including one with no tracks. std::max makes page 1 be asked for even
// then, so its announced count of 0 is checked too.
TEST_F(SamplePlatformTest, AlbumItemsCarryEveryTrackOfTheCatalogue) {
  for (const Album& a : catalogue().albums) {
    SCOPED_TRACE(a.path);
    std::vector<orvendel::TrackSummary> items;
    for (int n = 1; n <= std::max(1, a.page_count()); ++n) {
      const httplib::Result res = get(a.path + "?page=" + std::to_string(n));
      ASSERT_TRUE(res);
      const orvendel::AlbumPage page = read_album(res);
      EXPECT_EQ(page.track_count, static_cast<int>(a.tracks.size()));
      // album_page gives the tracks the server should list on page n, so each page's length is
      // checked before the pages are joined.
      EXPECT_EQ(page.tracks.size(), Catalogue::album_page(a, n).size());
      items.insert(items.end(), page.tracks.begin(), page.tracks.end());
    }
    // The pages joined in order must give every track exactly once and nothing more.
    ASSERT_EQ(items.size(), a.tracks.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Track& t = a.tracks[i];
      SCOPED_TRACE(t.title);
      EXPECT_EQ(items[i].id, t.id);
      // The listed name is compared with listed_title, not title, since the album page shows the
      // listed form.
      EXPECT_EQ(shown(items[i].name), as_read(t.listed_title));
      EXPECT_EQ(shown(items[i].plays), as_read(t.plays));
    }
  }
}

// Inside title attributes only '"' and '&' appear as entities, while '<', '>', '/', ':', '?', '*',
// '|' and '\' stay raw. Each attribute must occur exactly once on album 1002's page.
TEST_F(SamplePlatformTest, TitleAttributesKeepTheirCharactersAndEscapeOnlyWhatHtmlNeeds) {
  const httplib::Result res = get("/album/1002");
  ASSERT_TRUE(res);
  for (const std::string attribute :
       {"曹操:奸雄还是英雄?", "诸葛亮 &quot;出师表&quot; 全文", "刘备/关羽/张飞 <桃园结义>",
        "周瑜 &amp; 小乔", "\\/:*?|<>&quot;"}) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(occurrences(res->body, "hashlink title=\"" + attribute + "\""), 1u);
  }
}

// The list mixes malformed targets (an empty id, a trailing "x", an unoffered quality, an unknown
// route) with well-formed targets for ids that have no document or audio to serve. Every one of
// them must get the same 404 page.
TEST_F(SamplePlatformTest, UnknownPagesAnswer404WithTheErrorPage) {
  for (const std::string target :
       {"/album/9999", "/album/1001x", "/album/", "/tracks/.json", "/tracks/123.json",
        "/tracks/7001006.json", "/audio/7001003-64.mp3", "/audio/7001003-32.mp3",
        "/audio/1003002-64.mp3", "/audio/1001001-128.mp3", "/audio/-64.mp3", "/cdn/999-64.mp3",
        "/favicon.ico"}) {
    SCOPED_TRACE(target);
    const httplib::Result res = get(target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->body, not_found_page());
  }
}

// Only tracks whose document is kServed are fetched here; the other Document kinds are tested
// elsewhere in this file.
TEST_F(SamplePlatformTest, DocumentsParseAndCarryTheTrackMembers) {
  for (const Album& a : catalogue().albums) {
    for (const Track& t : a.tracks) {
      if (t.document != Document::kServed) continue;
      SCOPED_TRACE(t.id);
      const httplib::Result res = get("/tracks/" + t.id + ".json");
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
      const std::optional<nlohmann::json> members = top_level_object(res->body);
      ASSERT_TRUE(members);
      // The top-level member, or nullptr when there is none.
      const auto member = [&](const char* name) -> const nlohmann::json* {
        const auto it = members->find(name);
        return it == members->end() ? nullptr : &*it;
      };
      const nlohmann::json* title = member("title");
      ASSERT_TRUE(title);
      ASSERT_TRUE(title->is_string());
      EXPECT_EQ(title->get<std::string>(), t.title);
      const nlohmann::json* album_title = member("album_title");
      // The album_title member is present exactly when the album has a title, and it is then
      // checked as a string.
      EXPECT_EQ(album_title != nullptr, a.title.has_value());
      if (a.title && album_title) {
        ASSERT_TRUE(album_title->is_string());
        EXPECT_EQ(album_title->get<std::string>(), *a.title);
      }
      for (const Quality q : {Quality::kHigh, Quality::kNormal}) {
        const nlohmann::json* path = member(q == Quality::kHigh ? "play_path_64" : "play_path_32");
        // What the play path member holds depends only on the track's Access: a free track holds
        // audio_url(), the others hold an empty string or null, or lack the member entirely. Both
        // quality members are checked.
        switch (t.access) {
          case Access::kFree:
            ASSERT_TRUE(path);
            ASSERT_TRUE(path->is_string());
            EXPECT_EQ(path->get<std::string>(), platform_.audio_url(t, q));
            break;
          case Access::kEmptyPaths:
            ASSERT_TRUE(path);
            ASSERT_TRUE(path->is_string());
            EXPECT_EQ(path->get<std::string>(), "");
            break;
          case Access::kNullPaths:
            ASSERT_TRUE(path);
            EXPECT_TRUE(path->is_null());
            break;
          case Access::kAbsentPaths:
            EXPECT_FALSE(path);
            break;
        }
      }
      if (a.path == "/album/1002") {
        EXPECT_TRUE(std::all_of(res->body.begin(), res->body.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
      }
    }
  }
}

// Track 7001007's document is answered with 200 but fails the strict check. It still contains the
// "title" member name, so only strict parsing tells it apart.
TEST_F(SamplePlatformTest, MalformedDocumentIsServedButIsNotJson) {
  const httplib::Result res = get("/tracks/7001007.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(top_level_object(res->body));
  EXPECT_NE(res->body.find("\"title\""), std::string::npos);
}

// Each row covers one Delivery kind. Both qualities of each track are fetched and compared byte
// for byte with audio_bytes().
TEST_F(SamplePlatformTest, AudioIsServedWholeChunkedOrThroughARedirect) {
  const struct {
    std::string id;
    Delivery delivery;
  } rows[] = {{"1001001", Delivery::kWhole},
              {"1001004", Delivery::kChunked},
              {"7003001", Delivery::kWhole},
              {"7001005", Delivery::kRedirect}};
  for (const auto& row : rows) {
    const Track& t = track(row.id);
    ASSERT_EQ(t.delivery, row.delivery);
    for (const Quality q : {Quality::kHigh, Quality::kNormal}) {
      SCOPED_TRACE(row.id + (q == Quality::kHigh ? " 64" : " 32"));
      httplib::Client c = client(platform_);
      // Redirects are not followed yet, so a kRedirect track shows its own 302 answer.
      const httplib::Result first = c.Get(audio_path(t, q));
      ASSERT_TRUE(first);
      const std::string expected = audio_bytes(t, q);
      if (row.delivery == Delivery::kRedirect) {
        EXPECT_EQ(first->status, 302);
        const std::string location = first->get_header_value("Location");
        // The Location must begin with base() + "/", so the redirect leads back to this server.
        EXPECT_EQ(location.rfind(platform_.base() + "/", 0), 0u);
        // Following the redirect, the same target must now end in the whole audio with status 200.
        c.set_follow_location(true);
        const httplib::Result followed = c.Get(audio_path(t, q));
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->status, 200);
        EXPECT_TRUE(followed->body == expected);
        continue;
      }
      EXPECT_EQ(first->status, 200);
      EXPECT_EQ(first->get_header_value("Content-Type"), "audio/mpeg");
      EXPECT_TRUE(first->body == expected);  // not EXPECT_EQ: no megabytes in the output
      // A chunked answer must not carry a Content-Length. A whole answer must announce exactly the
      // file's size.
      if (row.delivery == Delivery::kChunked) {
        EXPECT_FALSE(first->has_header("Content-Length"));
        EXPECT_EQ(first->get_header_value("Transfer-Encoding"), "chunked");
      } else {
        EXPECT_EQ(first->get_header_value("Content-Length"), std::to_string(expected.size()));
      }
    }
  }
}

// audio_bytes() must be the same on every call, and it must differ for each track and quality.
TEST_F(SamplePlatformTest, AudioBytesDifferPerTrackAndQuality) {
  const Track& a = track("1001001");
  const Track& b = track("1001002");
  const std::set<std::string> distinct = {
      audio_bytes(a, Quality::kHigh), audio_bytes(a, Quality::kNormal),
      audio_bytes(b, Quality::kHigh), audio_bytes(b, Quality::kNormal)};
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_TRUE(audio_bytes(a, Quality::kHigh) == audio_bytes(a, Quality::kHigh));
  // The audio contains NUL bytes, so it is kept and compared as std::string, never as a C string.
  EXPECT_NE(audio_bytes(a, Quality::kHigh).find('\0'), std::string::npos);
  // 4u << 20 is 4194304 bytes, so track 7003001 is more than 4 MiB.
  EXPECT_GT(audio_bytes(track("7003001"), Quality::kHigh).size(), 4u << 20);
}

// MPEG audio is whole silent frames, walked here by the lengths of the
// standard (144 * bitrate / 44100, plus the padding bit), after the tag a
// track arrives with; the audio that is not MPEG holds no frame sync.
TEST(SampleAudio, EachTrackServesTheAudioItsKindSays) {
  // One row for each Audio kind. Track 7003001 is also an MPEG track, the big one.
  const struct {
    std::string id;
    Audio audio;
  } rows[] = {{"1001001", Audio::kMpeg},
              {"7003001", Audio::kMpeg},
              {"5001002", Audio::kTaggedMpeg},
              {"7001009", Audio::kNotMpeg}};
  for (const auto& row : rows) {
    const Track& t = *catalogue().find_track(row.id);
    ASSERT_EQ(t.audio, row.audio);
    for (const Quality q : {Quality::kHigh, Quality::kNormal}) {
      SCOPED_TRACE(row.id + (q == Quality::kHigh ? " 64" : " 32"));
      const std::string bytes = audio_bytes(t, q);
      // served_tag_bytes is the length of the tag the audio begins with, and the frame walk below
      // starts after it.
      const std::size_t tag = served_tag_bytes(t, q);
      // Audio that is not MPEG is a bare 10-byte ID3 header whose size bytes are zero. It contains
      // no 0xFF byte at all, so no frame sync can be found in it.
      if (row.audio == Audio::kNotMpeg) {
        EXPECT_EQ(bytes.substr(0, tag), std::string("ID3\x03\0\0\0\0\0\0", 10));
        EXPECT_EQ(bytes.find('\xFF'), std::string::npos);
        continue;
      }
      // The tag size is stored in bytes 6 to 9, seven bits each. For example, bytes 00 00 02 01
      // give 2 << 7 | 1 = 257, so the whole tag, with its 10-byte header, is 267 bytes.
      if (row.audio == Audio::kTaggedMpeg) {
        ASSERT_GT(tag, 10u);
        EXPECT_EQ(bytes.substr(0, 4), "ID3\x04");
        std::size_t size = 0;
        for (std::size_t i = 6; i < 10; ++i)
          size = size << 7 | static_cast<unsigned char>(bytes[i]);
        EXPECT_EQ(size + 10, tag);
      } else {
        EXPECT_EQ(tag, 0u);
      }
      // Worked frame lengths: 144 * 64000 / 44100 = 208 bytes at 64 kbps and 144 * 32000 / 44100 =
      // 104 bytes at 32 kbps, each plus 1 when the padding bit (0x02 of the third byte) is set.
      // Bitrate index 5 means 64 kbps and index 1 means 32 kbps.
      const int bitrate = q == Quality::kHigh ? 64000 : 32000;
      std::size_t at = tag, frames = 0;
      // The walk stops at the first place without the FF FB sync, or when fewer than four bytes
      // are left.
      while (at + 4 <= bytes.size() && bytes.compare(at, 2, "\xFF\xFB") == 0) {
        const bool padded = (bytes[at + 2] & 2) != 0;
        EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]) >> 4, q == Quality::kHigh ? 5 : 1);
        at += 144 * bitrate / 44100 + (padded ? 1 : 0);
        ++frames;
      }
      // Landing exactly on the end means the walk found neither trailing garbage nor a partial
      // last frame.
      EXPECT_EQ(at, bytes.size()) << "whole frames only";
      EXPECT_GT(frames, 70u);
    }
  }
}

// One HTTP/1.0 exchange over a plain socket, as the program's audio client
// makes it; everything the server sent until it closed the connection.
std::string exchange_http10(int port, const std::string& target) {
  // Returns "" when no socket can be made. When the connection or the send fails, it returns what
  // was received, which is nothing.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    // This is a bare HTTP/1.0 request with no Host line and no keep-alive, so the server ends the
    // answer by closing the connection.
    const std::string request = "GET " + target + " HTTP/1.0\r\nAccept: */*\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[65536];
      // Reads until the peer closes the connection (recv returns 0) or an error occurs, so
      // everything sent is collected.
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, n);
    }
  }
  ::close(fd);
  return received;
}

// To an HTTP/1.0 client the server still answers with an HTTP/1.1 status line but never chunks.
// The chunked track sends no length and ends by closing. The cut track announces the full length
// but stops at bytes_before_failure.
TEST_F(SamplePlatformTest, Http10ClientsGetLengthOrAClosedConnectionNeverChunks) {
  const struct {
    std::string id;
    bool announces_length;
    bool whole;
  } rows[] = {{"1001001", true, true}, {"1001004", false, true}, {"7001004", true, false}};
  for (const auto& row : rows) {
    const Track& t = track(row.id);
    SCOPED_TRACE(row.id);
    const std::string reply = exchange_http10(platform_.port(), audio_path(t, Quality::kHigh));
    const std::size_t end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // The head keeps the CRLF of its last line, so the Content-Length search ending in "\r\n" also
    // matches when that header comes last.
    const std::string head = reply.substr(0, end + 2);
    const std::string body = reply.substr(end + 4);
    const std::string whole = audio_bytes(t, Quality::kHigh);
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(
        head.find("Content-Length: " + std::to_string(whole.size()) + "\r\n") != std::string::npos,
        row.announces_length);
    EXPECT_EQ(body.size(), row.whole ? whole.size() : bytes_before_failure(t, Quality::kHigh));
    // Whatever arrived must be a prefix of the file, even when the transfer was cut.
    EXPECT_TRUE(body == whole.substr(0, body.size()));
  }
}

// Reads a failing track's audio; returns what arrived, the announced length
// and whether the transfer reported success.
struct Partial {
  // The bytes received before the transfer ended, whether it ended whole or cut.
  std::string body;
  // The Content-Length value as announced, or "" when the answer carries none.
  std::string content_length;
  // Whether httplib returned a result; the tests expect false when a transfer stops short of its
  // announced length.
  bool ok = false;
};

// The response handler records the length before any body arrives. The content receiver appends
// each piece and, when got is given, publishes the running size so another thread can watch
// progress. Neither callback cancels the transfer.
Partial read_audio(httplib::Client& c, const std::string& target, std::atomic<std::size_t>* got) {
  Partial p;
  const httplib::Result res = c.Get(
      target,
      [&](const httplib::Response& r) {
        p.content_length = r.get_header_value("Content-Length");
        return true;
      },
      [&](const char* data, std::size_t n) {
        p.body.append(data, n);
        if (got) *got = p.body.size();
        return true;
      });
  p.ok = static_cast<bool>(res);
  return p;
}

// The cut track announces the whole file's length but closes the connection after
// bytes_before_failure bytes. The tests expect fewer bytes than announced, a prefix of the file,
// and a failed transfer.
TEST_F(SamplePlatformTest, CutTrackClosesTheConnectionMidBody) {
  const Track& t = track("7001004");
  for (const Quality q : {Quality::kHigh, Quality::kNormal}) {
    SCOPED_TRACE(q == Quality::kHigh ? "64" : "32");
    httplib::Client c = client(platform_);
    const Partial p = read_audio(c, audio_path(t, q), nullptr);
    const std::string whole = audio_bytes(t, q);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.content_length, std::to_string(whole.size()));
    EXPECT_EQ(p.body.size(), bytes_before_failure(t, q));
    EXPECT_LT(p.body.size(), whole.size());
    EXPECT_TRUE(p.body == whole.substr(0, p.body.size()));
  }
}

TEST_F(SamplePlatformTest, TheRestOfAFileComesToARangeWhereTheDeliveryAllowsIt) {
  // An ETag is the track id and "-64" in quotes, e.g. "\"1001001-64\"". Only the 64 kbps audio is
  // asked for here.
  const auto etag = [](const std::string& id) { return "\"" + id + "-64\""; };
  const struct {
    std::string id;
    httplib::Headers headers;
    int status;
    std::size_t from;  // where the body begins in the file
    // The rows show that a Range is honoured only in its "bytes=N-" form and only while any
    // If-Range matches the ETag. A cut or stalling track still sends the full rest when a range is
    // asked for, while the chunked track carries no ETag and ignores Range.
    bool etag;
  } rows[] = {
      {"1001001", {{"Range", "bytes=100-"}}, 206, 100, true},
      {"1001001", {{"Range", "bytes=100-"}, {"If-Range", etag("1001001")}}, 206, 100, true},
      {"1001001", {{"Range", "bytes=100-"}, {"If-Range", "\"other\""}}, 200, 0, true},
      {"1001001", {{"Range", "bytes=0-99"}}, 200, 0, true},  // only "bytes=N-" is read
      {"1001001", {}, 200, 0, true},
      {"7001004", {{"Range", "bytes=100-"}}, 206, 100, true},  // cut, but not the rest
      {"7002001", {{"Range", "bytes=100-"}}, 206, 100, true},  // stalls, but not the rest
      {"1001004", {{"Range", "bytes=100-"}}, 200, 0, false},   // chunked
  };
  for (const auto& row : rows) {
    const Track& t = track(row.id);
    SCOPED_TRACE(row.id + " " + std::to_string(row.headers.size()));
    const httplib::Result res = client(platform_).Get(audio_path(t, Quality::kHigh), row.headers);
    ASSERT_TRUE(res);
    const std::string whole = audio_bytes(t, Quality::kHigh);
    EXPECT_EQ(res->status, row.status);
    EXPECT_TRUE(res->body == whole.substr(row.from));
    EXPECT_EQ(res->get_header_value("ETag"), row.etag ? etag(row.id) : "");
    // Worked example: for a 10000-byte file asked from 100, the header is "bytes 100-9999/10000".
    // Answers with status 200 carry no Content-Range.
    EXPECT_EQ(res->get_header_value("Content-Range"),
              row.status == 206
                  ? "bytes " + std::to_string(row.from) + "-" + std::to_string(whole.size() - 1) +
                        "/" + std::to_string(whole.size())
                  : "");
  }
  // Past the end, nothing is left to send.
  const std::string size = std::to_string(audio_bytes(track("1001001"), Quality::kHigh).size());
  const httplib::Result past = client(platform_).Get(audio_path(track("1001001"), Quality::kHigh),
                                                     {{"Range", "bytes=" + size + "-"}});
  ASSERT_TRUE(past);
  EXPECT_EQ(past->status, 416);
  EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */" + size);
  // A track cut for good is cut whatever it is asked: no ETag, no rest.
  const Track& cut = track("7004002");
  httplib::Client c = client(platform_);
  std::string body;
  // The response handler cancels unless the answer is a 200 without an ETag. After a cancelled
  // request body would stay empty, so the size check below separates the server refusing the range
  // from a real cut.
  const httplib::Result res = c.Get(
      audio_path(cut, Quality::kHigh), {{"Range", "bytes=100-"}},
      [](const httplib::Response& r) { return r.status == 200 && !r.has_header("ETag"); },
      [&](const char* data, std::size_t n) { return body.append(data, n), true; });
  EXPECT_FALSE(res);
  EXPECT_EQ(body.size(), bytes_before_failure(cut, Quality::kHigh));
}

// Album 7005 holds the retry cases. id_of picks the first track with a given delivery, and the
// document row uses the last track whose document is kFlaky.
TEST_F(SamplePlatformTest, BusyAndFlakyAnswersAndTheirCount) {
  const Album& retries = album("/album/7005");
  const auto id_of = [&](Delivery d) {
    for (const Track& t : retries.tracks)
      if (t.delivery == d) return t.id;
    throw std::runtime_error("no such delivery");
  };
  const std::string flaky = audio_path(track(id_of(Delivery::kFlaky)), Quality::kHigh);
  const std::string busy = audio_path(track(id_of(Delivery::kBusy)), Quality::kHigh);
  const std::string down = audio_path(track(id_of(Delivery::kDown)), Quality::kHigh);
  std::string flaky_document;
  for (const Track& t : retries.tracks)
    if (t.document == Document::kFlaky) flaky_document = "/tracks/" + t.id + ".json";
  const struct {
    std::string target;
    std::vector<int> statuses;  // of one request after another
    std::string retry_after;
  } rows[] = {
      {flaky, {503, 503, 200, 200}, ""},
      {flaky_document, {503, 503, 200}, ""},
      {busy, {429, 429, 429, 429}, std::to_string(kBusyRetryAfter)},
      {down, {503, 503}, std::to_string(kDownRetryAfter)},
  };
  // Both rounds must see the same statuses. A flaky target that had already reached 200 would
  // answer 200 at once in round 2 if its failures were not counted anew.
  for (int round = 0; round < 2; ++round) {  // counted anew after clear_requests
    platform_.clear_requests();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.target);
      std::vector<int> statuses;
      for (std::size_t i = 0; i < row.statuses.size(); ++i) {
        const httplib::Result res = get(row.target);
        ASSERT_TRUE(res);
        statuses.push_back(res->status);
        if (res->status != 200) {
          // A flaky answer carries no Retry-After line, so its expected value is "". A busy or
          // down answer carries its constant.
          EXPECT_EQ(res->get_header_value("Retry-After"), row.retry_after);
          EXPECT_EQ(res->body, busy_page());
        }
      }
      EXPECT_EQ(statuses, row.statuses);
    }
  }
}

TEST_F(SamplePlatformTest, StalledTrackEndsWhenTheServerIsDestroyed) {
  const Track& t = track("7002001");
  // This uses its own server, so destroying it mid-transfer leaves the fixture's server alone.
  auto server = std::make_unique<SamplePlatform>();
  httplib::Client c = client(*server);
  std::atomic<std::size_t> got{0};
  // The future is declared after c, so its destructor, which waits for the task, runs before c is
  // destroyed.
  auto reading = std::async(std::launch::async,
                            [&] { return read_audio(c, audio_path(t, Quality::kHigh), &got); });
  const std::size_t sent = bytes_before_failure(t, Quality::kHigh);
  // Polls up to 3000 × 10 ms, i.e. 30 s, until the bytes sent before the stall have all arrived.
  for (int i = 0; i < 3000 && got < sent; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(got, sent);
  EXPECT_EQ(reading.wait_for(100ms), std::future_status::timeout);  // stalled, not ended
  // Destroying the server must close the stalled connection, so the read ends with failure and
  // only the bytes sent before the stall.
  server.reset();
  ASSERT_EQ(reading.wait_for(30s), std::future_status::ready);
  const Partial p = reading.get();
  EXPECT_FALSE(p.ok);
  EXPECT_TRUE(p.body == audio_bytes(t, Quality::kHigh).substr(0, sent));
}

TEST_F(SamplePlatformTest, StalledTrackEndsAtTheStallLimit) {
  const Track& t = track("7002001");
  // With a 50 ms limit, the stalled connection is closed quickly instead of after the default five
  // minutes.
  platform_.set_stall_limit(50ms);
  httplib::Client c = client(platform_);
  const Partial p = read_audio(c, audio_path(t, Quality::kNormal), nullptr);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.body.size(), bytes_before_failure(t, Quality::kNormal));
}

TEST_F(SamplePlatformTest, HeldRouteAnswersOnlyAfterRelease) {
  // The request is made on another thread, since its answer waits until release.
  platform_.hold(Route::kSearch);
  auto held = std::async(std::launch::async, [&] { return get(search_target("abc", 1)); });
  // Waiting for the request to be recorded proves it arrived, because recording happens before the
  // hold.
  ASSERT_TRUE(platform_.wait_for_requests(1, 10s));
  // Other routes are not held.
  const httplib::Result album_page = get("/album/5001?page=1");
  ASSERT_TRUE(album_page);
  EXPECT_EQ(album_page->status, 200);
  // The search answer is still waiting 100 ms later, while the album page above was answered
  // meanwhile.
  EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout);
  platform_.release(Route::kSearch);
  const httplib::Result res = held.get();
  ASSERT_TRUE(res);
  // After release the held answer is the normal search result, one album for "abc".
  EXPECT_EQ(read_search(res).total, 1);
}

TEST_F(SamplePlatformTest, HeldRouteEndsWhenTheServerIsDestroyed) {
  // This uses its own server, since it is destroyed while a request is held.
  auto server = std::make_unique<SamplePlatform>();
  server->hold(Route::kTrackDocument);
  httplib::Client c = client(*server);
  auto held = std::async(std::launch::async, [&] { return c.Get("/tracks/1001001.json"); });
  ASSERT_TRUE(server->wait_for_requests(1, 10s));
  server.reset();
  // Only that the held request ends is checked, not what it returned.
  EXPECT_EQ(held.wait_for(30s), std::future_status::ready);
}

TEST_F(SamplePlatformTest, DelayedRouteAnswersNoSoonerThanItsDelay) {
  platform_.set_delay(Route::kAlbum, 300ms);
  const auto start = std::chrono::steady_clock::now();
  const httplib::Result res = get("/album/5001");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The delay counts from the request's arrival, so the whole round trip takes at least 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(SamplePlatformTest, ADistantServerCostsARoundTripForAConnectionAndForEachAnswer) {
  platform_.set_distance(150ms);
  httplib::Client c = client(platform_);
  // Keep-alive lets later rows reuse the first connection, so only the first row pays the delay
  // for a new connection.
  c.set_keep_alive(true);
  const struct {
    const char* target;
    std::chrono::milliseconds at_least;
  } rows[] = {
      {"/album/5001", 300ms},           // a new connection, then the answer
      {"/tracks/5001001.json", 150ms},  // the same connection: the answer only
      {"/audio/5001001-64.mp3", 150ms},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.target);
    const auto start = std::chrono::steady_clock::now();
    const httplib::Result res = c.Get(row.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, row.at_least);
  }
}

// The targets come back byte for byte in order, uppercase escapes and 404 targets included.
TEST_F(SamplePlatformTest, RequestsAreRecordedAsSentInOrder) {
  const std::vector<std::string> targets = {
      "/search/album/kw/%E4%B8%89%E5%9B%BD/page/1/sc/true", "/search/album/kw//page/1/sc/true",
      "/album/1001?page=2", "/tracks/.json", "/audio/1001001-32.mp3"};
  for (const std::string& target : targets) ASSERT_TRUE(get(target));
  EXPECT_EQ(platform_.requests(), targets);
  platform_.clear_requests();
  EXPECT_TRUE(platform_.requests().empty());
  // After clearing, the count starts from zero, so waiting for one request with none sent times
  // out and returns false.
  EXPECT_FALSE(platform_.wait_for_requests(1, 10ms));
}

TEST_F(SamplePlatformTest, BusyPortIsAnError) {
  // A second server on a port already bound must throw, and the first server must keep serving
  // afterwards.
  EXPECT_THROW(SamplePlatform second(platform_.port()), std::runtime_error);
  const httplib::Result res = get("/album/5001");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// Removes the characters file names may not hold, as the program does.
std::string without_forbidden(std::string t) {
  std::erase_if(
      t, [](char c) { return std::string_view("\\/:*?|<>\"").find(c) != std::string::npos; });
  return t;
}

// GBK length of a text of ASCII and CJK characters: 1 and 2 bytes.
std::size_t gbk_length(const std::string& utf8) {
  std::size_t n = 0;
  // A byte below 0x80 counts 1, a UTF-8 lead byte (top bits 11) counts 2, and a continuation byte
  // counts 0. For example, "三国" is 6 UTF-8 bytes and gives 4.
  for (unsigned char c : utf8) n += c < 0x80 ? 1 : (c & 0xC0) == 0xC0 ? 2 : 0;
  return n;
}

TEST(SampleCatalogue, HoldsTheAwkwardCasesItPromises) {
  // Track ids must be unique across both shelves, the generated bulk albums included.
  std::set<std::string> ids;
  for (const std::vector<Album>* shelf : {&catalogue().albums, &catalogue().bulk}) {
    for (const Album& a : *shelf) {
      for (const Track& t : a.tracks) EXPECT_TRUE(ids.insert(t.id).second) << t.id;
    }
  }
  const struct {
    std::string path;
    std::size_t tracks;
    bool paid;
  } albums[] = {{"/album/1001", 250, false}, {"/album/2001", 100, false},
                {"/album/2002", 101, false}, {"/album/2044", 0, false},
                {"/album/1003", 5, true},    {"/album/8004", 100, false},
                {"/album/8005", 1000, false}};
  for (const auto& row : albums) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(album(row.path).tracks.size(), row.tracks);
    EXPECT_EQ(album(row.path).paid(), row.paid);
  }
  // These two titles differ only in characters that file names may not hold, so once those are
  // removed they become equal.
  EXPECT_EQ(without_forbidden(track("1002007").title), without_forbidden(track("1002008").title));
  EXPECT_NE(track("1002007").title, track("1002008").title);
  // This title consists only of such characters, so nothing is left after removal.
  EXPECT_EQ(without_forbidden(track("1002006").title), "");
  EXPECT_GT(gbk_length(track("1002009").title) + 4, 255u);
  std::vector<std::optional<std::string>> hostile;
  // The hostile album titles, in search order. nullopt stands for the album without a title.
  for (const Album* a : catalogue().search("hostile")) hostile.push_back(a->title);
  EXPECT_EQ(hostile, (std::vector<std::optional<std::string>>{
                         "../../x", "/tmp/x", "..", "...", "上级\\下级", "专辑:测试?*",
                         std::nullopt, "€/", "€/sub", "€/..", "€/€/", "€", "€/€/..", "€/."}));
  std::vector<Delivery> deliveries;
  // Taken together, the albums found for "faults" must hold every listed delivery kind at least
  // once.
  for (const Album* a : catalogue().search("faults")) {
    for (const Track& t : a->tracks) deliveries.push_back(t.delivery);
  }
  for (const Delivery d : {Delivery::kChunked, Delivery::kMissing, Delivery::kCut,
                           Delivery::kCutForGood, Delivery::kStall, Delivery::kRedirect,
                           Delivery::kFlaky, Delivery::kBusy, Delivery::kDown}) {
    EXPECT_NE(std::find(deliveries.begin(), deliveries.end(), d), deliveries.end());
  }
  // The cut page: one track cut for good, at its promised place, and no other fault.
  std::vector<std::string> cut_for_good;
  for (const Track& t : album("/album/8004").tracks) {
    if (t.delivery == Delivery::kCutForGood) cut_for_good.push_back(t.id);
    EXPECT_TRUE(t.delivery == Delivery::kCutForGood || t.delivery == Delivery::kWhole ||
                t.delivery == Delivery::kChunked)
        << t.id;
  }
  // The one track cut for good must have the id album number × 1000 + kCutPagePlace, as track ids
  // are numbered in this catalogue.
  EXPECT_EQ(cut_for_good, std::vector<std::string>{std::to_string(8004 * 1000 + kCutPagePlace)});
}

}  // namespace

// The workflows against a site that announces absurd counts or sends pages
// that never end, driven through the in-memory controls.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/paging.h"
#include "support/temporary_folder.h"
#include "support/test_text.h"
#include "tests/workflows/memory_controls.h"
#include "text/gbk_literal.h"
#include "workflows/list_layout.h"

namespace orvendel::testing {
namespace {

namespace fs = std::filesystem;

// The page markers, as the site writes them (UTF-8). album "": the page lists none.
std::string search_page(const std::string& total, const std::string& album) {
  const std::string item = album.empty() ? ""
                                         : "<li sound_ids=\"1\"><a href=\"" + album +
                                               "\" class=\"inl-b sechAlbHov\">x</a></li>";
  return utf8(u8"<span class=\"search-lists-name\">专辑</span>\n    <span>(") + total +
         ")</span>\n<ul class=\"search-album-lists cl\">" + item + "</ul>";
}
std::string album_page(const std::string& count) {
  return "<span class=\"albumSoundcount\">(" + count +
         ")</span><div class=\"album_soundlist\"><ul><li sound_id=\"1\"></li></ul>";
}

// A site on 127.0.0.1 whose every answer is chosen by its path:
//   /search/album/kw/huge/...   total 2147483647; every page lists one album,
//                               /album/<page number>
//   /search/album/kw/claims/... total 2147483647; page 1 lists /album/1, every
//                               other page nothing
//   /search/album/kw/busy/...   503
//   /search/album/kw/endless/.. a body that never ends
//   /search/album/kw/gap/...    total 41 (three pages); page 2 never ends
//   /album/<count>?page=n       an album page announcing <count> tracks
//   /album/endless              a body that never ends
//   /album/broken?page=n        250 tracks, one listed a page; page 2 answers 503
//   /tracks/endless.json        a body that never ends
//   /tracks/free.json           a free track of album "a", its audio at /audio
class HostileSite {
 public:
  HostileSite() {
    server_.Get(R"(/search/album/kw/(\w+)/page/(\d+)/sc/true)", [this](const httplib::Request& req,
                                                                       httplib::Response& res) {
      record(req);
      const std::string keyword = req.matches[1], page = req.matches[2];
      if (keyword == "endless" || (keyword == "gap" && page == "2")) {
        endless(res);
      } else if (keyword == "busy") {
        res.status = 503;
        res.set_content("busy", "text/plain");
      } else if (keyword == "claims" && page != "1") {
        res.set_content(search_page("2147483647", ""), "text/html");
      } else {
        const std::string total = keyword == "huge" || keyword == "claims" ? "2147483647" : "41";
        res.set_content(search_page(total, "/album/" + page), "text/html");
      }
    });
    server_.Get(R"(/album/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (req.matches[1] == "endless") {
        endless(res);
      } else if (req.matches[1] == "broken" && req.get_param_value("page") == "2") {
        res.status = 503;
        res.set_content("busy", "text/plain");
      } else if (req.matches[1] == "broken") {
        res.set_content(album_page("250"), "text/html");
      } else {
        res.set_content(album_page(req.matches[1]), "text/html");
      }
    });
    server_.Get(
        R"(/tracks/(\w+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
          record(req);
          if (req.matches[1] == "endless") {
            endless(res);
          } else {
            res.set_content(
                R"({"play_path_64": ")" + base() + R"(/audio", "title": "t", "album_title": "a"})",
                "application/json");
          }
        });
    server_.Get("/audio", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("audio", "audio/mpeg");
    });
    // Answers at once on a connection kept open, which the server closes
    // after a second idle: a stop waits that long at most, and a client slow
    // to send its next page request under load never meets a closing one.
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HostileSite() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Path and query of every page and document asked for, in order.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void record(const httplib::Request& req) {
    std::string target = req.path;
    if (req.has_param("page")) target += "?page=" + req.get_param_value("page");
    std::lock_guard lock(mutex_);
    requests_.push_back(target);
  }
  static void endless(httplib::Response& res) {
    res.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
      static const std::string piece(64 * 1024, 'x');
      return sink.write(piece.data(), piece.size());
    });
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

class HostileSiteTest : public ::testing::Test {
 protected:
  void search(const Text& keyword) { window_.search(keyword); }
  // An album click on a row whose path is album_path.
  void list_album(const Text& album_path) {
    controls_.table_clear(Control::超级列表框1);
    const int row = controls_.table_append_row(Control::超级列表框1);
    controls_.table_set_cell(kAlbumList, row, kAlbumPathColumn, album_path);
    window_.open_album(row);
  }

  HostileSite site_;
  const TemporaryFolder folder_{"orvendel-hostile"};
  MemoryWindow window_{site_.base(), folder_.path().string()};
  MemoryControls& controls_ = window_.controls;
};

TEST_F(HostileSiteTest, ThePageSelectorStopsAtTenThousandPages) {
  static_assert(kMaxListingPages == 10000);
  const struct {
    const char* count;
    std::size_t pages;  // entries before the last, 全部
  } rows[] = {
      {"2147483647", 10000}, {"1000001", 10000}, {"1000000", 10000},
      {"999901", 10000},     {"999900", 9999},   {"250", 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.count);
    list_album(Text("/album/") + r.count);
    auto entries = controls_.entries(Control::组合框1);
    ASSERT_EQ(entries.size(), r.pages + 1);
    EXPECT_EQ(entries.back().text, "全部"_gbk);
    EXPECT_EQ(entries.back().value, 0);
    entries.pop_back();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      ASSERT_EQ(entries[i].text, "第"_gbk + std::to_string(n) + "页"_gbk);
      ASSERT_EQ(entries[i].value, n);
    }
    EXPECT_EQ(controls_.table(Control::超级列表框2).rows.size(), 1u);  // the page is listed
  }
}

TEST_F(HostileSiteTest, ASearchStopsAfterTenThousandResultPages) {
  search("huge");
  // Page 1 once for the total, then result pages 1 to 10,000.
  const auto requests = site_.requests();
  ASSERT_EQ(requests.size(), 10001u);
  for (int n = 1; n <= 10000; ++n)
    ASSERT_EQ(requests[static_cast<std::size_t>(n)],
              "/search/album/kw/huge/page/" + std::to_string(n) + "/sc/true");
  const auto albums = controls_.table(Control::超级列表框1).rows;
  ASSERT_EQ(albums.size(), 10000u);
  EXPECT_EQ(albums.back()[0], "/album/10000");
  // The caption still shows the total the site announced.
  EXPECT_EQ(controls_.text(Control::分组框1), "查询(10000/2147483647)"_gbk);
}

TEST_F(HostileSiteTest, ASearchStopsAtTheFirstPageThatListsNothing) {
  search("claims");
  // Page 1 once for the total, then result pages 1 and 2, which lists nothing.
  EXPECT_EQ(site_.requests(), (std::vector<std::string>{"/search/album/kw/claims/page/1/sc/true",
                                                        "/search/album/kw/claims/page/1/sc/true",
                                                        "/search/album/kw/claims/page/2/sc/true"}));
  EXPECT_EQ(controls_.table(kAlbumList).rows.size(), 1u);
  EXPECT_EQ(controls_.text(Control::分组框1), "查询(1/2147483647)"_gbk);
}

// A search or a listing that could not be read says so, and why, in the
// words of the download's reasons: it does not read like an empty one.
TEST_F(HostileSiteTest, AFailedSearchReadsAsAFailure) {
  search("busy");
  EXPECT_EQ(controls_.text(Control::分组框1), "查询(失败)"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框1), "服务器返回 503"_gbk);
  search("huge2");  // an ordinary search clears the reason
  EXPECT_EQ(controls_.tooltip(Control::分组框1), "");

  std::string gone;
  {
    const HostileSite closed;
    gone = closed.base();
  }
  MemoryWindow away(gone);
  away.search("abc");
  EXPECT_EQ(away.controls.text(Control::分组框1), "查询(失败)"_gbk);
  EXPECT_EQ(away.controls.tooltip(Control::分组框1), "无法连接服务器"_gbk);
  away.controls.table_append_row(kAlbumList);
  away.open_album(0);
  EXPECT_EQ(away.controls.text(Control::分组框2), "下载(无法读取专辑)"_gbk);
  EXPECT_EQ(away.controls.tooltip(Control::分组框2), "无法连接服务器"_gbk);
}

// A page of 全部 that could not be read ends the listing, which says which
// page and why; the rows before it stay.
TEST_F(HostileSiteTest, AnUnreadPageEndsAListingOfEveryPage) {
  list_album("/album/broken");
  ASSERT_EQ(controls_.entries(Control::组合框1).size(), 4u);  // 第1页 .. 第3页, 全部
  window_.open_page(3);
  EXPECT_EQ(controls_.table(kTrackList).rows.size(), 1u);  // page 1's
  EXPECT_EQ(controls_.text(Control::分组框2), "下载(第2页无法读取)"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框2), "服务器返回 503"_gbk);
  EXPECT_TRUE(controls_.enabled(Control::按钮2));
  const auto requests = site_.requests();
  EXPECT_EQ(std::vector<std::string>(requests.end() - 2, requests.end()),
            (std::vector<std::string>{"/album/broken?page=1", "/album/broken?page=2"}));
}

// A body over the cap is a failed fetch, and each workflow goes on as it does
// when a fetch fails.
TEST_F(HostileSiteTest, APageOrDocumentThatNeverEndsIsAFailedFetch) {
  search("endless");  // a failed search, not an empty one
  EXPECT_EQ(controls_.text(Control::分组框1), "查询(失败)"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框1), "传输出错"_gbk);
  EXPECT_TRUE(controls_.table(Control::超级列表框1).rows.empty());

  search("gap");  // the albums of pages 1 and 3; page 2 could not be read
  EXPECT_EQ(controls_.text(Control::分组框1), "查询(2/41)"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框1), "第2页无法读取：传输出错"_gbk);
  const auto albums = controls_.table(Control::超级列表框1).rows;
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(albums[0][kAlbumPathColumn], "/album/1");
  EXPECT_EQ(albums[1][kAlbumPathColumn], "/album/3");

  list_album("/album/endless");  // a failed listing, not an empty album
  EXPECT_TRUE(controls_.entries(Control::组合框1).empty());
  EXPECT_TRUE(controls_.table(Control::超级列表框2).rows.empty());
  EXPECT_EQ(controls_.text(Control::分组框2), "下载(无法读取专辑)"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框2), "传输出错"_gbk);
  list_album("/album/250");  // until the next listing
  EXPECT_EQ(controls_.text(Control::分组框2), "下载"_gbk);
  EXPECT_EQ(controls_.tooltip(Control::分组框2), "");

  // The track whose document never ends was not saved, and says why; the
  // next one is saved.
  controls_.table_clear(kTrackList);
  for (const Text id : {"endless", "free"}) {
    const int row = controls_.table_append_row(Control::超级列表框2);
    controls_.table_set_cell(kTrackList, row, kTrackIdColumn, id);
  }
  window_.download();
  const auto tracks = controls_.table(Control::超级列表框2);
  EXPECT_EQ(tracks.rows[0][kTrackStatusColumn], "下载失败"_gbk);
  EXPECT_EQ(tracks.tooltips.at({0, kTrackStatusColumn}), "无法获取曲目信息：传输出错"_gbk);
  EXPECT_EQ(tracks.rows[1][kTrackStatusColumn], "已完成"_gbk);
  EXPECT_TRUE(fs::exists(folder_ / "a" / "t.mp3"));
}

}  // namespace
}  // namespace orvendel::testing

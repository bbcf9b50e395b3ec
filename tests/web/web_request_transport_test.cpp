// The HTTP clients against live servers: the shared cookie store, redirects,
// error pages, failures, time-outs, proxies and https.
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "raw_http_server.h"
#include "test_authority.h"
#include "text/text_primitives.h"
#include "web/audio_download.h"
#include "web/certificate_trust.h"
#include "web/http_transfer.h"
#include "web/web_request.h"

namespace orvendel {
namespace {

using testing::http_response;
using testing::LocalServer;
using testing::RawHttpServer;
using testing::RecordedRequest;

// Every cookie test uses paths of its own: the store is one for the process.
class CookieStoreTest : public ::testing::Test {
 protected:
  // Registers both routes before start() so the server never runs without them, and each route
  // takes its area from the first regex capture in req.matches.
  void SetUp() override {
    // /<area>/set sets "<area>=<n>" for paths under /<area>; /<area>/echo
    // answers with the Cookie line it was sent.
    server_.server().Get(
        R"(/([\w-]+)/set)", [](const httplib::Request& req, httplib::Response& res) {
          const std::string area = req.matches[1];
          // The cookie's Path limits it to the area it was set under, so a test that uses its own
          // area never gets another test's cookies back; for example, GET /store-a/set?v=1 answers
          // with "Set-Cookie: store-a=1; Path=/store-a".
          res.set_header("Set-Cookie", area + "=" + req.get_param_value("v") + "; Path=/" + area);
          res.set_content("set", "text/plain");
        });
    server_.server().Get(R"(/([\w-]+)/echo)",
                         [](const httplib::Request& req, httplib::Response& res) {
                           // Answers with an empty body when no Cookie header came, so an echo of
                           // "" means that no cookie was sent.
                           res.set_content(req.get_header_value("Cookie"), "text/plain");
                         });
    server_.start();
  }
  LocalServer server_;
};

TEST_F(CookieStoreTest, CookiesSetBySiteAreSentBackWhenNoCookieTextIsGiven) {
  // No cookie text is given, so the store is used; the response's cookies field already holds the
  // value that this response set.
  EXPECT_EQ(send_web_request({.url = server_.url("/store-a/set?v=1")}).cookies, "store-a=1");
  // fetch_page passes no cookie text either, so this echo shows that the store kept the cookie set
  // by the previous request.
  EXPECT_EQ(fetch_page(server_.url("/store-a/echo")), "store-a=1");
  // A newer value replaces the kept one.
  fetch_page(server_.url("/store-a/set?v=2"));
  // The same name under the same path is replaced rather than added, so only "store-a=2" comes
  // back.
  EXPECT_EQ(fetch_page(server_.url("/store-a/echo")), "store-a=2");
  // A supplied cookie text, even empty, is sent alone: the store is not read.
  EXPECT_EQ(send_web_request({.url = server_.url("/store-a/echo"), .cookies = ""}).body.bytes(),
            "");
  EXPECT_EQ(send_web_request({.url = server_.url("/store-a/echo"), .cookies = "x=1"}).body.bytes(),
            "x=1");
}

TEST_F(CookieStoreTest, ARequestWithCookieTextDoesNotWriteTheStore) {
  // The reported cookie text is still the sent text merged with the Set-Cookie received, which
  // here is "store-b=1", although the store itself is left alone.
  EXPECT_EQ(send_web_request({.url = server_.url("/store-b/set?v=1"), .cookies = ""}).cookies,
            "store-b=1");
  // The empty echo shows that the earlier request with its own cookie text did not write
  // "store-b=1" into the store.
  EXPECT_EQ(fetch_page(server_.url("/store-b/echo")), "");
}

TEST_F(CookieStoreTest, OneStoreServesEveryThread) {
  // The set runs on one thread and the echo on another, and each join keeps that order, so the
  // cookie can only come from the store shared between the threads.
  std::thread([&] { fetch_page(server_.url("/store-t/set?v=7")); }).join();
  Text seen;
  std::thread([&] { seen = fetch_page(server_.url("/store-t/echo")); }).join();
  EXPECT_EQ(seen, "store-t=7");

  // Threads that use the store at the same time each find their own cookie.
  constexpr int kThreads = 6;
  // Each thread writes only its own slot of echoes, so the threads need no lock between them, and
  // the results are read only after every join.
  std::vector<Text> echoes(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop variable keeps changing, while echoes and server_
    // are captured by reference.
    threads.emplace_back([&, i] {
      // Each thread uses its own area path, so a store that mixed up entries from concurrent
      // threads would show up as a wrong or empty echo.
      const std::string area = "/store-p" + std::to_string(i);
      fetch_page(server_.url(area + "/set?v=" + std::to_string(i)));
      echoes[i] = fetch_page(server_.url(area + "/echo"));
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // For example, thread 3 expects "store-p3=3".
    EXPECT_EQ(echoes[i], "store-p" + std::to_string(i) + "=" + std::to_string(i));
  }
}

class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One handler answers both GET and POST on /from, so the method used on the next hop can only
    // be seen at /to.
    auto moved = [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/to");
      res.set_content("moved", "text/plain");
    };
    server_.server().Get("/from", moved);
    server_.server().Post("/from", moved);
    // /to has only a GET handler, so the body "landed by GET" also proves that the followed
    // request was a GET.
    server_.server().Get("/to", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("landed by GET", "text/plain");
    });
    // Captures this so the https port is read from tls_ when a request arrives; tls_ is a member
    // and has been built before SetUp runs.
    server_.server().Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("https://127.0.0.1:" + std::to_string(tls_.port()) + "/secure");
    });
    server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server_.start();
  }
  LocalServer server_;
  // Stands where an https server would: it records the handshake and hangs up.
  RawHttpServer tls_{[](const RecordedRequest&, RawHttpServer::Connection&) {}};
};

TEST_F(RedirectTest, FollowedUnlessNoRedirect) {
  // No no_redirect is given, so the 302 is followed and the response is the one from /to.
  const WebResponse followed = send_web_request({.url = server_.url("/from")});
  EXPECT_EQ(followed.body.bytes(), "landed by GET");
  EXPECT_EQ(followed.status, 200);
  // The headers are those of the final hop, which is why they start with its 200 status line and
  // not with the 302.
  EXPECT_TRUE(followed.headers.starts_with("HTTP/1.1 200 OK\r\n")) << followed.headers;

  // With no_redirect set, the 302 itself comes back, with its own body, status and Location
  // header.
  const WebResponse moved = send_web_request({.url = server_.url("/from"), .no_redirect = true});
  EXPECT_EQ(moved.body.bytes(), "moved");
  EXPECT_EQ(moved.status, 302);
  EXPECT_TRUE(moved.headers.starts_with("HTTP/1.1 302 Found\r\n")) << moved.headers;
  EXPECT_NE(moved.headers.find("Location: /to\r\n"), std::string::npos);

  // A POST that is answered with 302 goes on as a GET, as browsers do.
  EXPECT_EQ(send_web_request(
                {.url = server_.url("/from"), .method = WebMethod::kPost, .body_text = "a=1"})
                .body.bytes(),
            "landed by GET");
}

TEST_F(RedirectTest, PlainHttpFollowsARedirectToHttps) {
  // The redirect to https is followed, but tls_ never completes a handshake, so the page is empty.
  EXPECT_EQ(fetch_page(server_.url("/to-https")), "");  // no certificate to be had here
  ASSERT_TRUE(tls_.wait_for_closed(1));
  const auto received = tls_.received_bytes();
  ASSERT_EQ(received.size(), 1u);
  // At least three bytes are required before the first two are compared, so the substr below
  // always has data to look at.
  ASSERT_GE(received[0].size(), 3u);
  EXPECT_EQ(received[0].substr(0, 2), "\x16\x03");  // a TLS handshake record

  // With no_redirect set, the https hop is never made, so the count stays at the one connection
  // from the first fetch.
  send_web_request({.url = server_.url("/to-https"), .no_redirect = true});
  EXPECT_EQ(tls_.connection_count(), 1);
}

TEST_F(RedirectTest, AnErrorPageIsAnOrdinaryBody) {
  // A 404 response gives its body like any other page; fetch_page does not empty it.
  EXPECT_EQ(fetch_page(server_.url("/missing")), "no such page");
}

TEST(ConnectionReuse, PagesKeepTheirConnectionAudioDoesNot) {
  // Each response carries its own request line as its body, so a reply shows which request it
  // answered.
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", request.request_line()));
  });
  // Each kind of request keeps a connection cache of its own.
  const struct {
    // Names the row for SCOPED_TRACE.
    const char* what;
    std::function<void(const std::string& url)> fetch;
    // The count is cumulative, because one server serves every row: the first row makes 1, the
    // second adds one more for its own cache (2), and audio adds one connection for each of its
    // three requests (5).
    int connections_after;  // three requests of the kind
  } rows[] = {
      {"pages with the cookie store", [](const std::string& url) { fetch_page(url); }, 1},
      {"pages with their own cookie text",
       [](const std::string& url) { web_request(url, 0, {}, Text("a=1")); }, 2},
      {"audio over HTTP/1.0",
       [](const std::string& url) { download_audio(url, [](auto) { return true; }); }, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Requests /0, /1 and /2 in turn with the row's client.
    for (int i = 0; i < 3; ++i) r.fetch(server.url("/" + std::to_string(i)));
    EXPECT_EQ(server.connection_count(), r.connections_after);
  }
  // Three kinds of request times three requests each gives the 9 requests received.
  EXPECT_EQ(server.requests().size(), 9u);
}

// A connection that one thread's page opened serves the next page of its
// kind on another thread, as a run's first document follows its album page.
TEST(ConnectionReuse, AnotherThreadsNextPageTakesTheConnectionLeftOpen) {
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", request.request_line()));
  });
  const struct {
    const char* what;
    std::function<std::string(const std::string& url)> fetch;
  } rows[] = {
      {"pages with the cookie store", [](const std::string& url) { return fetch_page(url); }},
      {"pages with their own cookie text",
       [](const std::string& url) { return web_request(url, 0, {}, Text("a=1")).bytes(); }},
  };
  // The expected total of connections; each row adds exactly one, because the fetch on the second
  // thread reuses the connection that the first fetch left open.
  int connections = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The body echoes the request line, which proves this request reached the server unchanged.
    EXPECT_EQ(r.fetch(server.url("/listing")), "GET /listing HTTP/1.1");
    std::string document;
    // The join comes before document is read, so the write made on the other thread is visible
    // here.
    std::thread([&] { document = r.fetch(server.url("/document")); }).join();
    EXPECT_EQ(document, "GET /document HTTP/1.1");
    // One connection is expected after the first row and two after the second, one for each kind
    // of request.
    EXPECT_EQ(server.connection_count(), ++connections);
  }
}

TEST(ConnectionReuse, ATransferStartedFromInsideAnotherOnItsThreadRunsAsWell) {
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", request.request_line()));
  });
  std::string inner;
  // The page fetch runs inside the audio receiver, on the same thread, while the outer download is
  // still going on.
  const AudioDownload outer = download_audio(server.url("/outer"), [&](std::string_view) {
    inner = fetch_page(server.url("/inner"));
    return true;
  });
  // complete() shows that the outer download went on to its end after its receiver made the nested
  // request.
  EXPECT_TRUE(outer.complete());
  EXPECT_EQ(inner, "GET /inner HTTP/1.1");
  // And the thread's own handle serves the next one as before.
  EXPECT_EQ(fetch_page(server.url("/after")), "GET /after HTTP/1.1");
}

TEST(WebRequestBody, FetchPageCutsTheBodyAtItsFirstNul) {
  // The length is given explicitly so that the NUL and "cd" are kept; building from a plain char
  // pointer would stop at the NUL.
  const std::string body("ab\0cd", 5);
  RawHttpServer server([&](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", body));
  });
  // web_request gives back all 5 bytes, while fetch_page stops at the first NUL and gives "ab".
  EXPECT_EQ(web_request(server.url("/nul")).bytes(), body);
  EXPECT_EQ(fetch_page(server.url("/nul")), "ab");
}

TEST(WebRequestBody, ALargeBodyArrivesWhole) {
  std::string body;
  // Appends numbers with commas until the body passes 300000 bytes; because the content keeps
  // changing, any lost, repeated or reordered part would fail the comparison.
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
  RawHttpServer server([&](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", body));
  });
  EXPECT_EQ(web_request(server.url("/large")).bytes(), body);
}

// Sends count bytes of 'x' (endless when count is nullopt), as chunks or as
// they are, until the client goes.
void send_filler(RawHttpServer::Connection& c, std::optional<std::size_t> count, bool chunked) {
  // Built once and shared by every call: a piece of 64 KiB of 'x'.
  static const std::string kPiece(64 * 1024, 'x');
  // sent advances one whole piece at a time. substr clamps to the piece, so only the last piece is
  // short: a count of 64 MiB + 1 sends 1024 full pieces and then a single byte.
  for (std::size_t sent = 0; !count || sent < *count; sent += kPiece.size()) {
    const std::string_view piece =
        std::string_view(kPiece).substr(0, count ? *count - sent : kPiece.size());
    // 20 characters are enough for any std::size_t written in hex.
    char size[20];
    // to_chars writes the size in base 16, as chunked encoding needs, and the string runs from the
    // start of the buffer to the returned end pointer; for example, 65536 gives "10000" and 1
    // gives "1".
    const std::string chunk_head(size, std::to_chars(size, size + 20, piece.size(), 16).ptr);
    // A send that fails means the client has gone, so the filler stops at once.
    if (chunked && !c.send(chunk_head + "\r\n")) return;
    if (!c.send(piece) || (chunked && !c.send("\r\n"))) return;
  }
  // The closing zero-size chunk is sent only when a count ends the loop; an endless count never
  // reaches this line.
  if (chunked) c.send("0\r\n\r\n");
}

TEST(WebRequestBody, ABodyOverTheCapIsGivenUpOnAsItArrives) {
  // Ties the sizes used in this test to the cap, so a change to kMaxBodyBytes breaks here first.
  static_assert(kMaxBodyBytes == 64 * 1024 * 1024);
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    // Each match includes the space after the path, so one path that is a prefix of another cannot
    // take its branch.
    if (line.starts_with("GET /exact ")) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes) + "\r\n\r\n");
      send_filler(c, kMaxBodyBytes, false);
    } else if (line.starts_with("GET /announced ")) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) +
             "\r\n\r\n");
      send_filler(c, kMaxBodyBytes + 1, false);
    } else if (line.starts_with("GET /chunked ")) {
      c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      send_filler(c, kMaxBodyBytes + 1, true);
    } else if (line.starts_with("GET /endless-chunked ")) {
      c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      send_filler(c, std::nullopt, true);
    } else {
      // With no length and no chunks, the body only ends when the connection closes, and this
      // server never closes while the client keeps reading.
      c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      send_filler(c, std::nullopt, false);
      c.close();
    }
  });
  const struct {
    const char* path;
    std::size_t body;  // bytes web_request gives back
  } rows[] = {
      {"/exact", kMaxBodyBytes},  // the cap itself arrives whole
      {"/announced", 0},          // a Content-Length over the cap
      {"/chunked", 0},            // one byte over, in chunks without a length
      {"/endless-chunked", 0},    // chunks that never end
      {"/endless", 0},            // a body read to a close that never comes
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    const WebResponse response = send_web_request({.url = server.url(r.path)});
    // A body over the cap is dropped entirely rather than cut down to the cap, so those rows
    // expect 0 bytes.
    EXPECT_EQ(response.body.size(), r.body);
    // Whatever body arrived holds nothing but the 'x' filler.
    EXPECT_TRUE(response.body.view().find_first_not_of('x') == std::string_view::npos);
    // The response head is kept even when the body is given up.
    EXPECT_TRUE(response.headers.starts_with("HTTP/1.1 200 OK\r\n"))
        << response.headers.substr(0, 40);
    // kTooLarge is expected exactly for the rows whose kept body is empty.
    EXPECT_EQ(response.failure, r.body == 0 ? TransferFailure::kTooLarge : TransferFailure::kNone);
  }
}

TEST(WebRequestFailure, HeadersWithoutEndFailTheTransferForBothClients) {
  // Each head is followed by its filler line, sent again and again until the client goes.
  const struct {
    const char* what;
    std::string head, filler;
    Text page;  // the bytes of body that arrived
    // Every row but the last keeps this default.
    TransferFailure failure = TransferFailure::kTooLarge;
  } rows[] = {
      {"header lines", "HTTP/1.1 200 OK\r\n", "X-Fill: " + std::string(1000, 'f') + "\r\n", ""},
      {"one header line", "HTTP/1.1 200 OK\r\nX-Fill: ", std::string(1000, 'f'), ""},
      {"interim responses", "", "HTTP/1.1 100 Continue\r\n\r\n", ""},
      {"interim responses of many lines", "",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n", ""},
      {"trailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
       "X-Trailer: " + std::string(1000, 't') + "\r\n", "ok"},
      // A trailer line without a ":" is refused at once.
      {"trailers that look like status lines",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
       "HTTP/1.1 200 OK\r\n", "ok", TransferFailure::kBadResponse},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A new server is made for each row, and its handler reads the current row through the
    // reference r, which stays valid for the whole iteration.
    RawHttpServer server([&](const RecordedRequest&, RawHttpServer::Connection& c) {
      // The head is sent once, then the filler is sent again and again until a send fails, so the
      // head section never ends unless the client stops reading.
      if (!c.send(r.head)) return;
      while (c.send(r.filler)) {
      }
      c.close();
    });
    const WebResponse page = send_web_request({.url = server.url("/h")});
    // In the trailer rows the "ok" chunk has arrived before the endless trailers, so that body is
    // kept.
    EXPECT_EQ(bytes_to_text(page.body), r.page);
    EXPECT_EQ(page.failure, r.failure);
    // The same server is fetched again, this time by the audio client, which must report the same
    // failure.
    const AudioDownload audio =
        download_audio(server.url("/h"), [](std::string_view) { return true; });
    EXPECT_EQ(audio.failure, r.failure);
  }
}

TEST(TransferFailure, WhatAReceiverThrowsFailsTheTransferAndGoesNoFurther) {
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "body"));
  });
  const struct {
    const char* what;
    std::function<void()> toss;
  } rows[] = {
      {"std::bad_alloc", [] { throw std::bad_alloc(); }},
      {"std::runtime_error", [] { throw std::runtime_error("receiver"); }},
      {"an int", [] { throw 7; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TransferOptions options;
    options.url = server.url("/t");
    // The receiver throws before returning; the return statement after it is never reached.
    const TransferResult result = perform_transfer(options, [&](std::string_view, auto) {
      r.toss();
      return true;
    });
    // Whatever is thrown, even an int, ends up as kAborted in the result and does not escape
    // perform_transfer; status 200 shows that the head had been read before the receiver was
    // called.
    EXPECT_EQ(result.failure, TransferFailure::kAborted);
    EXPECT_FALSE(result.completed());
    EXPECT_EQ(result.status, 200);

    // The audio client: from what receives the data, and from what hears the progress.
    EXPECT_FALSE(download_audio(server.url("/a"), [&](std::string_view) {
                   r.toss();
                   return true;
                 }).transferred());
    // Here the data receiver accepts every piece, and the throw comes from the third argument,
    // which is called with an int64 and an optional int64.
    EXPECT_FALSE(download_audio(
                     server.url("/a"), [](std::string_view) { return true; },
                     [&](std::int64_t, std::optional<std::int64_t>) { r.toss(); })
                     .transferred());
  }
}

TEST(TransferFailure, EachFailureSaysWhy) {
  // Lives for the whole test, since the /silent row waits out the stall time.
  testing::ShortTimeouts short_timeouts;
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    // Looks for the path between spaces in the request line; for example, "GET /cut HTTP/1.1"
    // contains " /cut ".
    const auto is = [&line](const char* path) {
      return line.find(std::string(" ") + path + " ") != std::string::npos;
    };
    if (is("/whole")) {
      c.send(http_response("200 OK", "ok"));
    } else if (is("/missing")) {
      c.send(http_response("404 Not Found", "gone"));
    } else if (is("/cut")) {
      // Sends 10 of the 100 bytes announced and then closes, which gives kCutOff with received 10
      // and announced 100.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
      c.close();
    } else if (is("/silent")) {
      c.stall(std::chrono::minutes(5));
    } else if (is("/garbage")) {
      c.send("garbage\r\n\r\n");
      c.close();
    } else if (is("/loop")) {
      // Redirects to itself on every hop, so only the redirect limit ends the chain, and the
      // status is that of the last 302.
      c.send(http_response("302 Found", "", "Location: /loop\r\nConnection: close\r\n"));
      c.close();
    } else if (is("/to-ftp")) {
      // The next hop's scheme is ftp, which the transfer refuses as an address.
      c.send(http_response("302 Found", "", "Location: ftp://127.0.0.1/x\r\n"));
    } else {
      c.close();  // /nothing: hung up without a word
    }
  });
  // Nothing listens on this port, so connecting is refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::unused_port()) + "/";
  // An https URL aimed at this plain-HTTP server, whose reply can never complete a handshake.
  const std::string tls = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  const struct {
    std::string url;
    TransferFailure failure;
    int status;
    // The number of body bytes that arrived.
    std::int64_t received;
    // The announced Content-Length, or nullopt when none arrived.
    std::optional<std::int64_t> announced;
    bool slow = false;  // waits out the stall time: checked through one client only
  } rows[] = {
      {server.url("/whole"), TransferFailure::kNone, 200, 2, 2},
      {server.url("/missing"), TransferFailure::kNone, 404, 4, 4},
      {server.url("/cut"), TransferFailure::kCutOff, 200, 10, 100},
      {server.url("/nothing"), TransferFailure::kCutOff, 0, 0, std::nullopt},
      // Connected, and not a byte back: a stall, not a failed connection. (A
      // stall mid-body is the audio client's stalled transfer.)
      {server.url("/silent"), TransferFailure::kStalled, 0, 0, std::nullopt, true},
      {server.url("/garbage"), TransferFailure::kBadResponse, 0, 0, std::nullopt},
      {server.url("/loop"), TransferFailure::kTooManyRedirects, 302, 0, 0},
      // The layer forgets the redirect's length as it turns to the next hop.
      {server.url("/to-ftp"), TransferFailure::kRefusedAddress, 302, 0, std::nullopt},
      {refused, TransferFailure::kConnectionRefused, 0, 0, std::nullopt},
      {tls, TransferFailure::kTls, 0, 0, std::nullopt},
      {"http://[x/", TransferFailure::kRefusedAddress, 0, 0, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    TransferOptions options;
    options.url = r.url;
    const TransferResult result =
        perform_transfer(options, [](std::string_view, auto) { return true; });
    EXPECT_EQ(result.failure, r.failure);
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.received, r.received);
    EXPECT_EQ(result.content_length, r.announced);
    // The slow row is checked only through perform_transfer, so the test waits out the stall only
    // once.
    if (r.slow) continue;
    // Both clients pass the reason on.
    EXPECT_EQ(send_web_request({.url = r.url}).failure, r.failure);
    EXPECT_EQ(download_audio(r.url, [](std::string_view) { return true; }).failure, r.failure);
  }
}

TEST(WebRequestFailure, UnreachableOrUnusableHostGivesTheEmptyBody) {
  const std::string port = std::to_string(testing::unused_port());
  const struct {
    Text url;
    TransferFailure failure;
  } rows[] = {
      {"http://127.0.0.1:" + port + "/", TransferFailure::kConnectionRefused},
      // Refused without a connection:
      {"http://127.0.0.1?x=1", TransferFailure::kRefusedAddress},  // the host is "127.0.0.1?x=1"
      {"http://127.0.0.1:0/", TransferFailure::kRefusedAddress},
      {"http://127.0.0.1:70000/", TransferFailure::kRefusedAddress},
      {"http:///x", TransferFailure::kRefusedAddress},
      {"http://[::1]:" + port + "/", TransferFailure::kRefusedAddress},  // the host is "["
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.url);
    // Both outputs are filled with "stale" first, to show that web_request overwrites them even
    // when it fails.
    Text received = "stale", headers = "stale";
    // Passes the cookie text "a=1" plus pointers to received and headers; the body that comes back
    // must be empty.
    EXPECT_TRUE(web_request(r.url, 0, {}, "a=1", &received, {}, &headers).empty());
    // Nothing was received, and the merge hands back the cookie text sent.
    EXPECT_EQ(received, "a=1");
    // The headers are set to blank_text(5000), not left as "stale".
    EXPECT_EQ(headers, blank_text(5000));
    EXPECT_EQ(fetch_page(r.url), "");
    const WebResponse response = send_web_request({.url = r.url});
    EXPECT_EQ(response.failure, r.failure);
    // Status 0 means that no response head was read.
    EXPECT_EQ(response.status, 0);
  }
}

TEST(WebRequestFailure, AStalledServerIsGivenUpOn) {
  testing::ShortTimeouts short_timeouts;
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    // /part sends 3 of the 10 bytes announced before it stalls; every other path stalls without
    // sending a single byte.
    if (request.request_line().starts_with("GET /part")) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    }
    // Far longer than the test would wait; the server's end releases it.
    c.stall(std::chrono::minutes(5));
  });
  EXPECT_EQ(fetch_page(server.url("/silent")), "");
  // What arrived before the stall is the body.
  EXPECT_EQ(fetch_page(server.url("/part")), "abc");
}

TEST(WebRequestProxy, ProxySettingsOfTheEnvironmentAreIgnored) {
  // If any of the environment variables were honoured, the fetch would go to this dead port and
  // fail instead of returning "direct".
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_port());
  // Sets both the lower-case and the upper-case names, for as long as the array lives.
  testing::ScopedEnv env[] = {{"http_proxy", dead},  {"HTTP_PROXY", dead}, {"https_proxy", dead},
                              {"HTTPS_PROXY", dead}, {"ALL_PROXY", dead},  {"all_proxy", dead}};
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "direct"));
  });
  EXPECT_EQ(fetch_page(server.url("/env")), "direct");
}

TEST(WebRequestProxy, APlainRequestGoesThroughTheProxyAndItsHttpsRedirectDoesNot) {
  // Never answers; it only records what the client sends.
  RawHttpServer tls([](const RecordedRequest&, RawHttpServer::Connection&) {});
  RawHttpServer target([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "not via the proxy"));
  });
  const std::string https_url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/s";
  // Takes the place of a plain HTTP proxy: it gets the full target URL in the request line and
  // answers itself.
  RawHttpServer proxy([&](const RecordedRequest& request, RawHttpServer::Connection& c) {
    if (request.request_line().find("/go-secure") != std::string::npos) {
      c.send(http_response("302 Found", "", "Location: " + https_url + "\r\n"));
    } else {
      c.send(http_response("200 OK", "via the proxy"));
    }
  });
  // The proxy is given as host:port, with no scheme.
  const Text proxy_text = "127.0.0.1:" + std::to_string(proxy.port());

  EXPECT_EQ(send_web_request({.url = target.url("/p"), .proxy = proxy_text}).body.bytes(),
            "via the proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  // The proxy received the absolute URL of the target, and the target's zero connections show that
  // nothing went to it directly.
  EXPECT_EQ(proxy.requests()[0].request_line(), "GET " + target.url("/p") + " HTTP/1.1");
  EXPECT_EQ(target.connection_count(), 0);

  send_web_request({.url = target.url("/go-secure"), .proxy = proxy_text});
  ASSERT_EQ(proxy.requests().size(), 2u);  // no CONNECT: the https hop went direct
  ASSERT_TRUE(tls.wait_for_closed(1));
  ASSERT_EQ(tls.received_bytes().size(), 1u);
  EXPECT_EQ(tls.received_bytes()[0].substr(0, 2), "\x16\x03");
}

TEST(WebRequestProxy, ARedirectWithAnEndlessBodyIsFollowedOrFails) {
  // The proxy also plays the site, since the site's own port has nothing listening on it.
  RawHttpServer proxy([&](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    if (line.find("/landed") != std::string::npos) {
      c.send(http_response("200 OK", "landed"));
      return;
    }
    // Only /moved carries a Location header; /nowhere sends a 302 without one.
    const bool with_location = line.find("/moved") != std::string::npos;
    c.send(std::string("HTTP/1.1 302 Found\r\nConnection: close\r\n") +
           (with_location ? "Location: /landed\r\n" : "") + "\r\n");
    // After the 302 head comes a body with no end, so following the redirect depends on not
    // reading that body to its end.
    send_filler(c, std::nullopt, false);
    c.close();
  });
  const Text proxy_text = "127.0.0.1:" + std::to_string(proxy.port());
  // Any direct connection to this site would be refused, so every answer has to come through the
  // proxy.
  const std::string site = "http://127.0.0.1:" + std::to_string(testing::unused_port());
  const struct {
    const char* path;
    Text body;
    TransferFailure failure;
  } rows[] = {
      {"/moved", "landed", TransferFailure::kNone},
      // A 302 without a Location is the response, too long to hold.
      {"/nowhere", "", TransferFailure::kTooLarge},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    // The site URL goes through the proxy given as host:port.
    const WebResponse response = send_web_request({.url = site + r.path, .proxy = proxy_text});
    EXPECT_EQ(response.body.bytes(), r.body);
    EXPECT_EQ(response.failure, r.failure);
  }
}

TEST(WebRequestProxy, ASecureRequestTunnelsThroughTheProxy) {
  // Refuses every request with 403 and then closes.
  RawHttpServer proxy([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    c.close();
  });
  // The target port has nothing listening, but the request is refused at the proxy before the
  // target is ever tried.
  const Text url = "https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/s";
  const WebResponse response =
      send_web_request({.url = url, .proxy = "127.0.0.1:" + std::to_string(proxy.port())});
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.failure, TransferFailure::kCouldNotConnect);  // the tunnel was refused
  ASSERT_EQ(proxy.requests().size(), 1u);
  // The first request to the proxy is a CONNECT to the target's host and port.
  EXPECT_TRUE(proxy.requests()[0].request_line().starts_with("CONNECT 127.0.0.1:"))
      << proxy.requests()[0].head;
}

// An https server on 127.0.0.1 that answers /secret with "secret", from
// construction to destruction.
class TlsServer {
 public:
  template <typename... Credentials>
  explicit TlsServer(Credentials... credentials)
      : server_(std::make_unique<httplib::SSLServer>(credentials...)) {
    // is_valid() fails when the credentials could not be loaded, which makes the test fail here
    // and not at the first fetch.
    EXPECT_TRUE(server_->is_valid());
    server_->Get("/secret", [this](const httplib::Request&, httplib::Response& res) {
      // served is atomic because the handler runs on the server thread while the test reads the
      // count.
      ++served;
      res.set_content("secret", "text/plain");
    });
    // serve_on_loopback takes thread_ and returns the port that url() uses.
    port_ = testing::serve_on_loopback(*server_, thread_);
  }
  ~TlsServer() {
    // stop() comes before join(), because the server thread keeps serving until it is stopped.
    server_->stop();
    thread_.join();
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/secret"; }

  std::atomic<int> served{0};

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

// Trusts the authorities of pem beside the system's for the life of the object.
class AddedAuthorities {
 public:
  // The given PEM authorities are added beside the system store.
  explicit AddedAuthorities(const std::string& pem) { set_added_certificate_authorities(pem); }
  // Resetting to empty on destruction means that later fetches trust only the system store again.
  ~AddedAuthorities() { set_added_certificate_authorities({}); }
};

struct Fetched {
  Text page;
  AudioDownload audio;
  std::string audio_data;
};

// The secret fetched by both clients.
Fetched fetch_with_both_clients(const std::string& url) {
  Fetched f;
  f.page = fetch_page(url);
  // The receiver writes into f through the reference it captures, so audio_data already holds
  // every piece when f is returned.
  f.audio = download_audio(url, [&](std::string_view piece) {
    f.audio_data.append(piece);
    return true;
  });
  return f;
}

TEST(WebRequestTls, AServerWhoseCertificateIsNotTrustedIsRefused) {
  const testing::TestAuthority authority;
  const testing::TestAuthority other;
  struct Row {
    const char* server;
    std::function<std::unique_ptr<TlsServer>()> make;
    std::string added;  // authorities added for the fetch
  } rows[] = {
      {"self-signed",
       [] {
         return std::make_unique<TlsServer>(ORVENDEL_WEB_TEST_DATA "/self_signed_cert.pem",
                                            ORVENDEL_WEB_TEST_DATA "/self_signed_key.pem");
       },
       ""},
      {"certified by an authority nobody added",
       [&] {
         return std::make_unique<TlsServer>(authority.server_certificate(), authority.server_key());
       },
       ""},
      {"certified by another authority than the one added",
       [&] {
         return std::make_unique<TlsServer>(authority.server_certificate(), authority.server_key());
       },
       other.authority_pem()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.server);
    // The server is created before the authorities are added, so at the end of the iteration the
    // authorities are removed before the server is destroyed.
    const auto server = r.make();
    const AddedAuthorities added(r.added);
    const Fetched f = fetch_with_both_clients(server->url());
    EXPECT_EQ(f.page, "");
    EXPECT_FALSE(f.audio.transferred());
    EXPECT_EQ(f.audio.status, 0);
    EXPECT_EQ(f.audio_data, "");
    // No request reached the handler, because the handshake was refused before any request was
    // sent.
    EXPECT_EQ(server->served, 0);
  }
}

TEST(WebRequestTls, AServerCertifiedByAnAddedAuthorityIsTrustedByBothClients) {
  const testing::TestAuthority authority;
  TlsServer server(authority.server_certificate(), authority.server_key());
  {
    const AddedAuthorities added(authority.authority_pem());
    const Fetched f = fetch_with_both_clients(server.url());
    // Both clients got the secret.
    EXPECT_EQ(f.page, "secret");
    EXPECT_TRUE(f.audio.complete());
    EXPECT_EQ(f.audio.status, 200);
    EXPECT_EQ(f.audio_data, "secret");
    // served is 2, one request from each client.
    EXPECT_EQ(server.served, 2);
  }
  // Taken back, the authority vouches for nothing: not even a connection kept open.
  const Fetched f = fetch_with_both_clients(server.url());
  EXPECT_EQ(f.page, "");
  EXPECT_FALSE(f.audio.transferred());
  EXPECT_EQ(server.served, 2);
}

// Without the ca-certificates package every verified https request fails.
TEST(WebRequestTls, TheSystemStoreLibcurlReadsHoldsCertificates) {
  const CertificateStore store = default_certificate_store();
  // The default store must name a bundle file.
  ASSERT_FALSE(store.bundle_file.empty());
  std::ifstream bundle(store.bundle_file);
  ASSERT_TRUE(bundle) << store.bundle_file << " is missing";
  int certificates = 0;
  // Counts the PEM certificate headers in the bundle, one for each certificate.
  for (std::string line; std::getline(bundle, line);)
    if (line.starts_with("-----BEGIN CERTIFICATE-----")) ++certificates;
  EXPECT_GE(certificates, 1) << store.bundle_file;
  // The directory may be absent, and it is checked only when the store names one.
  if (!store.directory.empty()) {
    EXPECT_TRUE(std::filesystem::is_directory(store.directory)) << store.directory;
  }
}

}  // namespace
}  // namespace orvendel

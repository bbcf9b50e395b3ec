/*
 * Checks download_audio against local raw HTTP servers: the request head it writes, body pieces
 * with progress reports, the status, length and failure it reports, resuming with Range and
 * If-Range, the choice of validator, stopping, proxy variables and use from several threads. Two
 * download helpers run a download and gather what its callbacks hand out into Collected or
 * Received. Each test's server handler picks a response from the request line or head.
 * server.requests() adds up every request a server has seen, so tests index into it or keep a
 * running count.
 */
#include "web/audio_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "raw_http_server.h"
#include "web/web_request.h"

namespace orvendel {
namespace {

using testing::http_response;
using testing::RawHttpServer;
using testing::RecordedRequest;

// What one download handed out.
struct Collected {
  AudioDownload result;
  std::string body;
  int pieces = 0;
  // One (received, announced length) pair for each progress call.
  std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> progress;
};

// after_piece, when given, is told of each piece once it is collected.
Collected download(const Text& url, const std::function<void(const Collected&)>& after_piece = {}) {
  // The piece callback appends before after_piece runs, so after_piece sees the total so far. It
  // always returns true, so the transfer goes on.
  Collected c;
  c.result = download_audio(
      url,
      [&](std::string_view piece) {
        c.body.append(piece);
        ++c.pieces;
        if (after_piece) after_piece(c);
        return true;
      },
      [&c](std::int64_t received, std::optional<std::int64_t> length) {
        c.progress.emplace_back(received, length);
      });
  return c;
}

TEST(AudioDownload, SendsItsOwnShortRequestAndNoCookies) {
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "mp3", "Set-Cookie: k=1; Path=/audio\r\n"));
  });
  // The web request's cookie store now holds a cookie for these paths; the
  // audio client must not send it.
  fetch_page(server.url("/audio/set"));
  // The fragment "#part" must not be sent, while the query is.
  const Collected c = download(server.url("/audio/x.mp3?q=1#part"));
  EXPECT_EQ(c.body, "mp3");
  const auto requests = server.requests();
  // Request 0 is fetch_page's, and request 1 is the audio client's.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].head,
            "GET /audio/x.mp3?q=1 HTTP/1.0\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                "Accept: */*\r\n"
                "\r\n");
}

TEST(AudioDownload, StreamsTheBodyInPiecesWithProgress) {
  const std::string parts[] = {"first-", "second-", "third"};
  // Atomic because the client's callback writes it while the server's handler thread reads it.
  std::atomic<std::size_t> collected{0};  // body bytes the client has handed on
  RawHttpServer server([&](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\n");
    std::size_t sent = 0;
    for (const std::string& part : parts) {
      // A part goes out once the client has handed on every byte before it,
      // so that no two parts can reach it as one piece.
      if (!c.wait_until([&] { return collected >= sent; })) return;
      c.send(part);
      sent += part.size();
    }
  });
  // Publishing the count and then waking the server makes its wait_until test again.
  const Collected c = download(server.url("/stream"), [&](const Collected& so_far) {
    collected = so_far.body.size();
    server.wake();
  });
  EXPECT_EQ(c.body, "first-second-third");
  // At least 3, since the client may split a part further.
  EXPECT_GE(c.pieces, 3);
  ASSERT_FALSE(c.progress.empty());
  EXPECT_EQ(c.progress.back().first, 18);
  EXPECT_EQ(c.progress.back().second, std::optional<std::int64_t>(18));
  // One progress report for each piece.
  EXPECT_EQ(c.progress.size(), static_cast<std::size_t>(c.pieces));
  EXPECT_TRUE(c.result.complete());
}

TEST(AudioDownload, ReportsStatusLengthAndHowTheBodyEnded) {
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    if (line.starts_with("GET /ok ")) {
      c.send(http_response("200 OK", "hello"));
    } else if (line.starts_with("GET /missing ")) {
      c.send(http_response("404 Not Found", "gone"));
    } else if (line.starts_with("GET /unannounced ")) {
      // With no Content-Length the body ends at close, so there is no announced length, yet the
      // download is complete.
      c.send("HTTP/1.0 200 OK\r\n\r\nstream");  // ends when the connection does
    } else if (line.starts_with("GET /empty ")) {
      c.send(http_response("200 OK", ""));
    } else if (line.starts_with("GET /cut ")) {
      // Announces 100 bytes, then sends 10 and closes, which the rows expect as kCutOff.
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    } else if (line.starts_with("GET /moved ")) {
      c.send(http_response("302 Found", "redirect page", "Location: /ok\r\n"));
    } else if (line.starts_with("GET /moved-to-unannounced ")) {
      c.send(http_response("302 Found", "redirect page", "Location: /unannounced\r\n"));
    } else if (line.starts_with("GET /interim ")) {
      // An interim 100 response comes before the final one, and only the final one is reported.
      c.send("HTTP/1.1 100 Continue\r\n\r\n" + http_response("200 OK", "hello"));
    } else if (line.starts_with("GET /bare-status ")) {
      // A status line with no reason phrase and a lower-case, padded length header must still
      // parse as 299 with length 5.
      c.send("HTTP/1.1 299\r\ncontent-length:  5 \r\n\r\nhello");
    }
    // Closing after each response is what ends bodies that have no announced length.
    c.close();
  });
  struct Row {
    std::string path;
    TransferFailure failure;
    int status;
    std::optional<std::int64_t> length;
    std::string body;
    bool complete;
  } rows[] = {
      {"/ok", TransferFailure::kNone, 200, 5, "hello", true},
      // Delivered all the same: the caller judges.
      {"/missing", TransferFailure::kNone, 404, 4, "gone", false},
      {"/unannounced", TransferFailure::kNone, 200, std::nullopt, "stream", true},
      {"/empty", TransferFailure::kNone, 200, 0, "", true},
      {"/cut", TransferFailure::kCutOff, 200, 100, "0123456789", false},
      // Status and length are the final response's, not the redirect's.
      {"/moved", TransferFailure::kNone, 200, 5, "hello", true},
      {"/moved-to-unannounced", TransferFailure::kNone, 200, std::nullopt, "stream", true},
      {"/interim", TransferFailure::kNone, 200, 5, "hello", true},
      {"/bare-status", TransferFailure::kNone, 299, 5, "hello", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const Collected c = download(server.url(r.path));
    EXPECT_EQ(c.result.failure, r.failure);
    EXPECT_EQ(c.result.status, r.status);
    EXPECT_EQ(c.result.announced_length, r.length);
    EXPECT_EQ(c.body, r.body);
    // received counts the body bytes handed to the piece callback.
    EXPECT_EQ(c.result.received, static_cast<std::int64_t>(r.body.size()));
    // The 404 row expects complete() to be false even though failure is kNone.
    EXPECT_EQ(c.result.complete(), r.complete);
  }
}

TEST(AudioDownload, AStalledTransferIsGivenUpOn) {
  testing::ShortTimeouts short_timeouts;
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    c.stall(std::chrono::minutes(5));  // released when the server ends
  });
  const Collected c = download(server.url("/stall"));
  // The status from the head is still reported, and the 10 bytes that came before the stall are
  // kept.
  EXPECT_EQ(c.result.failure, TransferFailure::kStalled);
  EXPECT_EQ(c.result.status, 200);
  EXPECT_EQ(c.body, "0123456789");
  EXPECT_FALSE(c.result.complete());
}

TEST(AudioDownload, OnlyHttpAndHttpsAreFetched) {
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "x"));
  });
  const std::string port = std::to_string(server.port());
  // None of these begins exactly with an http or https scheme: another scheme, no scheme, empty, a
  // leading '#' or a leading space.
  const Text rows[] = {
      "ftp://127.0.0.1:" + port + "/x",
      "127.0.0.1:" + port + "/x",
      "",
      "file:///etc/hostname",
      "#http://127.0.0.1:" + port + "/x",
      " http://127.0.0.1:" + port + "/x",
  };
  for (const Text& url : rows) {
    SCOPED_TRACE(url);
    const Collected c = download(url);
    EXPECT_EQ(c.result.failure, TransferFailure::kRefusedAddress);
    EXPECT_EQ(c.result.status, 0);
    EXPECT_EQ(c.pieces, 0);
  }
  // No refused address got as far as opening a connection.
  EXPECT_EQ(server.connection_count(), 0);
  // The scheme is found in any letter case.
  EXPECT_EQ(download("HTTP://127.0.0.1:" + port + "/x").body, "x");
}

TEST(AudioDownload, ARefusedPieceAbortsTheTransfer) {
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", "abcdef"));
  });
  int pieces = 0;
  // The first piece is refused, so the callback runs once and the transfer ends as kAborted.
  const AudioDownload d = download_audio(server.url("/refuse"), [&](std::string_view) {
    ++pieces;
    return false;
  });
  EXPECT_EQ(pieces, 1);
  EXPECT_EQ(d.failure, TransferFailure::kAborted);
  EXPECT_FALSE(d.complete());
}

// What a download of one request handed out, begins included.
struct Received {
  AudioDownload result;
  // Offsets of the begin calls, in order.
  std::vector<std::int64_t> begins;  // each begin's offset
  std::vector<BodyBegins> heard;     // what each begin heard
  std::string data;
};

// Runs a download for a full AudioRequest. begin records each call and accepts it, and data
// collects every byte handed on.
Received download(const AudioRequest& request) {
  Received r;
  r.result = download_audio(request, {.begin =
                                          [&r](const BodyBegins& body) {
                                            r.begins.push_back(body.offset);
                                            r.heard.push_back(body);
                                            return true;
                                          },
                                      .data =
                                          [&r](std::string_view piece) {
                                            r.data.append(piece);
                                            return true;
                                          }});
  return r;
}

TEST(AudioDownload, AnEmptyPartThatIsNotTheOneAskedForIsABadResponse) {
  RawHttpServer server([](const RecordedRequest&, RawHttpServer::Connection& c) {
    // A 206 with an empty body, whose range starts at 3 although no range was asked for.
    c.send(http_response("206 Partial Content", "", "Content-Range: bytes 3-9/10\r\n"));
    c.close();
  });
  const AudioDownload got = download_audio(server.url("/a"), [](std::string_view) { return true; });
  EXPECT_EQ(got.failure, TransferFailure::kBadResponse);
  EXPECT_FALSE(got.complete());
}

TEST(AudioDownload, AResumedRequestTakesOnlyTheRestOfTheSameFile) {
  // The file "0123456789" (10 bytes), and what each path answers to
  // "Range: bytes=4-".
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    const auto path_is = [&](const char* path) {
      return line.starts_with("GET " + std::string(path) + " ");
    };
    // Any request without exactly "Range: bytes=4-", and any /ignored request, gets the whole
    // file. This is what answers the second, Range-free request after a wrong part.
    if (request.head.find("\r\nRange: bytes=4-\r\n") == std::string::npos || path_is("/ignored")) {
      c.send(http_response("200 OK", "0123456789"));
    } else if (path_is("/rest")) {
      c.send(http_response("206 Partial Content", "456789", "Content-Range: bytes 4-9/10\r\n"));
    } else if (path_is("/other-start")) {
      c.send(http_response("206 Partial Content", "3456789", "Content-Range: bytes 3-9/10\r\n"));
    } else if (path_is("/other-length")) {
      c.send(http_response("206 Partial Content", "456789ab", "Content-Range: bytes 4-11/12\r\n"));
    } else if (path_is("/part-as-whole")) {
      c.send(http_response("200 OK", "456789", "Content-Range: bytes 4-9/10\r\n"));
    } else if (path_is("/no-range")) {
      c.send(http_response("206 Partial Content", "456789"));
    } else if (path_is("/gone")) {
      c.send(http_response("404 Not Found", "gone"));
    } else if (path_is("/busy")) {
      c.send(http_response("503 Service Unavailable", "busy", "Retry-After: 7\r\n"));
    }
    c.close();
  });
  const std::string whole = "0123456789";
  struct Row {
    std::string path;
    Text validator;
    std::string range_lines;  // the request's lines after Accept
    std::vector<std::int64_t> begins;
    std::string data;
    std::int64_t offset;
    std::optional<std::int64_t> length;
    bool complete;
    int status;
    std::size_t requests;  // a wrong part is followed by a request for the whole file
    std::optional<int> retry_after = std::nullopt;
  } rows[] = {
      {"/rest",
       "\"v1\"",
       "Range: bytes=4-\r\nIf-Range: \"v1\"\r\n",
       {4},
       "456789",
       4,
       10,
       true,
       206,
       1},
      {"/rest", "", "Range: bytes=4-\r\n", {4}, "456789", 4, 10, true, 206, 1},
      {"/ignored",
       "\"v1\"",
       "Range: bytes=4-\r\nIf-Range: \"v1\"\r\n",
       {0},
       whole,
       0,
       10,
       true,
       200,
       1},
      {"/other-start", "", "Range: bytes=4-\r\n", {0}, whole, 0, 10, true, 200, 2},
      {"/other-length", "", "Range: bytes=4-\r\n", {0}, whole, 0, 10, true, 200, 2},
      {"/no-range", "", "Range: bytes=4-\r\n", {0}, whole, 0, 10, true, 200, 2},
      {"/part-as-whole", "", "Range: bytes=4-\r\n", {0}, whole, 0, 10, true, 200, 2},
      // An error page is no part of the file: data hears it, begin does not.
      {"/gone", "", "Range: bytes=4-\r\n", {}, "gone", 0, std::nullopt, false, 404, 1},
      {"/busy", "", "Range: bytes=4-\r\n", {}, "busy", 0, std::nullopt, false, 503, 1, 7},
  };
  // The number of requests made by earlier rows, since requests() keeps adding up.
  std::size_t seen = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path + " " + r.validator);
    // Asks for the rest of a 10-byte file from offset 4. With an empty validator no If-Range line
    // is sent.
    const Received got = download(
        {.url = server.url(r.path), .resume_from = 4, .validator = r.validator, .length = 10});
    EXPECT_EQ(got.begins, r.begins);
    EXPECT_EQ(got.data, r.data);
    EXPECT_EQ(got.result.failure, TransferFailure::kNone);
    EXPECT_EQ(got.result.status, r.status);
    EXPECT_EQ(got.result.offset, r.offset);
    EXPECT_EQ(got.result.length, r.length);
    EXPECT_EQ(got.result.complete(), r.complete);
    EXPECT_EQ(got.result.retry_after, r.retry_after);
    // Each begin must hear the same length the result reports.
    for (const BodyBegins& body : got.heard) EXPECT_EQ(body.length, r.length);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), seen + r.requests);
    // The first request's head, with the range lines placed after Accept.
    EXPECT_EQ(requests[seen].head,
              "GET " + r.path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nUser-Agent: " + kAudioUserAgent + "\r\nAccept: */*\r\n" + r.range_lines +
                  "\r\n");
    // The retry for the whole file carries no Range at all.
    if (r.requests == 2) {
      EXPECT_EQ(requests[seen + 1].head.find("Range"), std::string::npos);
    }
    seen = requests.size();
  }
}

TEST(AudioDownload, TheValidatorIsTheStrongETagElseTheDate) {
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    const std::string line = request.request_line();
    const std::string dated = "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n";
    // A strong ETag is preferred. A weak one is passed over for the Last-Modified date, and with
    // neither the validator is empty.
    if (line.starts_with("GET /strong "))
      c.send(http_response("200 OK", "x", "ETag: \"v1\"\r\n" + dated));
    if (line.starts_with("GET /weak "))
      c.send(http_response("200 OK", "x", "ETag: W/\"v1\"\r\n" + dated));
    if (line.starts_with("GET /dated ")) c.send(http_response("200 OK", "x", dated));
    if (line.starts_with("GET /plain ")) c.send(http_response("200 OK", "x"));
    c.close();
  });
  const struct {
    const char* path;
    Text validator;
  } rows[] = {{"/strong", "\"v1\""},
              {"/weak", "Sun, 06 Nov 1994 08:49:37 GMT"},
              {"/dated", "Sun, 06 Nov 1994 08:49:37 GMT"},
              {"/plain", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    const Received got = download(AudioRequest{.url = server.url(r.path)});
    EXPECT_EQ(got.result.validator, r.validator);
    // begin is called once, and it already knows the validator.
    ASSERT_EQ(got.heard.size(), 1u);  // and the body's begin heard it first
    EXPECT_EQ(got.heard[0].validator, r.validator);
  }
}

TEST(AudioDownload, AStopGivesUpATransferThatWaitsForBothClients) {
  // Each client against a server that sends a part, then nothing: without
  // the stop each would wait for the stall time-out of 30 seconds.
  const struct {
    const char* client;
    std::function<TransferFailure(const std::string& url, std::stop_token)> fetch;
  } rows[] = {
      {"audio",
       [](const std::string& url, std::stop_token stop) {
         return download({.url = url, .stop = std::move(stop)}).result.failure;
       }},
      {"web request",
       [](const std::string& url, std::stop_token stop) {
         return send_web_request({.url = url, .stop = std::move(stop)}).failure;
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.client);
    std::atomic<bool> waiting{false};
    RawHttpServer server([&](const RecordedRequest&, RawHttpServer::Connection& c) {
      c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
      // Set only after the head and first part have been sent, so the stop comes while the client
      // waits for the rest.
      waiting = true;
      waiting.notify_all();
      c.stall(std::chrono::minutes(5));  // released when the server ends
    });
    std::stop_source stop;
    // Waits until the server is stalling, then requests the stop. The jthread joins when the loop
    // body ends.
    std::jthread stopper([&] {
      waiting.wait(false);
      stop.request_stop();
    });
    EXPECT_EQ(r.fetch(server.url("/wait"), stop.get_token()), TransferFailure::kAborted);
  }
}

TEST(AudioDownload, IgnoresEnvironmentProxiesAndServesManyThreads) {
  // Every proxy variable points at an unused port, so a client that followed them could not
  // connect. The ScopedEnv objects are held for the whole test.
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::unused_port());
  testing::ScopedEnv env[] = {{"http_proxy", dead}, {"HTTP_PROXY", dead}, {"ALL_PROXY", dead}};
  RawHttpServer server([](const RecordedRequest& request, RawHttpServer::Connection& c) {
    c.send(http_response("200 OK", request.request_line()));
  });
  constexpr int kThreads = 4;
  std::vector<Collected> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own element of results, which was sized beforehand.
    threads.emplace_back([&, i] { results[i] = download(server.url("/t" + std::to_string(i))); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(results[i].result.complete());
    // The server echoes the request line as the body, so each thread can check that it got its own
    // response.
    EXPECT_EQ(results[i].body, "GET /t" + std::to_string(i) + " HTTP/1.0");
  }
}

}  // namespace
}  // namespace orvendel

// The HTTP side of the sample platform, on cpp-httplib: the one file of the
// fixture that includes it. Every request goes through one pre-routing
// handler that records the raw target and routes on it itself, because
// httplib's own routing sees the percent-decoded path, where an encoded "/"
// in a keyword would already have split it.

#include "sample_platform/sample_platform.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "sample_platform/pages.h"

namespace orvendel::sample {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kAudio = "audio/mpeg";
constexpr std::size_t kPiece = 16 * 1024;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A decimal page number as the site reads it: leading digits, anything after
// them ignored; none, or a value below 1, is page 1. Huge values are clamped.
int page_number(std::string_view text) {
  long long n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = std::min(n * 10 + (text[i] - '0'), 1000000000LL);
  }
  return n < 1 ? 1 : static_cast<int>(n);
}

// The value of one parameter of a raw query ("page=2&x=1"), or nullopt.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    if (starts_with(pair, name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return std::nullopt;
}

void not_found(httplib::Response& res) {
  res.status = 404;
  res.set_content(not_found_page(), kHtml);
}

// 503, with a Retry-After of that many seconds when given.
void unavailable(httplib::Response& res, std::optional<int> retry_after) {
  res.status = 503;
  if (retry_after) res.set_header("Retry-After", std::to_string(*retry_after));
  res.set_content(busy_page(), kHtml);
}

void too_many_requests(httplib::Response& res) {
  res.status = 429;
  res.set_header("Retry-After", std::to_string(kBusyRetryAfter));
  res.set_content(busy_page(), kHtml);
}

// The N of a Range "bytes=N-"; nullopt for none and for any other form.
std::optional<std::size_t> range_start(std::string_view range) {
  if (!starts_with(range, "bytes=") || !ends_with(range, "-") || range.size() < 8) {
    return std::nullopt;
  }
  const std::string_view digits = range.substr(6, range.size() - 7);
  if (digits.size() > 15 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(std::string(digits)));
}

}  // namespace

struct SamplePlatform::Server {
  class DistantPool;

  httplib::Server http;
  std::thread thread;
  std::atomic<bool> loop_ended{false};
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::vector<std::string> requests;
  std::vector<RangedRequest> ranged;
  std::array<std::chrono::milliseconds, 4> delays{};
  std::array<bool, 4> held{};
  std::set<std::string, std::less<>> held_audio;  // track ids
  std::chrono::milliseconds stall_limit = std::chrono::minutes(5);
  std::size_t audio_rate = 0;
  std::chrono::milliseconds distance{0};
  int audio_now = 0;           // audio requests being answered
  int most_audio_at_once = 0;  // the most of them at one time

  // Counts one audio request as being answered from its making until end()
  // (or its destruction, when that comes first).
  struct AudioUnderWay {
    explicit AudioUnderWay(Server& server) : server_(server) {
      std::lock_guard lock(server_.mutex);
      server_.most_audio_at_once = std::max(server_.most_audio_at_once, ++server_.audio_now);
    }
    ~AudioUnderWay() { end(); }
    void end() {
      std::lock_guard lock(server_.mutex);
      if (!ended_) --server_.audio_now;
      ended_ = true;
    }
    AudioUnderWay(const AudioUnderWay&) = delete;
    AudioUnderWay& operator=(const AudioUnderWay&) = delete;
    Server& server_;
    bool ended_ = false;
  };

  // The request leaves the count before the client can have its answer
  // whole: before the last piece of a body is written (or its end told),
  // and before an answer without a body provider is sent. So the client's
  // next request can never find it still counted.
  static void end_before_the_last_piece(httplib::Response& res,
                                        std::shared_ptr<AudioUnderWay> under_way) {
    if (!res.content_provider_) return under_way->end();
    const std::size_t length = res.content_length_;  // 0: the body ends with done()
    auto written = std::make_shared<std::size_t>(0);
    res.content_provider_ = [inner = std::move(res.content_provider_), under_way, length, written](
                                std::size_t offset, std::size_t size, httplib::DataSink& sink) {
      const auto write = sink.write;
      const auto done = sink.done;
      sink.write = [&](const char* data, std::size_t n) {
        if (length != 0 && *written + n >= length) under_way->end();
        *written += n;
        return write(data, n);
      };
      sink.done = [&] {
        under_way->end();
        done();
      };
      const bool more = inner(offset, size, sink);
      sink.write = write;
      sink.done = done;
      return more;
    };
  }

  void record(const httplib::Request& req) {
    {
      std::lock_guard lock(mutex);
      requests.push_back(req.target);
      const bool audio = starts_with(req.target, "/audio/") || starts_with(req.target, "/cdn/");
      if (audio && req.has_header("Range"))
        ranged.push_back(
            {req.target, req.get_header_value("Range"), req.get_header_value("If-Range")});
    }
    changed.notify_all();
  }

  // Waits until the route is neither held nor within its delay of arrived,
  // or the server stops.
  void wait_turn(Route route, Clock::time_point arrived) {
    const auto r = static_cast<std::size_t>(route);
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (held[r]) {
        changed.wait(lock);
      } else if (Clock::now() < arrived + delays[r]) {
        changed.wait_until(lock, arrived + delays[r]);
      } else {
        break;
      }
    }
  }

  // Waits while the track's audio is held, or until the server stops.
  void wait_for_audio_of(std::string_view id) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopping || !held_audio.contains(id); });
  }

  // Sleeps for at most duration; false when the server stops meanwhile.
  bool pause(Clock::duration duration) {
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, duration, [&] { return stopping; });
  }

  // Paces a piece of audio to the configured rate; false when the server stops.
  bool pace(std::size_t bytes) {
    std::size_t rate;
    {
      std::lock_guard lock(mutex);
      if (stopping) return false;
      rate = audio_rate;
    }
    if (rate == 0) return true;
    return pause(std::chrono::microseconds(bytes * 1000000 / rate));
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Waits out the distance counted from since, or until the server stops.
  void travel(Clock::time_point since) {
    std::unique_lock lock(mutex);
    const Clock::time_point until = since + distance;
    changed.wait_until(lock, until, [&] { return stopping || Clock::now() >= until; });
  }

  void answer(const httplib::Request& req, httplib::Response& res) {
    const Clock::time_point arrived = Clock::now();
    travel(arrived);
    if (req.method != "GET" && req.method != "HEAD") {
      res.status = 405;
      res.set_content(not_found_page(), kHtml);
      return;
    }
    const std::string_view target = req.target;
    const std::size_t question = std::min(target.find('?'), target.size());
    const std::string_view path = target.substr(0, question);
    const std::string_view query = target.substr(std::min(question + 1, target.size()));

    if (starts_with(path, "/search/album/kw/")) {
      wait_turn(Route::kSearch, arrived);
      answer_search(path.substr(17), res);
    } else if (starts_with(path, "/album/")) {
      wait_turn(Route::kAlbum, arrived);
      const Album* album = catalogue().find_album(path);
      if (album == nullptr) return not_found(res);
      const std::optional<std::string_view> page = query_value(query, "page");
      res.status = 200;
      res.set_content(detail::album_page(*album, page ? page_number(*page) : 1), kHtml);
    } else if (starts_with(path, "/tracks/") && ends_with(path, ".json")) {
      wait_turn(Route::kTrackDocument, arrived);
      const std::string_view id = path.substr(8, path.size() - 8 - 5);
      const Track* track = id.empty() ? nullptr : catalogue().find_track(id);
      if (track == nullptr || track->document == Document::kMissing) return not_found(res);
      if (track->document == Document::kFlaky && answers_to(req.target) <= kFlakyFailures) {
        return unavailable(res, std::nullopt);
      }
      res.status = 200;
      res.set_content(detail::track_document(*track, *catalogue().album_of(*track), base()), kJson);
    } else if (starts_with(path, "/audio/") || starts_with(path, "/cdn/")) {
      // Under way from its arrival, held or not, until its answer is all but sent.
      auto under_way = std::make_shared<AudioUnderWay>(*this);
      wait_turn(Route::kAudio, arrived);
      answer_audio(path, req, res);
      end_before_the_last_piece(res, std::move(under_way));
    } else {
      not_found(res);
    }
  }

  // rest: "<K>/page/<n>/sc/true"; the last "/page/" ends K, so a keyword sent
  // unencoded may hold "/page/" itself.
  void answer_search(std::string_view rest, httplib::Response& res) {
    if (!ends_with(rest, "/sc/true")) return not_found(res);
    rest.remove_suffix(8);
    const std::size_t page_at = rest.rfind("/page/");
    if (page_at == std::string_view::npos) return not_found(res);
    const std::string_view number = rest.substr(page_at + 6);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
      return not_found(res);
    }
    const std::string keyword = detail::percent_decode(rest.substr(0, page_at));
    res.status = 200;
    res.set_content(detail::search_page(keyword, page_number(number)), kHtml);
  }

  // How many requests for target have arrived since the requests were last
  // cleared, this one included.
  std::size_t answers_to(const std::string& target) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), target));
  }

  // path: "/audio/<id>-64.mp3" or "/cdn/<id>-32.mp3".
  void answer_audio(std::string_view path, const httplib::Request& req, httplib::Response& res) {
    const bool http10 = req.version == "HTTP/1.0";
    const bool cdn = starts_with(path, "/cdn/");
    path.remove_prefix(cdn ? 5 : 7);
    Quality quality;
    if (ends_with(path, "-64.mp3")) {
      quality = Quality::kHigh;
    } else if (ends_with(path, "-32.mp3")) {
      quality = Quality::kNormal;
    } else {
      return not_found(res);
    }
    path.remove_suffix(7);
    wait_for_audio_of(path);
    const Track* track = path.empty() ? nullptr : catalogue().find_track(path);
    if (track == nullptr || track->paid()) return not_found(res);
    const Delivery delivery = cdn ? Delivery::kWhole : track->delivery;
    if (delivery == Delivery::kMissing) return not_found(res);
    if (delivery == Delivery::kBusy) return too_many_requests(res);
    if (delivery == Delivery::kDown) return unavailable(res, kDownRetryAfter);
    if (delivery == Delivery::kFlaky && answers_to(req.target) <= kFlakyFailures) {
      return unavailable(res, std::nullopt);
    }
    if (delivery == Delivery::kRedirect) {
      res.set_redirect(base() + "/cdn/" + std::string(path) +
                           (quality == Quality::kHigh ? "-64.mp3" : "-32.mp3"),
                       302);
      return;
    }

    auto bytes = std::make_shared<const std::string>(audio_bytes(*track, quality));
    res.status = 200;
    if (delivery == Delivery::kChunked) {
      auto provider = [this, bytes](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= bytes->size()) {
          sink.done();
          return true;
        }
        const std::size_t n = std::min(kPiece, bytes->size() - offset);
        return pace(n) && sink.write(bytes->data() + offset, n);
      };
      // HTTP/1.0 knows no chunked coding: such a client gets a body that ends
      // where the connection closes, as real servers send it.
      if (http10) {
        res.set_content_provider(kAudio, provider);
      } else {
        res.set_chunked_content_provider(kAudio, provider);
      }
      return;
    }
    // Whole, cut and stalled audio all announce the whole length; the last two
    // stop sending at their limit. Those that can be continued carry an ETag
    // and send the rest of the file to "Range: bytes=N-" (with an If-Range
    // of that ETag, or none) whole.
    const std::string etag = "\"" + track->id + (quality == Quality::kHigh ? "-64" : "-32") + "\"";
    const std::size_t size = bytes->size();
    std::size_t from = 0;
    if (delivery != Delivery::kCutForGood) {
      res.set_header("ETag", etag);
      const std::optional<std::size_t> start = range_start(req.get_header_value("Range"));
      const bool same_file =
          !req.has_header("If-Range") || req.get_header_value("If-Range") == etag;
      if (start && *start >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      if (start && same_file) {
        from = *start;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                            std::to_string(size - 1) + "/" + std::to_string(size));
      }
    }
    const std::size_t limit = from == 0 ? bytes_before_failure(*track, quality) : size;
    res.set_content_provider(size - from, kAudio,
                             [this, bytes, from, limit, delivery](
                                 std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               return send_up_to(*bytes, from + offset, limit, delivery, length,
                                                 sink);
                             });
  }

  // Sends the next piece of bytes from offset on, below limit; at the limit a
  // kStall track first stays silent for the stall limit. false makes httplib
  // close the connection, mid-body when limit is below the announced length.
  bool send_up_to(const std::string& bytes, std::size_t offset, std::size_t limit,
                  Delivery delivery, std::size_t length, httplib::DataSink& sink) {
    if (offset >= limit) {
      if (delivery == Delivery::kStall) {
        std::chrono::milliseconds silence;
        {
          std::lock_guard lock(mutex);
          silence = stall_limit;
        }
        pause(silence);
      }
      return false;
    }
    const std::size_t n = std::min({length, limit - offset, kPiece});
    return pace(n) && sink.write(bytes.data() + offset, n);
  }
};

// Serves each accepted connection on a pool thread, once the server's
// distance has passed since it was accepted.
class SamplePlatform::Server::DistantPool final : public httplib::TaskQueue {
 public:
  DistantPool(Server& server, std::size_t threads) : server_(server), pool_(threads) {}

  void enqueue(std::function<void()> serve) override {
    pool_.enqueue([this, accepted = Clock::now(), serve = std::move(serve)] {
      server_.travel(accepted);
      serve();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  Server& server_;
  httplib::ThreadPool pool_;
};

SamplePlatform::SamplePlatform(int port) : server_(std::make_unique<Server>()) {
  Server& s = *server_;
  // Enough workers that stalled and held requests, and the connections that
  // clients keep open, do not starve the others.
  s.http.new_task_queue = [&s] { return new Server::DistantPool(s, 32); };
  // HTTP/1.1 clients keep their connection for as many requests as they
  // like; one left idle is closed after a second, which a stop waits for.
  s.http.set_keep_alive_max_count(1000000);
  s.http.set_keep_alive_timeout(1);
  // Each answer goes out at once, not held back for the client's
  // acknowledgement of the one before on a connection kept open.
  s.http.set_tcp_nodelay(true);
  // httplib's default adds SO_REUSEPORT, which would let a second server bind
  // a busy port and share its requests; a busy port must be an error instead.
  s.http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    // httplib would cut the answer to a Range request by itself, also for
    // the deliveries that ignore it: the audio route reads the header itself.
    const_cast<httplib::Request&>(req).ranges.clear();
    s.record(req);
    s.answer(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  if (port == 0) {
    s.port = s.http.bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("sample platform: no free port on 127.0.0.1");
  } else {
    if (!s.http.bind_to_port("127.0.0.1", port)) {
      throw std::runtime_error("sample platform: cannot listen on 127.0.0.1:" +
                               std::to_string(port));
    }
    s.port = port;
  }
  s.thread = std::thread([&s] {
    s.http.listen_after_bind();
    s.loop_ended = true;
  });
  // stop() does nothing before the loop runs, so the destructor could not end it.
  while (!s.http.is_running() && !s.loop_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

SamplePlatform::~SamplePlatform() {
  {
    std::lock_guard lock(server_->mutex);
    server_->stopping = true;
  }
  server_->changed.notify_all();
  server_->http.stop();
  server_->thread.join();
}

int SamplePlatform::port() const { return server_->port; }

std::string SamplePlatform::base() const { return server_->base(); }

std::string SamplePlatform::audio_url(const Track& track, Quality quality) const {
  return base() + audio_path(track, quality);
}

std::vector<std::string> SamplePlatform::requests() const {
  std::lock_guard lock(server_->mutex);
  return server_->requests;
}

std::vector<RangedRequest> SamplePlatform::ranged_requests() const {
  std::lock_guard lock(server_->mutex);
  return server_->ranged;
}

void SamplePlatform::clear_requests() {
  std::lock_guard lock(server_->mutex);
  server_->requests.clear();
  server_->ranged.clear();
}

bool SamplePlatform::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(server_->mutex);
  return server_->changed.wait_for(lock, timeout,
                                   [&] { return server_->requests.size() >= count; });
}

void SamplePlatform::set_delay(Route route, std::chrono::milliseconds delay) {
  {
    std::lock_guard lock(server_->mutex);
    server_->delays[static_cast<std::size_t>(route)] = delay;
  }
  server_->changed.notify_all();
}

int SamplePlatform::most_audio_at_once() const {
  std::lock_guard lock(server_->mutex);
  return server_->most_audio_at_once;
}

void SamplePlatform::hold(Route route) {
  std::lock_guard lock(server_->mutex);
  server_->held[static_cast<std::size_t>(route)] = true;
}

void SamplePlatform::release(Route route) {
  {
    std::lock_guard lock(server_->mutex);
    server_->held[static_cast<std::size_t>(route)] = false;
  }
  server_->changed.notify_all();
}

void SamplePlatform::hold_audio(const std::string& track_id) {
  std::lock_guard lock(server_->mutex);
  server_->held_audio.insert(track_id);
}

void SamplePlatform::release_audio(const std::string& track_id) {
  {
    std::lock_guard lock(server_->mutex);
    server_->held_audio.erase(track_id);
  }
  server_->changed.notify_all();
}

void SamplePlatform::set_stall_limit(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(server_->mutex);
    server_->stall_limit = limit;
  }
  server_->changed.notify_all();
}

void SamplePlatform::set_distance(std::chrono::milliseconds distance) {
  std::lock_guard lock(server_->mutex);
  server_->distance = distance;
}

void SamplePlatform::set_audio_rate(std::size_t bytes_per_second) {
  std::lock_guard lock(server_->mutex);
  server_->audio_rate = bytes_per_second;
}

}  // namespace orvendel::sample

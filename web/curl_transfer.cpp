// The HTTP layer's adapter: libcurl's handles, options and callbacks, and the
// reading of what a call into it left into a TransferResult; what its codes
// mean is curl_failure.h's. The decisions about redirects and proxies are
// transfer_policy.h's.
#include <curl/curl.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "web/certificate_trust.h"
#include "web/curl_failure.h"
#include "web/http_transfer.h"
#include "web/response_headers.h"
#include "web/run_transfer_settings.h"
#include "web/transfer_policy.h"
#include "web/transfer_timeouts.h"
#include "web/url_split.h"

namespace orvendel {
namespace {

// The body of a redirect is held while it is not yet known whether the
// redirect can be followed; a notice of a few hundred bytes is usual.
constexpr std::size_t kMaxHeldRedirectBody = 1 << 20;

// The layer's receive buffer: a large one takes a fast body in few reads.
constexpr long kReceiveBufferBytes = 256 * 1024;

// Connections a handle keeps open, to several hosts.
constexpr long kKeptConnections = 16;

void initialise_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A share handle and the locks that let several threads use it at once.
class Share {
 public:
  explicit Share(std::initializer_list<curl_lock_data> what) : handle_(curl_share_init()) {
    if (handle_ == nullptr) return;
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    for (curl_lock_data data : what) curl_share_setopt(handle_, CURLSHOPT_SHARE, data);
  }
  Share(const Share&) = delete;
  Share& operator=(const Share&) = delete;

  CURLSH* handle() const { return handle_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Share*>(self)->locks_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Share*>(self)->locks_[data].unlock();
  }

  CURLSH* handle_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// The shares live until the process ends: workers may still be using them
// while static objects are destroyed, so they are never freed. Function-local
// statics are created once even when two threads arrive together. They hold
// no connections: libcurl does not support a connection cache shared between
// threads that transfer at the same time, so each handle keeps its own and
// serves one transfer at a time (see HandlePool).
CURLSH* shared_handle(SharedHttpState state) {
  switch (state) {
    case SharedHttpState::kNone:
      return nullptr;
    case SharedHttpState::kCookieStore: {
      static Share* const cookies = new Share({CURL_LOCK_DATA_COOKIE, CURL_LOCK_DATA_DNS});
      return cookies->handle();
    }
    case SharedHttpState::kPageConnections: {
      static Share* const pages = new Share({CURL_LOCK_DATA_DNS});
      return pages->handle();
    }
    case SharedHttpState::kAudioClient: {
      static Share* const audio = new Share({CURL_LOCK_DATA_DNS});
      return audio->handle();
    }
  }
  return nullptr;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The layer refuses control bytes and spaces in a URL; a browser would send
// them percent-encoded. The fragment is the client's own and never sent.
std::string wire_url(const Text& url) {
  return escape_unsafe_url_bytes(url.substr(0, url.find('#')));
}

// The origin of url as the credential rule compares it, the port written out;
// nullopt for an address split_address does not trust to mean one host.
std::optional<Origin> origin_of(const std::string& url) {
  const std::optional<AddressParts> parts = split_address(url);
  if (!parts) return std::nullopt;
  return Origin{parts->scheme, parts->host, std::to_string(parts->effective_port())};
}

// Where a redirect from url to location leads, resolved as the layer resolves
// the redirects it follows itself; nullopt when there is no location or it
// cannot be resolved.
std::optional<std::string> redirect_target(const std::string& url, const std::string& location) {
  if (location.empty()) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  char* target = nullptr;
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_get(u.get(), CURLUPART_URL, &target, 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string resolved = target;
  curl_free(target);
  return resolved;
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The caller's header lines in the layer's notation, followed by entries that
// stop the layer from adding Accept, Expect and Content-Type lines of its own.
// keep_credentials false leaves out Cookie and Authorization lines, for a
// redirect that leads to another site.
HeaderList header_list(const Text& block, bool keep_credentials) {
  HeaderList list(nullptr, &curl_slist_free_all);
  auto add = [&list](const std::string& entry) {
    if (curl_slist* grown = curl_slist_append(list.get(), entry.c_str())) {
      list.release();
      list.reset(grown);
    }
  };
  std::string_view rest = block;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    if (!keep_credentials && is_credential_line(line)) continue;
    // "Name:" alone would tell the layer to drop a header; "Name;" sends it empty.
    if (trim_blanks(line.substr(colon + 1)).empty()) {
      add(std::string(line.substr(0, colon)) + ";");
    } else {
      add(std::string(line));
    }
  }
  for (const char* suppressed : {"Accept:", "Expect:", "Content-Type:"}) add(suppressed);
  return list;
}

long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The Content-Length of the response being received; known once its headers
// have arrived.
std::optional<std::int64_t> announced_length(CURL* curl) {
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length >= 0 ? std::optional<std::int64_t>(length) : std::nullopt;
}

// What one response collects, from its status line on: an interim 1xx, a
// redirect or the final response. Each status line starts a fresh one, and
// so does each call into the layer, so that nothing a response set is left
// for the next one to find.
struct Response {
  bool seen = false;           // its status line arrived: false only before the first one
  bool headers_ended = false;  // later lines are trailers, not part of block
  std::string block = {};      // its status and header lines, each ended by "\r\n"
  std::string location = {};   // the value of its Location line
  // It is a redirect the transfer follows itself: its body is held, not
  // handed on, until the loop in transfer() knows whether the hop can be made.
  bool holding = false;
  std::string held = {};
  bool held_cut = false;        // the held body outgrew kMaxHeldRedirectBody and was cut short
  bool head_delivered = false;  // on_head has heard of it
  std::int64_t received = 0;    // its body bytes handed to on_body
};

// What one call into the layer is asked to do and counts: the first request
// of a transfer, or one the transfer sends after a redirect, with the
// redirects the layer follows itself. Made anew for each call.
struct LayerCall {
  // A HEAD that carries a body is sent as a custom method, and the layer would
  // then wait for a response body that never comes: stop after the headers.
  bool stop_after_headers = false;
  bool stopped_after_headers = false;  // did so: the call ended as it should
  // Requests sent on a connection during the call. Each redirect the layer
  // follows adds one to send: while no more have gone out than it followed,
  // it was still connecting for the last.
  long requests_sent = 0;
};

// What the layer's callbacks work on during one transfer. Its own fields are
// set once or only ever grow; what must be fresh for each call and each
// response lives in call and response, which are replaced whole.
struct TransferState {
  CURL* const curl;
  const BodyReceiver& on_body;
  const HeadReceiver& on_head;
  const std::stop_token& stop;
  const bool hold_redirect_bodies;  // redirects are followed here, not by the layer
  // Header bytes of every response of the transfer so far, all calls together.
  std::size_t header_bytes = 0;
  // Why a callback stopped the transfer: kTooLarge or kAborted. A stop ends
  // the transfer, so nothing clears it.
  std::optional<TransferFailure> stopped_by = {};
  LayerCall call = {};
  // The response being received. Once the call ends it is the call's last,
  // held redirect body and all, until the next call replaces it: the loop in
  // transfer() reads it in between.
  Response response = {};
};

// One header line as the layer hands it over, its line end included: length
// to go on, CURL_WRITEFUNC_ERROR to fail the transfer.
std::size_t take_header_line(TransferState& x, std::string_view line) {
  const std::size_t length = line.size();
  x.header_bytes += length;
  if (x.header_bytes > kMaxHeaderBytes) {
    x.stopped_by = TransferFailure::kTooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // Each status line begins a response (an interim 1xx or a redirect may come
    // first); only the last one's block is kept.
    x.response = {.seen = true};
  } else if (!x.response.seen || x.response.headers_ended) {
    return length;  // trailers after a chunked body are not part of the block
  }
  Response& response = x.response;
  if (line.empty()) {
    response.headers_ended = true;
    const long status = response_code(x.curl);
    response.holding = x.hold_redirect_bodies && is_followed_redirect(static_cast<int>(status));
    if (x.call.stop_after_headers && status >= 200) {
      x.call.stopped_after_headers = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return length;
  }
  response.block.append(line).append("\r\n");
  if (starts_with_ignoring_case(line, "Location:")) response.location = trim_blanks(line.substr(9));
  return length;
}

// False when the caller wants no more.
bool deliver(TransferState& x, std::string_view piece) {
  Response& response = x.response;
  if (response.holding) {
    // The rest of a long notice is not waited for: it matters only when the
    // redirect cannot be followed, and then the transfer fails.
    if (response.held.size() + piece.size() > kMaxHeldRedirectBody) {
      response.held_cut = true;
      return false;
    }
    response.held.append(piece);
    return true;
  }
  const std::optional<std::int64_t> announced = announced_length(x.curl);
  if (!response.head_delivered) {
    response.head_delivered = true;
    if (x.on_head &&
        !x.on_head(static_cast<int>(response_code(x.curl)), response.block, announced)) {
      x.stopped_by = TransferFailure::kAborted;
      return false;
    }
  }
  response.received += static_cast<std::int64_t>(piece.size());
  if (!wait_for_run_rate(static_cast<std::int64_t>(piece.size()), x.stop)) {
    x.stopped_by = TransferFailure::kAborted;
    return false;
  }
  if (x.on_body(piece, announced)) return true;
  x.stopped_by = TransferFailure::kAborted;
  return false;
}

// The callbacks are called from the layer's C code, which an exception must
// never cross: whatever is thrown (std::bad_alloc, or anything a receiver
// throws) fails the transfer instead.

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* context) {
  try {
    return take_header_line(*static_cast<TransferState*>(context),
                            std::string_view(data, size * count));
  } catch (...) {
    return CURL_WRITEFUNC_ERROR;
  }
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* context) {
  const std::size_t length = size * count;
  TransferState& x = *static_cast<TransferState*>(context);
  try {
    return deliver(x, std::string_view(data, length)) ? length : CURL_WRITEFUNC_ERROR;
  } catch (...) {
    x.stopped_by = TransferFailure::kAborted;
    return CURL_WRITEFUNC_ERROR;
  }
}

// Called once a connection is made or reused, just before a request is sent.
int on_connected(void* context, char*, char*, int, int) {
  ++static_cast<TransferState*>(context)->call.requests_sent;
  return CURL_PREREQFUNC_OK;
}

// Called as data moves, and about once a second while it does not: non-zero
// gives the transfer up.
int on_moving(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TransferState& x = *static_cast<TransferState*>(context);
  if (!x.stop.stop_requested()) return 0;
  x.stopped_by = TransferFailure::kAborted;
  return 1;
}

struct Request {
  std::string url;
  std::string method;
  const std::string* body = nullptr;  // nullptr: none
  bool use_proxy = false;
  bool keep_credentials = true;
};

std::string file_contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's bundle followed by the added authorities, or "" when none are
// added. Made again only when the added ones change.
std::string trusted_bundle() {
  static std::mutex mutex;
  static std::string added, bundle;
  std::string now = added_certificate_authorities();
  std::lock_guard lock(mutex);
  if (now.empty()) return {};
  if (now != added) {
    bundle = file_contents(default_certificate_store().bundle_file) + "\n" + now;
    added = std::move(now);
  }
  return bundle;
}

// Handles of the layer kept from one transfer to the next, for whichever
// thread transfers next: setting one up anew (its internal state, a pair of
// sockets to wake it) costs more than a small transfer, and a handle keeps
// its connections, so that a document fetched on a worker goes over the
// connection a page fetched on another thread opened a moment before. A
// handle serves one transfer at a time (libcurl lets a handle move between
// threads, never be used by two at once): taken out of its pool for the
// transfer, put back when it ends, the one put back last taken first (its
// connections are the likeliest to be alive). A transfer started from inside
// another (from a receiver) takes another handle. configure sets every
// option a transfer depends on, so what an earlier transfer set does not
// carry over; a handle is not set back to its defaults in between, which
// would leave the name list of its cookie engine behind unfreed. Each kind of
// transfer (each SharedHttpState) has a pool of its own, so that its
// connections serve only its own kind; a handle of the cookie store has its
// engine switched on once. Past kIdleHandles idle handles, one put back is
// cleaned up. The pools live until the process ends, as the shares do.
constexpr std::size_t kIdleHandles = 8;

struct PooledHandle {
  CURL* curl = nullptr;
  bool cookies_on = false;  // the cookie engine has been switched on
};

class HandlePool {
 public:
  // An idle handle, or a new one (curl null when none can be made).
  PooledHandle take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        const PooledHandle handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return {curl_easy_init(), false};
  }
  void give_back(PooledHandle handle) {
    if (handle.curl == nullptr) return;
    {
      const std::lock_guard lock(mutex_);
      if (idle_.size() < kIdleHandles) {
        idle_.push_back(handle);
        return;
      }
    }
    curl_easy_cleanup(handle.curl);
  }

 private:
  std::mutex mutex_;
  std::vector<PooledHandle> idle_;
};

HandlePool& handle_pool(SharedHttpState shared) {
  static auto* const pools =
      new std::array<HandlePool, static_cast<std::size_t>(SharedHttpState::kAudioClient) + 1>;
  return (*pools)[static_cast<std::size_t>(shared)];
}

// A handle taken from the pool of one kind of transfer for one transfer, and
// put back when the transfer ends.
class TakenHandle {
 public:
  explicit TakenHandle(SharedHttpState shared)
      : pool_(handle_pool(shared)), handle_(pool_.take()) {}
  ~TakenHandle() { pool_.give_back(handle_); }
  TakenHandle(const TakenHandle&) = delete;
  TakenHandle& operator=(const TakenHandle&) = delete;

  CURL* get() const { return handle_.curl; }
  explicit operator bool() const { return handle_.curl != nullptr; }
  bool& cookies_on() { return handle_.cookies_on; }

 private:
  HandlePool& pool_;
  PooledHandle handle_;
};

void configure(CURL* curl, bool& cookies_on, const TransferOptions& options, const Request& request,
               bool layer_follows, curl_slist* headers, const std::string& trusted,
               TransferState& state) {
  const TransferTimeouts timeouts = transfer_timeouts();
  const RunTransferSettings run = run_transfer_settings();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                   options.http_1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!trusted.empty()) {
    // Takes the bundle file's place; the layer copies the bytes. The store's
    // directory is still read.
    curl_blob blob{const_cast<char*>(trusted.data()), trusted.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  } else {
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, nullptr);
  }
  // An empty proxy and no-proxy list also keep http_proxy, NO_PROXY and the
  // like in the environment out of it; none at all (nullptr) lets the layer
  // read them. A proxy the caller names wins over the run's.
  if (request.use_proxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  } else if (run.proxy == RunTransferSettings::Proxy::kUrl) {
    curl_easy_setopt(curl, CURLOPT_PROXY, run.proxy_url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  } else if (run.proxy == RunTransferSettings::Proxy::kEnvironment) {
    curl_easy_setopt(curl, CURLOPT_PROXY, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, nullptr);
  } else {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  }
  // No transfer alone goes faster than the whole run may (wait_for_run_rate
  // shares the rate between them).
  curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE,
                   static_cast<curl_off_t>(run.bytes_per_second));
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, layer_follows ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect_seconds));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.stall_seconds));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
  if (request.method == "HEAD" && request.body == nullptr) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (request.body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    if (request.method != "POST") {
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  } else if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  // A kept handle still holds the state it shared last, and would keep its
  // connection for the next transfer of its kind.
  CURLSH* share = shared_handle(options.shared);
  curl_easy_setopt(curl, CURLOPT_SHARE, share);
  // An audio request is HTTP/1.0: each has a connection of its own, as such a
  // client's server expects. A server that answers HTTP/1.1 and then closes
  // without saying so would otherwise race its close against the layer
  // sending the next request on the same connection.
  const bool own_connection = share == nullptr || options.shared == SharedHttpState::kAudioClient;
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, own_connection ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, kKeptConnections);
  // Switches the cookie engine on: it then reads and writes the shared store.
  if (options.shared == SharedHttpState::kCookieStore && !cookies_on) {
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    cookies_on = true;
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &on_connected);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &state);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_moving);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, options.stop.stop_possible() ? 0L : 1L);
}

// Why the transfer's last call into the layer, which ended with code, failed.
TransferFailure transfer_failure(CURLcode code, const TransferState& x) {
  if (x.stopped_by) return *x.stopped_by;
  long redirects = 0, os_errno = 0, header_bytes = 0;
  curl_easy_getinfo(x.curl, CURLINFO_REDIRECT_COUNT, &redirects);
  curl_easy_getinfo(x.curl, CURLINFO_OS_ERRNO, &os_errno);
  curl_easy_getinfo(x.curl, CURLINFO_HEADER_SIZE, &header_bytes);
  return internal::failure_of({.code = code,
                               .connected = x.call.requests_sent > redirects,
                               .response_seen = x.response.seen,
                               .os_errno = os_errno,
                               .header_bytes = header_bytes});
}

void transfer(const TransferOptions& options, const BodyReceiver& on_body,
              const HeadReceiver& on_head, TransferResult& result) {
  initialise_curl_once();
  TakenHandle curl(options.shared);
  if (!curl || (options.shared != SharedHttpState::kNone && !shared_handle(options.shared))) {
    return;
  }
  result.failure = TransferFailure::kOther;
  const std::string trusted = trusted_bundle();

  const bool head_with_body = options.method == "HEAD" && options.body;
  const RedirectFollower follower = redirect_follower(
      options.follow_redirects, head_with_body, options.proxy, options.proxy_for_plain_http_only);
  Request request{wire_url(options.url), options.method, options.body ? &*options.body : nullptr};
  const std::optional<Origin> first_origin = origin_of(request.url);

  TransferState state{.curl = curl.get(),
                      .on_body = on_body,
                      .on_head = on_head,
                      .stop = options.stop,
                      .hold_redirect_bodies = follower == RedirectFollower::kTransfer};
  CURLcode code = CURLE_OK;
  for (long hop = 0;; ++hop) {
    const bool https = starts_with_ignoring_case(request.url, "https://");
    request.use_proxy = hop_uses_proxy(options.proxy, options.proxy_for_plain_http_only, https);
    const HeaderList headers = header_list(options.header_block, request.keep_credentials);
    // Each call begins afresh: the loop has read what the last one left.
    state.call = {.stop_after_headers = head_with_body && request.method == "HEAD"};
    state.response = {};
    configure(curl.get(), curl.cookies_on(), options, request, follower == RedirectFollower::kLayer,
              headers.get(), trusted, state);
    code = curl_easy_perform(curl.get());
    if (code == CURLE_WRITE_ERROR &&
        (state.call.stopped_after_headers || state.response.held_cut)) {
      code = CURLE_OK;
    }

    // A callback that stopped the transfer ended it, whatever code the layer gave.
    if (code != CURLE_OK || state.stopped_by || !state.response.holding || hop == kMaxRedirects) {
      break;
    }
    std::optional<std::string> next = redirect_target(request.url, state.response.location);
    if (!next) break;
    request.url = std::move(*next);
    const NextHop next_hop =
        hop_after_redirect(static_cast<int>(response_code(curl.get())), request.method);
    request.method = next_hop.method;
    if (!next_hop.keeps_body) request.body = nullptr;
    request.keep_credentials = credentials_go_along(first_origin, origin_of(request.url));
  }
  // A redirect that could not be followed after all is the response; one whose
  // body was too long to hold is a failed transfer.
  Response& last = state.response;
  std::optional<TransferFailure> failure;
  if (last.holding && last.held_cut) {
    failure = TransferFailure::kTooLarge;
  } else if (last.holding && !last.held.empty()) {
    last.holding = false;
    try {
      deliver(state, std::exchange(last.held, {}));
    } catch (...) {
      state.stopped_by = TransferFailure::kAborted;
    }
  }

  result.failure = failure ? *failure : transfer_failure(code, state);
  if (last.seen) {
    result.status = static_cast<int>(response_code(curl.get()));
    result.header_block = last.block;
    result.content_length = announced_length(curl.get());
  }
  result.received = last.received;
}

}  // namespace

TransferResult perform_transfer(const TransferOptions& options, const BodyReceiver& on_body,
                                const HeadReceiver& on_head) {
  TransferResult result;
  try {
    transfer(options, on_body, on_head, result);
  } catch (...) {
    // Out of memory between two calls into the layer: the transfer failed.
    result.failure = TransferFailure::kOther;
  }
  return result;
}

CertificateStore default_certificate_store() {
  initialise_curl_once();
  CertificateStore store;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return store;
  for (auto [info, out] : {std::pair{CURLINFO_CAINFO, &store.bundle_file},
                           std::pair{CURLINFO_CAPATH, &store.directory}}) {
    char* value = nullptr;
    if (curl_easy_getinfo(curl.get(), info, &value) == CURLE_OK && value != nullptr) *out = value;
  }
  return store;
}

std::string http_layer_version() {
  return std::string("libcurl ") + curl_version_info(CURLVERSION_NOW)->version;
}

}  // namespace orvendel

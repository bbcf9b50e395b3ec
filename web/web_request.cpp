#include "web/web_request.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "text/delimited_text.h"
#include "text/text_primitives.h"
#include "web/cookie_merge.h"
#include "web/http_transfer.h"
#include "web/url_split.h"

namespace orvendel {
namespace {

// Room the response header block has, its terminating NUL included.
constexpr int kHeaderRoom = 5000;

const char* const kMethodWords[] = {"GET", "POST", "HEAD"};

Text user_agent_of(const Text& extra_headers) {
  if (find_text(extra_headers, "User-Agent:", 1, true) == -1) return kDefaultUserAgent;
  const Text agent =
      trim_both_ends(text_between(concat_text(extra_headers, "\r\n"), "User-Agent:", "\r\n"));
  // "user-agent: X" is missed by the case-sensitive cut above; a block of one
  // such line still gives X.
  return agent.empty() ? header_value(extra_headers) : agent;
}

Text header_block_of(const Text& extra_headers, const Text& url,
                     const std::optional<Text>& cookies) {
  Text block = extra_headers;
  if (block.empty()) {
    block = "Accept: */*";
  } else if (find_text(block, "Accept:") == -1) {
    block += "\r\nAccept: */*";
  }
  // Escaped as the request line is: a line end in the URL must not begin a header line.
  if (find_text(block, "Referer:") == -1) {
    block = concat_text(block, "\r\nReferer: ", escape_unsafe_url_bytes(url));
  }
  if (find_text(block, "Accept-Language:") == -1) block += "\r\nAccept-Language: zh-cn";
  if (find_text(block, "Content-Type:") == -1) {
    block += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
  if (cookies && !cookies->empty()) {
    block = find_text(*cookies, "Cookie:") != -1 ? concat_text(block, "\r\n", *cookies)
                                                 : concat_text(block, "\r\nCookie: ", *cookies);
  }
  return block;
}

// A host name or address a connection can be made to: letters, digits, "-",
// "." and "_". Anything else (a query or user name left in the host, a space)
// would be read differently by the layer. An IPv6 address never gets here
// whole: url_host cuts the host at its first ":".
bool is_usable_host(const Text& host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_')) {
      return false;
    }
  }
  return true;
}

Text received_cookies_of(const Text& response_headers) {
  Text received;
  for (const Text& line : split_text(response_headers, "\r\n")) {
    if (find_text(line, "Set-Cookie") == -1) continue;
    const Text value =
        find_text(line, ";") != -1
            ? trim_both_ends(text_between(line, "Set-Cookie:", ";"))
            : trim_both_ends(replace_text(line, "Set-Cookie:", "", 1, std::nullopt, false));
    received = concat_text(received, value, "; ");
  }
  return text_left(received, text_length(received) - 2);
}

// Collects a body of at most kMaxBodyBytes. The room grows to the announced
// length at once, or else by doubling up to the cap: the bytes are seldom
// copied, and while they are, the old room and what they fill of the new one
// hold no more than the cap together.
class BodyCollector {
 public:
  // False when the body has gone past the cap, or no memory is left for it:
  // it is given up, and bytes() is empty.
  bool take(std::string_view piece, std::optional<std::int64_t> announced) {
    if ((announced && static_cast<std::uint64_t>(*announced) > kMaxBodyBytes) ||
        piece.size() > kMaxBodyBytes - bytes_.size()) {
      return give_up();
    }
    try {
      const std::size_t needed = bytes_.size() + piece.size();
      if (needed > bytes_.capacity()) {
        const bool fits_announced = announced && static_cast<std::uint64_t>(*announced) >= needed;
        bytes_.reserve(fits_announced ? static_cast<std::size_t>(*announced)
                                      : std::min(std::bit_ceil(needed), kMaxBodyBytes));
      }
      bytes_.append(piece);
    } catch (const std::bad_alloc&) {
      return give_up();
    }
    return true;
  }

  ByteBuffer bytes() && { return given_up_ ? ByteBuffer() : ByteBuffer(std::move(bytes_)); }
  bool given_up() const { return given_up_; }

 private:
  bool give_up() {
    given_up_ = true;
    std::string().swap(bytes_);  // the room too
    return false;
  }

  std::string bytes_;
  bool given_up_ = false;
};

// send_web_request as declared, except that it may throw std::bad_alloc.
WebResponse send(const WebRequest& request) {
  const Text& url = request.url;
  const bool secure = to_lower(text_left(url, 8)) == "https://";
  const Text host = url_host(url);
  const int port = url_port(url);

  TransferOptions options;
  options.url =
      concat_text(secure ? "https://" : "http://", host, ":", number_to_text(port), url_path(url));
  options.method = kMethodWords[static_cast<int>(request.method)];
  options.user_agent = user_agent_of(request.extra_headers);
  options.header_block = header_block_of(request.extra_headers, url, request.cookies);
  if (request.method != WebMethod::kGet) {
    const std::string& bytes =
        request.body_bytes.empty() ? request.body_text : request.body_bytes.bytes();
    // A POST says Content-Length: 0; a HEAD without a body is a plain HEAD.
    if (request.method == WebMethod::kPost || !bytes.empty()) options.body = bytes;
  }
  options.follow_redirects = !request.no_redirect;
  options.proxy = request.proxy;
  options.proxy_for_plain_http_only = !secure;
  options.stop = request.stop;
  // Connections are kept for the next page or document either way.
  options.shared =
      request.cookies ? SharedHttpState::kPageConnections : SharedHttpState::kCookieStore;

  WebResponse response;
  BodyCollector body;
  TransferResult result;
  result.failure = TransferFailure::kRefusedAddress;
  if (is_usable_host(host) && port >= 1 && port <= 65535) {
    result = perform_transfer(options, [&body](std::string_view piece, auto announced) {
      return body.take(piece, announced);
    });
    if (result.failure == TransferFailure::kNotStarted) return response;
  }

  // A block that does not fit the room, its NUL included, leaves the room's blanks.
  const bool fits = result.header_block && result.header_block->size() < kHeaderRoom;
  response.headers =
      fits ? bytes_to_text(ByteBuffer(*result.header_block)) : blank_text(kHeaderRoom);
  response.headers =
      replace_text(response.headers, "Set-Cookie", "Set-Cookie", 1, std::nullopt, false);
  response.cookies = received_cookies_of(response.headers);
  if (request.auto_merge_cookies && request.cookies) {
    response.cookies = merge_cookies(*request.cookies, response.cookies);
  }
  response.status = result.status;
  response.failure = body.given_up() ? TransferFailure::kTooLarge : result.failure;
  response.body = std::move(body).bytes();
  return response;
}

}  // namespace

WebResponse send_web_request(const WebRequest& request) {
  try {
    return send(request);
  } catch (const std::bad_alloc&) {
    WebResponse response;
    response.failure = TransferFailure::kOther;
    return response;
  }
}

ByteBuffer web_request(const Text& url, int method, const Text& body_text,
                       const std::optional<Text>& cookies, Text* received_cookies,
                       const Text& extra_headers, Text* response_headers, bool no_redirect,
                       const ByteBuffer& body_bytes, const Text& proxy, bool auto_merge_cookies) {
  try {
    WebRequest request{.url = url,
                       .method = method == 1   ? WebMethod::kPost
                                 : method == 2 ? WebMethod::kHead
                                               : WebMethod::kGet,
                       .body_text = body_text,
                       .body_bytes = body_bytes,
                       .cookies = cookies,
                       .extra_headers = extra_headers,
                       .no_redirect = no_redirect,
                       .proxy = proxy,
                       .auto_merge_cookies = auto_merge_cookies};
    WebResponse response = send(request);
    if (response.failure == TransferFailure::kNotStarted) return {};
    if (response_headers != nullptr) *response_headers = std::move(response.headers);
    if (received_cookies != nullptr) *received_cookies = std::move(response.cookies);
    return std::move(response.body);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

Text fetch_page(const Text& url) {
  try {
    return bytes_to_text(send_web_request({.url = url}).body);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

}  // namespace orvendel

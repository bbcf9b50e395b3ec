#pragma once
// The program's HTTP client: one request to one URL with a fixed set of
// default headers, its whole response body back as bytes. A request that
// cannot be made gives an empty body; the response says why.

#include <cstddef>
#include <optional>
#include <stop_token>

#include "text/text_types.h"
#include "web/http_transfer.h"

namespace orvendel {

// The longest body a web request takes: 64 MiB (67,108,864 bytes). A page or
// document is a few hundred KiB; a body that runs on past this (or announces
// more in its Content-Length) is given up on as it arrives.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

// The agent sent when extra_headers names none.
inline constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The methods a web request is sent with.
enum class WebMethod { kGet, kPost, kHead };

// One request of the program's HTTP client. Every member may be left as it
// is; only url is needed.
struct WebRequest {
  // "http://" or "https://" in any case, or a bare host and path, which is
  // plain http. Host, port and path come from url_host, url_port and
  // url_path; a host that no server can have (such as "h.t?x=1" from
  // "http://h.t?x=1", or "[" from "http://[::1]/", whose host url_host cuts
  // at the first ":") is refused without a connection, like an unreachable
  // one.
  Text url = {};
  WebMethod method = WebMethod::kGet;
  // Body: none for GET; for POST and HEAD body_bytes, or the bytes of
  // body_text when body_bytes is empty. A POST without either says
  // "Content-Length: 0"; a HEAD without either is a plain HEAD.
  Text body_text = {};
  ByteBuffer body_bytes = {};
  // std::nullopt uses the process-wide cookie store (cookies sites set are
  // kept and sent back to them); a supplied text, even "", bypasses it.
  // Either way the connection may be kept open for the next request to the
  // same host (SharedHttpState), which changes none of the bytes sent.
  std::optional<Text> cookies = std::nullopt;
  // Request header lines separated by "\r\n"; see send_web_request for the
  // block that is sent.
  Text extra_headers = {};
  // Return a redirect response instead of following it (http to https
  // included).
  bool no_redirect = false;
  // host[:port] of an HTTP proxy; for an https url it serves every hop, for
  // a plain-http url only the plain-http ones. "" connects directly; the
  // environment's proxy settings are never used.
  Text proxy = {};
  // Merge the received cookies with cookies (when supplied) by merge_cookies.
  bool auto_merge_cookies = true;
  // A stop requested gives the request up (kAborted), at once while data
  // arrives, within about a second while it waits.
  std::stop_token stop = {};
};

struct WebResponse {
  // The body of the final response, whatever its status (a 404 page, or the
  // redirect itself when no_redirect). Empty when no response came, and
  // when the body went past kMaxBodyBytes (a body of exactly kMaxBodyBytes
  // comes back whole). When the server stops part-way (closes, or stalls
  // past the time-out), the bytes that arrived.
  ByteBuffer body;
  // The final response's status line and header lines, each ended by
  // "\r\n"; 5000 spaces when no response arrived or its block needs 5000
  // bytes or more.
  Text headers;
  // The first name=value pair of every Set-Cookie line of headers (any
  // letter case), joined by "; "; when cookies was supplied and
  // auto_merge_cookies, merged with it by merge_cookies (so a failed request
  // gives the merge of cookies with nothing).
  Text cookies;
  // Status code of the final response; 0 when none arrived.
  int status = 0;
  // Why no whole response arrived; kNone when one did. kRefusedAddress for a
  // URL refused before any connection; kTooLarge also for a body over
  // kMaxBodyBytes; kNotStarted when the HTTP layer could not set up a
  // request at all (headers and cookies are then "").
  TransferFailure failure = TransferFailure::kNotStarted;
};

// Sends one request and returns its response. Nothing is thrown: running out
// of memory is a failed request (kOther, or kTooLarge while the body grows).
//
// Header block, sent in this order after Host and User-Agent: extra_headers,
// then, each only when the block has no such text yet (case-sensitive,
// anywhere in it), "Accept: */*", "Referer: " + url as passed, with the bytes
// 0x00-0x20 and 0x7F written as %XX as in the request line
// (escape_unsafe_url_bytes: "/a\r\nX: 1" -> "/a%0D%0AX:%201"),
// "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
// then "Cookie: " + cookies (or cookies as it stands when it holds "Cookie:")
// unless cookies is empty or omitted. So "accept: x" still gets
// "Accept: */*" added.
// User-Agent: the value of a "User-Agent:" line of extra_headers (found in any
// letter case; "User-Agent:" alone gives an empty one); that line is sent as
// the one User-Agent line. Without one, kDefaultUserAgent.
WebResponse send_web_request(const WebRequest& request);

// The web request as the workflows name it: send_web_request of a
// WebRequest made of the arguments, in their order, returning the body.
// method: 0 "GET", 1 "POST", 2 "HEAD"; any other value is 0. response_headers
// and received_cookies, when given, receive the response's headers and
// cookies on every call, a failed connection included (then 5000 spaces, and
// for received_cookies the merge of cookies with nothing); only when the
// HTTP layer cannot set up a request at all (kNotStarted) are they left as
// they were.
ByteBuffer web_request(const Text& url, int method = 0, const Text& body_text = {},
                       const std::optional<Text>& cookies = std::nullopt,
                       Text* received_cookies = nullptr, const Text& extra_headers = {},
                       Text* response_headers = nullptr, bool no_redirect = false,
                       const ByteBuffer& body_bytes = {}, const Text& proxy = {},
                       bool auto_merge_cookies = true);

// The body of send_web_request({.url = url}), cut at its first NUL:
// "" when the request fails, the body is empty or longer than kMaxBodyBytes.
Text fetch_page(const Text& url);

}  // namespace orvendel

#pragma once
// The decisions a transfer makes about redirects and proxies: who follows
// the hops, which method and body the next hop is sent with, whether the
// caller's credentials go along, and which hops go through the proxy. Pure
// functions of their arguments; the HTTP layer's adapter (curl_transfer.cpp)
// carries them out. Methods are compared byte for byte ("GET", "POST",
// "HEAD" as the transfer options spell them).

#include <optional>
#include <string>
#include <string_view>

namespace orvendel {

// The most redirects one transfer follows. One redirect more fails the
// transfer when the layer follows them (kTooManyRedirects), and is the
// transfer's response when the transfer makes the hops itself.
inline constexpr int kMaxRedirects = 30;

// 301, 302, 303, 307 and 308 are followed; 300, 304, 305, 306 and every
// other status are responses like any other.
bool is_followed_redirect(int status);

// Who makes the hops of a transfer that follows redirects.
enum class RedirectFollower {
  kNobody,    // redirects are not followed: a redirect is the response
  kLayer,     // the HTTP layer follows them within one request
  kTransfer,  // the transfer makes each hop as a request of its own
};

// kNobody unless follow_redirects. The layer keeps one proxy for every hop,
// and after a HEAD sent with a body it would wait for a response body that
// never comes; so the transfer makes the hops itself when a proxy serves
// plain http only or a HEAD carries a body, and the layer makes them
// otherwise:
//   (true, false, "", *) -> kLayer,  (true, false, "p:1", false) -> kLayer,
//   (true, false, "p:1", true) -> kTransfer,  (true, true, "", *) -> kTransfer.
RedirectFollower redirect_follower(bool follow_redirects, bool head_with_body,
                                   std::string_view proxy, bool proxy_for_plain_http_only);

// The method of the hop after a followed redirect, and whether the body goes
// with it. As browsers do: after 303 every method but HEAD becomes GET
// without a body; after 301 and 302 a POST does; otherwise both stay:
//   (303, "POST") -> {"GET", false},  (303, "HEAD") -> {"HEAD", true},
//   (302, "POST") -> {"GET", false},  (307, "POST") -> {"POST", true},
//   (301, "HEAD") -> {"HEAD", true}.
struct NextHop {
  std::string method;
  bool keeps_body = true;
};
NextHop hop_after_redirect(int status, std::string_view method);

// Whether a hop goes through the proxy: never without one (proxy ""); with
// one, every hop, except https hops when it serves plain http only.
bool hop_uses_proxy(std::string_view proxy, bool proxy_for_plain_http_only, bool https);

// Where a request goes: scheme, host and port as split_address reads them
// ("http", "h.t", "80": a default port is written out).
struct Origin {
  std::string scheme, host, port;
};

// Whether the caller's credentials (is_credential_line) go along to a hop:
// only when it has the origin of the first request, the host compared in any
// letter case; an origin that could not be told (nullopt) is another one:
//   {http h.t 80} to {http H.T 80} -> true,  to {https h.t 443} -> false,
//   to {http h.t 8080} -> false,  to {http a.h.t 80} -> false.
bool credentials_go_along(const std::optional<Origin>& first, const std::optional<Origin>& hop);

// Whether a request header line carries credentials: it begins with
// "Cookie:" or "Authorization:" in any letter case. "cookie: a=1" -> true,
// "Cookie2: a=1" -> false, "X-Cookie: a=1" -> false, "Cookie : a" -> false.
bool is_credential_line(std::string_view line);

}  // namespace orvendel

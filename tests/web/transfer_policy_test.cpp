/*
 * Checks the transfer's redirect and credential decisions as row tables. They cover which statuses
 * are followed, who follows them, the next hop's method and body, which hops use the proxy, and
 * whether Cookie and Authorization go along. A proxy is given as text, where an empty string means
 * none. An origin is given as scheme, host and port strings.
 */
#include "web/transfer_policy.h"

#include <gtest/gtest.h>

#include <set>

namespace orvendel {
namespace {

// Every status from 100 to 599 is tried, so adding or dropping any status from the followed set
// fails here.
TEST(TransferPolicy, OnlyFiveRedirectStatusesAreFollowed) {
  const std::set<int> followed = {301, 302, 303, 307, 308};
  for (int status = 100; status <= 599; ++status) {
    EXPECT_EQ(is_followed_redirect(status), followed.contains(status)) << status;
  }
}

// Nobody follows while follow is off. When head_with_body is set, the transfer follows itself. It
// does the same when a proxy is set and plain_only holds. In every other case the layer follows.
// For example, proxy "p:1" gives kTransfer with plain_only and kLayer without it.
TEST(TransferPolicy, WhoFollowsTheRedirects) {
  const struct {
    bool follow, head_with_body;
    const char* proxy;
    bool plain_only;
    RedirectFollower want;
  } rows[] = {
      {false, false, "", false, RedirectFollower::kNobody},
      {false, true, "p:1", true, RedirectFollower::kNobody},
      {true, false, "", false, RedirectFollower::kLayer},
      {true, false, "", true, RedirectFollower::kLayer},  // no proxy, nothing to keep apart
      {true, false, "p:1", false, RedirectFollower::kLayer},
      {true, false, "p:1", true, RedirectFollower::kTransfer},
      {true, true, "", false, RedirectFollower::kTransfer},
      {true, true, "p:1", false, RedirectFollower::kTransfer},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "follow " << r.follow << " head_with_body " << r.head_with_body << " proxy <"
                 << r.proxy << "> plain_only " << r.plain_only);
    EXPECT_EQ(redirect_follower(r.follow, r.head_with_body, r.proxy, r.plain_only), r.want);
  }
}

// 303 turns GET and POST into a GET without body. 301 and 302 drop the body only when they turn a
// POST into a GET. 307 and 308 keep both method and body. HEAD stays HEAD with its body flag set
// under all five.
TEST(TransferPolicy, MethodAndBodyOfTheNextHop) {
  const struct {
    int status;
    const char* method;
    NextHop want;
  } rows[] = {
      {301, "GET", {"GET", true}},  {301, "POST", {"GET", false}}, {301, "HEAD", {"HEAD", true}},
      {302, "GET", {"GET", true}},  {302, "POST", {"GET", false}}, {302, "HEAD", {"HEAD", true}},
      {303, "GET", {"GET", false}}, {303, "POST", {"GET", false}}, {303, "HEAD", {"HEAD", true}},
      {307, "GET", {"GET", true}},  {307, "POST", {"POST", true}}, {307, "HEAD", {"HEAD", true}},
      {308, "GET", {"GET", true}},  {308, "POST", {"POST", true}}, {308, "HEAD", {"HEAD", true}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.status) + " " + r.method);
    const NextHop hop = hop_after_redirect(r.status, r.method);
    EXPECT_EQ(hop.method, r.want.method);
    EXPECT_EQ(hop.keeps_body, r.want.keeps_body);
  }
}

// The proxy is used only when one is set, and then for every hop except an https hop while
// plain_only holds.
TEST(TransferPolicy, WhichHopsGoThroughTheProxy) {
  const struct {
    const char* proxy;
    bool plain_only, https, want;
  } rows[] = {
      {"", false, false, false},  {"", false, true, false},    {"", true, false, false},
      {"", true, true, false},    {"p:1", false, false, true}, {"p:1", false, true, true},
      {"p:1", true, false, true}, {"p:1", true, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "proxy <" << r.proxy << "> plain_only " << r.plain_only
                                      << " https " << r.https);
    EXPECT_EQ(hop_uses_proxy(r.proxy, r.plain_only, r.https), r.want);
  }
}

// Credentials go along only when both origins are known and equal. Scheme and port must match
// exactly, and the host only up to case. A trailing dot or an added label makes another host, and
// https on port 80 differs from http on port 80.
TEST(TransferPolicy, CredentialsGoOnlyToTheFirstOrigin) {
  const Origin first{"http", "h.t", "80"};
  const struct {
    std::optional<Origin> first, hop;
    bool want;
  } rows[] = {
      {first, Origin{"http", "h.t", "80"}, true},
      {first, Origin{"http", "H.T", "80"}, true},
      {first, Origin{"https", "h.t", "443"}, false},
      {first, Origin{"https", "h.t", "80"}, false},
      {first, Origin{"http", "h.t", "8080"}, false},
      {first, Origin{"http", "a.h.t", "80"}, false},
      {first, Origin{"http", "h.t.", "80"}, false},
      {first, std::nullopt, false},
      {std::nullopt, first, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hop ? r.hop->scheme + "://" + r.hop->host + ":" + r.hop->port : "no hop");
    EXPECT_EQ(credentials_go_along(r.first, r.hop), r.want);
  }
}

// A credential line begins at its first character with Cookie or Authorization, in any case,
// followed directly by a colon. A leading space, a space before the colon, a longer name or a
// missing colon rule a line out. "Cookie:" with an empty value still counts.
TEST(TransferPolicy, CredentialLines) {
  const struct {
    const char* line;
    bool want;
  } rows[] = {
      {"Cookie: a=1", true},
      {"cookie: a=1", true},
      {"COOKIE:a=1", true},
      {"Cookie:", true},
      {"Authorization: Basic x", true},
      {"authorization: x", true},
      {"Cookie2: a=1", false},
      {"X-Cookie: a=1", false},
      {"Cookie : a=1", false},
      {" Cookie: a=1", false},
      {"Cookie", false},
      {"Accept: */*", false},
      {"", false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_credential_line(r.line), r.want) << r.line;
}

}  // namespace
}  // namespace orvendel

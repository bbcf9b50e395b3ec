/*
 * Stateless rules for redirect hops, proxy use and credential forwarding, each a direct test on
 * its arguments.
 */
#include "web/transfer_policy.h"

#include "web/response_headers.h"

namespace orvendel {

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectFollower redirect_follower(bool follow_redirects, bool head_with_body,
                                   std::string_view proxy, bool proxy_for_plain_http_only) {
  if (!follow_redirects) return RedirectFollower::kNobody;
  // An empty proxy means none, so proxy_for_plain_http_only alone never chooses kTransfer.
  if (head_with_body || (!proxy.empty() && proxy_for_plain_http_only)) {
    return RedirectFollower::kTransfer;
  }
  return RedirectFollower::kLayer;
}

NextHop hop_after_redirect(int status, std::string_view method) {
  // After 301 or 302, GET and HEAD keep both method and body; only POST changes.
  if ((status == 303 && method != "HEAD") ||
      ((status == 301 || status == 302) && method == "POST")) {
    return {"GET", false};
  }
  // The method is copied as given, in the caller's spelling.
  return {std::string(method), true};
}

bool hop_uses_proxy(std::string_view proxy, bool proxy_for_plain_http_only, bool https) {
  return !proxy.empty() && (!proxy_for_plain_http_only || !https);
}

bool credentials_go_along(const std::optional<Origin>& first, const std::optional<Origin>& hop) {
  // Scheme and port compare as exact text; only the host ignores letter case.
  return first && hop && first->scheme == hop->scheme && first->port == hop->port &&
         equal_ignoring_case(first->host, hop->host);
}

bool is_credential_line(std::string_view line) {
  for (std::string_view name : {std::string_view("Cookie:"), std::string_view("Authorization:")}) {
    // The colon belongs to the name, so it must follow the name at once; a line shorter than the
    // name never matches.
    if (line.size() >= name.size() && equal_ignoring_case(line.substr(0, name.size()), name)) {
      return true;
    }
  }
  return false;
}

}  // namespace orvendel

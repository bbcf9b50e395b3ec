/*
 * Loose readings of URLs that never fail, built on the 1-based text helpers, beside a strict
 * split_address for decisions that must trust the host. url_host reads in two modes; url_port
 * reads its port from url_host in plain mode with the port kept. url_path finds where the host
 * starts by itself instead of calling url_host. escape_unsafe_url_bytes prepares addresses for
 * request and header lines, and the strict and loose readings of one URL can differ.
 */
#include "web/url_split.h"

#include "text/delimited_text.h"
#include "text/text_primitives.h"

#include <algorithm>

namespace orvendel {
namespace {

// Everything before the first ":", the port of a host[:port] text.
Text cut_port(const Text& host) {
  const int colon = find_text(host, ":");
  // Positions are 1-based, so text_left takes colon - 1 bytes: in "h.t:80" the colon is at 4,
  // leaving "h.t".
  return colon == -1 ? host : text_left(host, colon - 1);
}

Text plain_host(const Text& url, bool domain_only) {
  Text s = to_lower(url);
  // The added "/" gives text_between an end to stop at even when the url has no path.
  if (text_right(s, 1) != "/") s += "/";
  if (text_left(s, 8) == "https://") {
    s = text_between(s, "https://", "/");
  } else {
    if (find_text(s, "http://") == -1) s = "http://" + s;
    s = text_between(s, "http://", "/");
  }
  if (domain_only) {
    const TextList parts = split_text(s, ".");
    const int n = list_count(parts);
    // list_item is 1-based: items n - 1 and n are the last two labels.
    if (n >= 2) s = concat_text(list_item(parts, n - 1), ".", list_item(parts, n));
  }
  return s;
}

// The last "." before position `before`, or -1; -1 stays -1.
int dot_before(const Text& s, int before) {
  return before == -1 ? -1 : find_text_reverse(s, ".", before);
}

Text domain_host(const Text& url, bool domain_only, int dot_count) {
  Text s = to_lower(url);
  s = replace_text(s, "http://", "", 1, std::nullopt, true);
  s = replace_text(s, "https://", "", 1, std::nullopt, true);
  const int slash = find_text(s, "/");
  // The cut comes before the slash, so a query without a path stays in the host.
  if (slash != -1) s = text_left(s, slash - 1);
  const int length = text_length(s);
  int h = length;
  // Each pass walks one dot further back; once no dot is left, h stays -1, and so do l and l2.
  for (int i = 0; i < dot_count; ++i) h = dot_before(s, h);
  // On "a.b.h.t" (dots at 2, 4, 6) with dot_count 0, l is 6 and l2 is 4, so the last 7 - 4 = 3
  // bytes, "h.t", come back.
  const int l = dot_before(s, h);
  if (domain_only) return l == -1 ? s : text_right(s, length - l);
  if (l != -1) {
    const int l2 = dot_before(s, l);
    if (l2 != -1) return text_right(s, length - l2);
  }
  return s;
}

}  // namespace

Text header_value(const Text& line) {
  const int colon = find_text(line, ":");
  if (colon == -1) return {};
  // length - colon is the count of bytes after the 1-based colon position.
  return trim_both_ends(text_right(line, text_length(line) - colon));
}

Text url_host(const Text& url, bool domain_only, bool keep_port, std::optional<int> dot_count) {
  const Text s =
      dot_count ? domain_host(url, domain_only, *dot_count) : plain_host(url, domain_only);
  return keep_port ? s : cut_port(s);
}

int url_port(const Text& url) {
  const Text h = url_host(url, false, true);
  const int colon = find_text_reverse(h, ":");
  // The last colon is taken, so only the final ":digits" is read as the port.
  if (colon != -1) return text_to_int(text_right(h, text_length(h) - colon));
  // The default is chosen from the url's own first bytes, not from the host.
  return to_lower(text_left(url, 5)) == "https" ? 443 : 80;
}

Text url_path(const Text& url) {
  // Where the plain-mode host begins: after a leading "https://", else after
  // the first "http://", else at the start. Searching for the host's text
  // instead would find a host such as "t" or "ps" inside the scheme.
  int host_start = 1;
  if (to_lower(text_left(url, 8)) == "https://") {
    host_start = 9;
  } else if (const int http = find_text(url, "http://", 1, true); http != -1) {
    host_start = http + 7;
  }
  const int b = find_text(url, "/", host_start);
  // When no "/" follows the host start, the path is "/".
  if (b <= 0) return "/";
  return text_right(url, text_length(url) - b + 1);
}

Text escape_unsafe_url_bytes(const Text& url) {
  static const char kDigits[] = "0123456789ABCDEF";
  Text out;
  out.reserve(url.size());
  for (const unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) {
      out += '%';
      // High four bits first, then low: 0x0D becomes "%0D".
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

bool is_control_or_space(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 || b == 0x7F;
}

}  // namespace

std::optional<AddressParts> split_address(std::string_view url) {
  AddressParts parts;
  for (const char* scheme : {"http", "https"}) {
    if (starts_with_folded(url, std::string(scheme) + "://")) parts.scheme = scheme;
  }
  if (parts.scheme.empty()) return std::nullopt;
  // The 3 extra bytes are "://".
  url.remove_prefix(parts.scheme.size() + 3);
  // find_first_of gives npos when none of "/?#" appears, and min turns that into the whole
  // remainder as authority.
  const std::size_t end = std::min(url.find_first_of("/?#"), url.size());
  std::string_view authority = url.substr(0, end);
  parts.rest = url.substr(end);
  // rfind takes the last colon; any earlier colon stays in authority and is refused below.
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    // Five digits at most keep stoi within int before the range check.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    parts.port = std::stoi(std::string(digits));
    if (parts.port < 1 || parts.port > 65535) return std::nullopt;
    authority = authority.substr(0, colon);
  }
  // "@" means user information and brackets an IPv6 literal; a ":" still here means more than one
  // colon was written.
  if (authority.empty() || authority.find_first_of("@[]:") != std::string_view::npos ||
      std::any_of(authority.begin(), authority.end(), is_control_or_space)) {
    return std::nullopt;
  }
  parts.host = authority;
  return parts;
}

}  // namespace orvendel

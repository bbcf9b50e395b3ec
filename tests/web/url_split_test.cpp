/*
 * Checks the loose URL helpers and the strict split_address against row tables. header_value,
 * url_host, url_port and url_path return some text or number for any input, and the rows pin down
 * how they treat odd inputs. split_address returns one host with scheme, port and rest, or nothing
 * at all. The _gbk literal builds the rows that carry non-ASCII text.
 */
#include "web/url_split.h"

#include <gtest/gtest.h>

#include <optional>

#include "text/gbk_literal.h"

namespace orvendel {
namespace {

// Everything after the first colon is kept, including later colons, and then trimmed at both ends.
// A line with no colon gives empty text.
TEST(HeaderValue, TextAfterTheFirstColonTrimmed) {
  struct Row {
    Text line, want;
  } rows[] = {
      {"User-Agent: X", "X"},
      {"a: b: c", "b: c"},
      {"no colon", ""},
      {"", ""},
      {"Name:", ""},
      {":v", "v"},
      {"Name:   spaced   ", "spaced"},
      {"Name:\tv", "\tv"},                                        // a tab is not a space
      {"Name:\xA1\xA1" + Text("值"_gbk) + "\xA1\xA1", "值"_gbk},  // the full-width space is
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(header_value(r.line), r.want);
  }
}

TEST(UrlHost, PlainMode) {
  struct Row {
    Text url;
    bool domain_only, keep_port;
    Text want;
  } rows[] = {
      {"http://s.h.t/a/b", false, false, "s.h.t"},
      {"s.h.t", false, false, "s.h.t"},
      {"s.h.t/a", false, false, "s.h.t"},
      {"HTTPS://S.H.T:8443/x", false, false, "s.h.t"},
      {"HTTPS://S.H.T:8443/x", false, true, "s.h.t:8443"},
      {"http://s.h.t:8080/", true, false, "h.t"},
      {"http://s.h.t:8080/", true, true, "h.t:8080"},
      {"http://h.t?x=1", false, false, "h.t?x=1"},
      {"http://H.T", false, false, "h.t"},
      {"http://t/", true, false, "t"},  // one part: nothing to shorten
      {"", false, false, ""},
      // "https://" counts only at the very start; "http://" anywhere.
      {" https://h.t/", false, false, " https"},
      {"x/http://h.t/", false, false, "h.t"},
      {"ftp://h.t/x", false, false, "ftp"},
      {"http://user:pw@h.t/", false, false, "user"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url + (r.domain_only ? " domain_only" : "") + (r.keep_port ? " keep_port" : ""));
    EXPECT_EQ(url_host(r.url, r.domain_only, r.keep_port), r.want);
  }
}

TEST(UrlHost, DomainModeKeepsTheLastLabels) {
  struct Row {
    Text url;
    int dot_count;
    bool domain_only, keep_port;
    Text want;
  } rows[] = {
      {"http://a.b.h.t/x", 0, false, false, "h.t"},
      {"http://a.b.h.t/x", 0, true, false, "t"},
      {"http://a.b.h.t/x", 1, false, false, "b.h.t"},
      {"http://a.b.h.t/x", 1, true, false, "h.t"},
      {"http://a.b.h.t/x", 2, false, false, "a.b.h.t"},
      {"http://a.b.h.t/x", 2, true, false, "b.h.t"},
      {"http://a.b.h.t/x", 5, false, false, "a.b.h.t"},
      {"http://a.b.h.t/x", 5, true, false, "a.b.h.t"},
      {"http://a.b.h.t/x", -3, false, false, "h.t"},  // below 0 counts as 0
      {"HTTPS://A.B.H.T:81/x", 0, false, false, "h.t"},
      {"https://a.b.h.t:81/x", 0, false, true, "h.t:81"},
      {"h.t", 0, false, false, "h.t"},
      {"h.t", 0, true, false, "t"},
      {"t", 0, true, false, "t"},
      {"", 0, false, false, ""},
      // Every scheme text is removed, wherever it stands.
      {"x.http://a.h.t", 0, false, false, "h.t"},
      // A dot as the last character is never one of the counted dots.
      {"a.b.", 0, true, false, "b."},
      {"a.b.", 0, false, false, "a.b."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url + " dot_count " + std::to_string(r.dot_count) +
                 (r.domain_only ? " domain_only" : "") + (r.keep_port ? " keep_port" : ""));
    EXPECT_EQ(url_host(r.url, r.domain_only, r.keep_port, r.dot_count), r.want);
  }
}

TEST(UrlPort, NumberAfterTheLastColonOrTheSchemeDefault) {
  struct Row {
    Text url;
    int want;
  } rows[] = {
      {"http://h.t/", 80},         {"https://h.t/", 443}, {"HTTPS://h.t", 443},
      {"http://h.t:8080/x", 8080}, {"h.t:81", 81},        {"h.t", 80},
      {"https://h.t:80/", 80},     {"http://h.t:/", 0},   {"http://h.t:x/", 0},
      {"httpsx://h.t", 0},      // the host is "httpsx:" with an empty port
      {"http://h.t?a=b:7", 7},  // the query stays in the host, colon and all
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(url_port(r.url), r.want);
  }
}

// The path runs from the first slash after the host, or is "/" when there is none. A query with no
// slash before it is dropped rather than returned.
TEST(UrlPath, FromTheFirstSlashAfterTheHost) {
  struct Row {
    Text url, want;
  } rows[] = {
      {"http://h.t", "/"},
      {"http://h.t/", "/"},
      {"http://h.t:8080/a/b?c=1", "/a/b?c=1"},
      {"HTTP://H.T/A/B", "/A/B"},  // found with case ignored, kept as written
      {"http://h.t?x=1", "/"},
      {"h.t/x/y", "/x/y"},
      {"https://h.t/%E4%B8%AD?q=中"_gbk, "/%E4%B8%AD?q=中"_gbk},
      {"http://h.t/a#frag", "/a#frag"},
      {"", "/"},
      // Hosts that the scheme holds too: the path still begins after the host.
      {"http://ht:18/p", "/p"},
      {"http://t/x", "/x"},
      {"HTTPS://PS/x", "/x"},
      {"http://http/x", "/x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(url_path(r.url), r.want);
  }
}

// The strict reading the decisions rest on: one host, or nothing.
TEST(SplitAddress, OneHostOrNothing) {
  // Only http and https are accepted, with a non-empty host holding no user part, brackets, space
  // or control byte, and a port written as digits from 1 to 65535. The scheme is lowercased and
  // the host keeps its case. A port of 0 means none was written, and effective_port then gives 80
  // or 443. The rest is everything after the host, possibly empty.
  struct Row {
    std::string url;
    std::optional<std::string> want;  // scheme host port effective rest
  } rows[] = {
      {"HTTP://H.t:8080/a?b", "http H.t 8080 8080 /a?b"},
      {"https://h.t", "https h.t 0 443 "},
      {"http://h.t?x=1#f", "http h.t 0 80 ?x=1#f"},
      {"http://127.0.0.1:65535/", "http 127.0.0.1 65535 65535 /"},
      {"ftp://h.t/", std::nullopt},
      {"h.t/x", std::nullopt},
      {"http:///x", std::nullopt},
      {"http://h.t:/", std::nullopt},
      {"http://h.t:0/", std::nullopt},
      {"http://h.t:65536/", std::nullopt},
      {"http://h.t:8o/", std::nullopt},
      {"http://u@h.t/", std::nullopt},
      {"http://u:p@h.t/", std::nullopt},
      {"http://[::1]:80/", std::nullopt},
      {"http://h t/", std::nullopt},
      {"http://h\x7F.t/", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    const std::optional<AddressParts> parts = split_address(r.url);
    ASSERT_EQ(parts.has_value(), r.want.has_value());
    // Rows that expect nothing stop after the presence check. Because that check is an ASSERT, a
    // wrong presence never reaches the dereference below.
    if (!parts) continue;
    EXPECT_EQ(parts->scheme + " " + parts->host + " " + std::to_string(parts->port) + " " +
                  std::to_string(parts->effective_port()) + " " + parts->rest,
              *r.want);
  }
}

}  // namespace
}  // namespace orvendel

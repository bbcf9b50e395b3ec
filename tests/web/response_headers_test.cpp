/*
 * Checks the response-header helpers against row tables: ASCII case-blind name comparison,
 * trimming of spaces and tabs, lookup of a named line in a raw response block, and parsing of
 * Content-Range and Retry-After values. Each test feeds its rows through one function and prints
 * the failing input.
 */
#include "web/response_headers.h"

#include <gtest/gtest.h>

namespace orvendel {
namespace {

// Only letters are expected to fold. "[" and "{" differ by the same bit as an upper- and
// lower-case pair, yet they must stay unequal. Identical bytes above 0x7F compare equal.
TEST(ResponseHeader, NamesInAnyCaseAndValuesWithoutBlanks) {
  const struct {
    std::string_view a, b;
    bool equal;
  } names[] = {{"ETag", "etag", true},         {"ETag", "ETags", false}, {"", "", true},
               {"\xC4\xE3", "\xC4\xE3", true}, {"A-1", "a-1", true},     {"[", "{", false}};
  for (const auto& r : names) EXPECT_EQ(equal_ignoring_case(r.a, r.b), r.equal) << r.a << r.b;
  EXPECT_EQ(trim_blanks(" a b\t"), "a b");
  EXPECT_EQ(trim_blanks(" \t"), "");
  EXPECT_EQ(trim_blanks("\r a"), "\r a");  // only spaces and tabs
}

// Lookup takes the first line whose whole name matches in any case. So "etag" yields "\"v1\"" and
// not the later "\"v2\"", and "Tag" does not find "X-ETag". A line without a colon, such as
// "Bare", is no header. "Empty:" gives an empty value rather than none.
TEST(ResponseHeader, FirstLineOfTheNameInAnyCase) {
  const std::string block =
      "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nX-ETag: x\r\netag: \"v2\"\r\nEmpty:\r\n"
      "Spaced: \t a b \t\r\nBare\r\n";
  const struct {
    const char* name;
    std::optional<std::string> want;
  } rows[] = {
      {"ETag", "\"v1\""},
      {"etag", "\"v1\""},
      {"Empty", ""},
      {"Spaced", "a b"},
      {"Tag", std::nullopt},
      {"Bare", std::nullopt},
      {"HTTP/1.1 200 OK", std::nullopt},  // the status line is no header line
  };
  for (const auto& r : rows) EXPECT_EQ(response_header(block, r.name), r.want) << r.name;
  EXPECT_EQ(response_header("HTTP/1.0 200 OK\nA: 1\n", "A"), "1");  // bare line feeds
  // An empty block has no lines, so every name is missing.
  EXPECT_EQ(response_header("", "A"), std::nullopt);
}

// Only the form "bytes first-last/complete" is accepted, with every number known and first <= last
// < complete. For example, "bytes 0-10/10" fails because byte 10 lies outside a 10-byte file. A
// complete length of 2^62 is accepted and 2^62 + 1 is refused. A wrong unit or case, a sign, or
// stray spaces also give nothing.
TEST(ContentRangeValue, Table) {
  const struct {
    const char* value;
    std::optional<ContentRange> want;
  } rows[] = {
      {"bytes 100-199/200", ContentRange{100, 199, 200}},
      {"bytes 0-0/1", ContentRange{0, 0, 1}},
      {"bytes 4611686018427387903-4611686018427387903/4611686018427387904",
       ContentRange{(std::int64_t{1} << 62) - 1, (std::int64_t{1} << 62) - 1,
                    std::int64_t{1} << 62}},
      {"bytes 0-9/*", std::nullopt},
      {"bytes */200", std::nullopt},
      {"bytes 5-4/10", std::nullopt},
      {"bytes 0-10/10", std::nullopt},
      {"items 0-9/10", std::nullopt},
      {"Bytes 0-9/10", std::nullopt},
      {"bytes -1-9/10", std::nullopt},
      {"bytes 0 -9/10", std::nullopt},
      {"bytes 0-9/10 ", std::nullopt},
      {"bytes 0-9/4611686018427387905", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(parse_content_range(r.value), r.want) << r.value;
}

// A value is read either as whole non-negative seconds or as a date of the form "Sun, 06 Nov 1994
// 08:49:37 GMT", counted in seconds after now. Past dates give 0, and a seconds number too large
// for an int is clamped to 2147483647. For example, 08:50:07 against now at 08:49:37 gives 30.
TEST(RetryAfterValue, SecondsOrADateFromNow) {
  const std::time_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    const char* value;
    std::optional<int> want;
  } rows[] = {
      {"120", 120},
      {"0", 0},
      {"99999999999999999999", 2147483647},
      {"Sun, 06 Nov 1994 08:50:07 GMT", 30},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},  // passed
      {"Mon, 07 Nov 1994 08:49:37 GMT", 86400},
      {"Sun, 06 Nov 1994 08:50:07 UTC", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:50:07 GMT", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {" 5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  // now is passed in rather than read from a clock, so the date rows give fixed results.
  for (const auto& r : rows) EXPECT_EQ(parse_retry_after(r.value, now), r.want) << r.value;
}

}  // namespace
}  // namespace orvendel

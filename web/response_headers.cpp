/*
 * Reads a response's header block and the values that downloads resume or wait by. response_header
 * walks the block line by line, skips the status line and returns the first matching field's
 * value, trimmed. parse_content_range and parse_retry_after turn such values into numbers through
 * digits_value, which caps each number at 2^62. retry_after_seconds chains the lookup and the
 * parse. No state is kept between calls.
 */
#include "web/response_headers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace orvendel {
namespace {

// 2^62 leaves room below the int64 maximum, so n * 10 + digit in digits_value can never overflow.
constexpr std::int64_t kLargestNumber = std::int64_t{1} << 62;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A whole run of decimal digits, nothing else; nullopt when empty or past
// kLargestNumber.
std::optional<std::int64_t> digits_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    // The test comes before the multiply: n may grow only while n * 10 + digit stays at or below
    // kLargestNumber, so one digit too many returns nullopt rather than wrapping.
    if (c < '0' || c > '9' || n > (kLargestNumber - (c - '0')) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Takes digits up to the separator off the front of text.
std::optional<std::int64_t> take_number(std::string_view& text, char separator) {
  // With no separator, text is left as it was. Otherwise the separator is consumed even when the
  // digits before it are bad, so the caller must check every result.
  const std::size_t end = text.find(separator);
  if (end == std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> n = digits_value(text.substr(0, end));
  text.remove_prefix(end + 1);
  return n;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since the epoch.
std::optional<std::time_t> http_date(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each field sits at a fixed offset in the 29-byte preferred form. The day name only has to be
  // one of the seven; the date and time come from the fields after it.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT" ||
      std::find(kDays.begin(), kDays.end(), text.substr(0, 3)) == kDays.end()) {
    return std::nullopt;
  }
  const auto month = std::find(kMonths.begin(), kMonths.end(), text.substr(8, 3));
  const auto day = digits_value(text.substr(5, 2)), year = digits_value(text.substr(12, 4)),
             hour = digits_value(text.substr(17, 2)), minute = digits_value(text.substr(20, 2)),
             second = digits_value(text.substr(23, 2));
  // The day is bounded to 1-31 whatever the month. A second of 60 lets a leap second through.
  if (month == kMonths.end() || !day || !year || !hour || !minute || !second || *day < 1 ||
      *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  std::tm fields{};
  fields.tm_year = static_cast<int>(*year) - 1900;
  fields.tm_mon = static_cast<int>(month - kMonths.begin());
  fields.tm_mday = static_cast<int>(*day);
  fields.tm_hour = static_cast<int>(*hour);
  fields.tm_min = static_cast<int>(*minute);
  fields.tm_sec = static_cast<int>(*second);
  // timegm reads the fields as UTC, which matches the required "GMT".
  return ::timegm(&fields);
}

int clamp_seconds(std::int64_t seconds) {
  // A date already passed gives a negative count, which becomes 0; anything past INT_MAX reads as
  // INT_MAX.
  return static_cast<int>(std::clamp<std::int64_t>(seconds, 0, INT_MAX));
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::string> response_header(std::string_view block, std::string_view name) {
  bool status_line = true;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    // A last line without "\n" has end == npos: substr takes the rest and the block empties,
    // ending the loop.
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // exchange is true only on the first pass, so only the status line is skipped.
    if (std::exchange(status_line, false)) continue;
    const std::size_t colon = line.find(':');
    // The whole text before the colon must match, so "X-ETag" and "ETag " do not match "ETag".
    if (colon != std::string_view::npos && equal_ignoring_case(line.substr(0, colon), name)) {
      return std::string(trim_blanks(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  value.remove_prefix(6);
  const std::optional<std::int64_t> first = take_number(value, '-');
  const std::optional<std::int64_t> last = take_number(value, '/');
  const std::optional<std::int64_t> length = digits_value(value);
  // last must be below length: "bytes 0-199/200" passes, "bytes 0-200/200" fails.
  if (!first || !last || !length || *last < *first || *last >= *length) return std::nullopt;
  return ContentRange{*first, *last, *length};
}

std::optional<int> parse_retry_after(std::string_view value, std::time_t now) {
  if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
    const std::optional<std::int64_t> seconds = digits_value(value);
    // A run of digits past 2^62 makes digits_value fail. It is read as kLargestNumber and clamps
    // to INT_MAX rather than being refused.
    return clamp_seconds(seconds ? *seconds : kLargestNumber);
  }
  const std::optional<std::time_t> when = http_date(value);
  if (!when) return std::nullopt;
  // Both times are widened to int64 before subtracting.
  return clamp_seconds(static_cast<std::int64_t>(*when) - static_cast<std::int64_t>(now));
}

std::optional<int> retry_after_seconds(std::string_view block, std::time_t now) {
  const std::optional<std::string> value = response_header(block, "Retry-After");
  return value ? parse_retry_after(*value, now) : std::nullopt;
}

}  // namespace orvendel

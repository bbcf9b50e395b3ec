#pragma once
// Reading the header lines of a response: one field's value, and the values
// a download continues or waits by (Content-Range, Retry-After). Pure
// functions of their arguments.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvendel {

// Whether a and b are the same text when ASCII letters are compared in any
// case, as header names are: ("ETag", "etag") -> true, ("ETag", "ETags") ->
// false; other bytes compare as they are.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// s without the spaces and tabs at either end, as around a header value:
// " a b\t" -> "a b", " \t" -> "".
std::string_view trim_blanks(std::string_view s);

// The value of the first header line named name (compared in any letter
// case) in a block of lines each ended by "\r\n" (or "\n"), blanks around it
// trimmed; the first line, the status line, is never a header line. nullopt
// when there is no such line:
//   ("HTTP/1.1 200 OK\r\nETag: \"a\"\r\n", "etag") -> "\"a\"",
//   ("...\r\nX-ETag: 1\r\n", "ETag") -> nullopt,  ("...\r\nETag:\r\n", "ETag") -> "".
std::optional<std::string> response_header(std::string_view block, std::string_view name);

// A Content-Range of bytes: first and last byte (0-based, both included) and
// the whole length. "bytes 100-199/200" -> {100, 199, 200}; "bytes 0-0/1" ->
// {0, 0, 1}. nullopt for any other form: an unknown length
// ("bytes 0-9/*"), an unsatisfied range ("bytes */200"), last below first,
// last not below the length, another unit, signs, blanks inside a number, or
// a number past 2^62.
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t length = 0;

  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// How many seconds a Retry-After value asks to wait, counted from now:
// delay-seconds ("120" -> 120, "0" -> 0) or an HTTP date in the preferred
// form ("Sun, 06 Nov 1994 08:49:37 GMT": the seconds from now to it, 0 when
// it has passed). nullopt for anything else ("-1", "1.5", "soon", ""), and
// a value past 2^31 - 1 seconds reads as 2^31 - 1.
std::optional<int> parse_retry_after(std::string_view value, std::time_t now);

// The seconds the first Retry-After line of a header block asks to wait,
// counted from now as parse_retry_after reads it; nullopt without one.
std::optional<int> retry_after_seconds(std::string_view block, std::time_t now);

}  // namespace orvendel

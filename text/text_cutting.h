#pragma once
// Measuring, cutting, joining and comparing texts. All of these count plain
// bytes and ignore double-byte characters, so a cut may split one.
// Positions are 1-based.

#include <string_view>

#include "text/text_types.h"

namespace orvendel {

// The number of bytes of t: 0 for the empty text.
int text_length(const Text& t);

// The first n bytes of t: all of t when n >= its length, "" when n <= 0.
Text text_left(const Text& t, int n);

// The last n bytes of t: all of t when n >= its length, "" when n <= 0.
Text text_right(const Text& t, int n);

// n bytes of t from position p, cut short at the end of t.
// "" when p < 1, p > text_length(t) or n <= 0: text_mid("abc", 2, 9) == "bc".
Text text_mid(const Text& t, int p, int n);

// The parts joined in order: concat_text("a", "", "b") == "ab".
template <typename... Parts>
Text concat_text(const Parts&... parts) {
  Text joined;
  (joined.append(std::string_view(parts)), ...);
  return joined;
}

// Negative, 0 or positive as a sorts before, equals or sorts after b, bytes
// compared as unsigned values; a prefix sorts before the longer text.
int compare_text(const Text& a, const Text& b);

}  // namespace orvendel

#pragma once
// Operations on byte buffers, and the way from bytes that may hold NUL to a
// Text, which never does.

#include <string>

#include "text/text_types.h"

namespace orvendel {

int bytes_length(const ByteBuffer& b);
// n zero bytes; empty when n <= 0.
ByteBuffer blank_bytes(int n);
// The first n bytes: all of b when n >= its length, empty when n <= 0.
ByteBuffer bytes_left(const ByteBuffer& b, int n);
// The buffers joined in order.
template <typename... Buffers>
ByteBuffer concat_bytes(const Buffers&... parts) {
  ByteBuffer joined;
  (joined.append(parts), ...);
  return joined;
}
// Same length and same bytes; two empty buffers are equal.
bool bytes_equal(const ByteBuffer& a, const ByteBuffer& b);
// The bytes of t, no terminator.
ByteBuffer text_to_bytes(const Text& t);
// The bytes of b before its first NUL; "" when b is empty or begins with NUL.
Text bytes_to_text(const ByteBuffer& b);

// The bytes before the first NUL, all of them when there is none: how bytes
// from outside become a Text. cut_at_nul("a\0b") == "a",
// cut_at_nul("\0a") == "", cut_at_nul("ab") == "ab".
Text cut_at_nul(std::string bytes);

}  // namespace orvendel

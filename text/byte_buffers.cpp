/*
 * Small helpers over ByteBuffer: the length as an int through size_to_int, zero-filled and
 * shortened buffers, and the way to a Text, which keeps only the bytes before the first NUL.
 */
#include "text/byte_buffers.h"

#include "text/size_to_int.h"

namespace orvendel {

int bytes_length(const ByteBuffer& b) { return size_to_int(b.size()); }

ByteBuffer blank_bytes(int n) {
  return n <= 0 ? ByteBuffer() : ByteBuffer(std::string(static_cast<std::size_t>(n), '\0'));
}

ByteBuffer bytes_left(const ByteBuffer& b, int n) {
  if (n <= 0) return {};
  // substr clamps its count to the buffer's size, so an n past the end yields all of b.
  return ByteBuffer(b.bytes().substr(0, static_cast<std::size_t>(n)));
}

bool bytes_equal(const ByteBuffer& a, const ByteBuffer& b) { return a == b; }

ByteBuffer text_to_bytes(const Text& t) { return ByteBuffer(t); }

Text bytes_to_text(const ByteBuffer& b) { return cut_at_nul(b.bytes()); }

Text cut_at_nul(std::string bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  return bytes;
}

}  // namespace orvendel

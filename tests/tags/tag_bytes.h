#pragma once
// Bytes for the tag tests, made by hand so that what the program reads is
// checked against an independent writer: ID3v2 tags of every version.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvendel::testing {

// size as four syncsafe bytes (7 bits each): ID3v2 header sizes, v2.4 frame sizes.
inline std::string syncsafe(std::uint32_t size) {
  std::string bytes;
  for (int shift = 21; shift >= 0; shift -= 7) bytes += static_cast<char>((size >> shift) & 0x7F);
  return bytes;
}

// size as big-endian bytes, count of them: v2.3 (4) and v2.2 (3) frame sizes.
inline std::string big_endian(std::uint32_t size, int count) {
  std::string bytes;
  for (int i = count - 1; i >= 0; --i) bytes += static_cast<char>((size >> (8 * i)) & 0xFF);
  return bytes;
}

// One frame of an ID3v2 tag of major version 2, 3 or 4: id, size, flags
// (none before v2.3), body.
inline std::string id3_frame(int major, std::string_view id, std::string_view body) {
  std::string frame(id);
  const auto size = static_cast<std::uint32_t>(body.size());
  if (major == 2) frame += big_endian(size, 3);
  if (major == 3) frame += big_endian(size, 4) + std::string(2, '\0');
  if (major == 4) frame += syncsafe(size) + std::string(2, '\0');
  return frame.append(body);
}

// A text frame's body in Latin-1 (encoding 0) or, for v2.4, UTF-8 (3).
inline std::string text_body(std::string_view text, char encoding = '\0') {
  return std::string(1, encoding).append(text);
}

// A TXXX body: encoding, description, NUL, value.
inline std::string txxx_body(std::string_view description, std::string_view value,
                             char encoding = '\0') {
  return text_body(description, encoding).append(1, '\0').append(value);
}

// A whole tag of frames and padding NULs; a v2.4 footer when asked ("3DI").
inline std::string id3_tag(int major, const std::string& frames, std::size_t padding = 0,
                           bool footer = false) {
  const std::string body = frames + std::string(padding, '\0');
  const char flags = footer ? '\x10' : '\0';
  std::string tag = std::string("ID3") + static_cast<char>(major) + '\0' + flags +
                    syncsafe(static_cast<std::uint32_t>(body.size())) + body;
  if (footer)
    tag += std::string("3DI") + static_cast<char>(major) + '\0' + flags +
           syncsafe(static_cast<std::uint32_t>(body.size()));
  return tag;
}

}  // namespace orvendel::testing

#pragma once
// The double-byte rule every walk over a Text follows: a byte of 0x80 or
// above starts a two-byte character and takes the byte after it along,
// whatever that byte is; any other byte is a character of its own. So in
// "\x81\x41" the "A" (0x41) is the second byte of one character, never a
// character that a search or a replacement could start on. 0x80 itself counts
// as a lead byte here, although GBK reads it as the one-byte euro sign.

#include <cstddef>
#include <string_view>

namespace orvendel {

// Whether byte starts a two-byte character: true from 0x80 to 0xFF.
constexpr bool is_lead_byte(char byte) { return static_cast<unsigned char>(byte) >= 0x80; }

// The bytes of the character whose first byte is first_byte: 2 for a lead
// byte, else 1. A lead byte that ends its text still counts 2, so a walk that
// adds this width can step one past the end: clamp where that matters.
constexpr std::size_t character_width(char first_byte) { return is_lead_byte(first_byte) ? 2 : 1; }

// Whether byte i of t is a lead byte with no byte behind it: true for i = 1
// of "a\x81", false for i = 0 of "\x81a".
constexpr bool is_lone_final_lead(std::string_view t, std::size_t i) {
  return i + 1 == t.size() && is_lead_byte(t[i]);
}

}  // namespace orvendel

#pragma once
// UTF-8 read as code points and written back, for rules that must count or
// cut whole characters: the byte walk of text/character_walk.h takes every
// byte of 0x80 and above as a lead byte, so after the one-byte euro sign
// (0x80) it can step into the middle of a four-byte GB18030 form. Such a
// rule converts its text to UTF-8 (convert_encoding), works on code points
// and converts the result back.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvendel {

// The code points of utf8. Each byte that does not begin a whole, valid
// sequence (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate) reads as U+FFFD on its own: "a\xE4\xB8" -> {'a', U+FFFD, U+FFFD}.
std::u32string utf8_code_points(std::string_view utf8);

// The code point utf8 begins with, read as utf8_code_points reads it, and
// utf8 moved past it; utf8 must not be empty: "🎧a" -> U+1F3A7, then "a".
char32_t next_code_point(std::string_view& utf8);

// code_points in UTF-8 (append_utf8): {U+1F3A7} -> F0 9F 8E A7.
std::string code_points_utf8(std::u32string_view code_points);

// The UTF-16 units code_points take: 2 beyond U+FFFF, else 1.
// {'a', U+1F3A7} -> 3.
std::size_t utf16_units(std::u32string_view code_points);

// The bytes code_points take in UTF-8, as code_points_utf8 writes them:
// 1 below U+0080, 2 below U+0800, 3 below U+10000, else 4.
// {'a', U+00E9, U+4E2D, U+1F3A7} -> 10.
std::size_t utf8_bytes(std::u32string_view code_points);

}  // namespace orvendel

#pragma once
// Conversion between the encodings the program meets: its own text (GBK,
// extended by GB18030 so that no character is lost), UTF-8 (the platform,
// the file system, the engines) and UTF-16LE.
// This file is the only user of iconv. UTF-8 also has the form JavaScript
// engines hold strings in (CESU-8), and code points are written in UTF-8 by
// append_utf8.

#include <string>
#include <string_view>

namespace orvendel {

enum class Encoding {
  // The program's own text. Every character code page 936 has is written as
  // iconv's "CP936" writes it, byte for byte (the euro sign is the one byte
  // 0x80). Every other character is written in its GB18030 form, which CP936
  // reads as invalid: two bytes for those GBK leaves unassigned (U+1E3F ->
  // A8 BC), four for the rest (U+1F3A7 -> 94 39 C0 35: a lead byte, a
  // digit, a lead byte, a digit). The few private-use code points glibc's
  // GB18030 has no form for (U+E78D ...) take a four-byte form that GB18030
  // leaves unassigned (85 30 81 30 + the code point), so that every Unicode
  // text makes the round trip. Read back, only these canonical forms count:
  // A2 E3 (GB18030's euro sign, whose form here is 0x80) is invalid.
  kGbk,
  kUtf8,
  kUtf16Le,  // little-endian units, no byte-order mark
  // Code page 936 alone: a character it lacks becomes "?". Only for what
  // must stay CP936, such as the table GBK literals are compiled from.
  kCp936,
};

// bytes read in `from`, written in `to`. Never fails: an invalid or
// incomplete input sequence, and a character that `to` has no form for, come
// out as the replacement character of `to`: "?" for kCp936 (and for kGbk,
// which lacks no character of valid input), U+FFFD for UTF-8 and UTF-16LE.
// So UTF-8 "耳机🎧" to kGbk and back is "耳机🎧" again. For GBK input an
// invalid lead byte costs one byte, so "\x81\x20" reads as U+FFFD and a
// space. A NUL in the input is converted like any other character. A final
// odd byte of UTF-16LE input is one invalid sequence. The size of the
// result is not bounded by any fixed ratio: a Hangul syllable is three bytes
// in UTF-8 and four in kGbk.
std::string convert_encoding(std::string_view bytes, Encoding from, Encoding to);

// UTF-8 as JavaScript engines hold their strings (CESU-8): each character
// beyond U+FFFF becomes its two UTF-16 surrogates, three bytes each, so
// U+1F600 (F0 9F 98 80) becomes ED A0 BD ED B8 80. Every other character
// stays as it is; invalid input becomes U+FFFD as in convert_encoding.
std::string utf8_to_cesu8(std::string_view utf8);

// The way back: a high and a low surrogate of three bytes each become one
// four-byte character (ED A0 BD ED B8 80 -> F0 9F 98 80); a lone surrogate,
// or a low one before a high one, becomes U+FFFD (ED A0 BD "a" -> U+FFFD "a").
// Four-byte characters and everything else read as UTF-8, invalid input
// becoming U+FFFD as in convert_encoding.
std::string cesu8_to_utf8(std::string_view cesu8);

// Appends code_point in UTF-8: one byte below U+0080, up to four from U+10000.
// A surrogate (U+D800 to U+DFFF) is written in three bytes as any other
// character below U+10000 is (U+D800 -> ED A0 80), which CESU-8 needs and
// UTF-8 forbids; a value above U+10FFFF is written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace orvendel

/*
 * Decodes UTF-8 one sequence at a time and writes code points back through append_utf8. The two
 * counters give the UTF-16 and UTF-8 sizes without writing anything. read_one is the one decoder
 * behind both next_code_point and utf8_code_points, so both read invalid bytes the same way.
 */
#include "text/code_points.h"

#include <utility>

#include "text/encoding.h"

namespace orvendel {
namespace {

// The sequence at the start of s as {code point, bytes}, or {U+FFFD, 1}
// when it is not a whole, valid one.
std::pair<char32_t, std::size_t> read_one(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t cp = 0, least = 0;
  // Leads C2-DF, E0-EF and F0-F4 start 2, 3 and 4 bytes, and the lead keeps only its payload bits.
  // Continuation bytes, C0, C1 and F5 and above are refused at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  // A cut sequence is refused before the loop indexes past the end of s.
  if (s.size() < size) return {0xFFFD, 1};
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  // least rejects overlong forms: E0 80 80 gives 0, below 0x800, so it reads as U+FFFD of width 1.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, size};
}

}  // namespace

char32_t next_code_point(std::string_view& utf8) {
  const auto [cp, size] = read_one(utf8);
  // A refused sequence still consumes one byte, so utf8_code_points always moves forward.
  utf8.remove_prefix(size);
  return cp;
}

std::u32string utf8_code_points(std::string_view utf8) {
  std::u32string out;
  // Each code point takes at least one byte, so the byte count bounds the result.
  out.reserve(utf8.size());
  while (!utf8.empty()) out += next_code_point(utf8);
  return out;
}

std::string code_points_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

std::size_t utf16_units(std::u32string_view code_points) {
  std::size_t units = 0;
  for (const char32_t cp : code_points) units += cp > 0xFFFF ? 2 : 1;
  return units;
}

std::size_t utf8_bytes(std::u32string_view code_points) {
  std::size_t bytes = 0;
  for (const char32_t cp : code_points)
    bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  return bytes;
}

}  // namespace orvendel

/*
 * Converts between texts and numbers: full-width digits are mapped to ASCII before parsing, and
 * conversions saturate at the 32-bit range instead of overflowing.
 */
#include "text/text_numbers.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "text/character_walk.h"

namespace orvendel {
namespace {

int saturate(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

int text_to_int(const Text& t) {
  // Full-width forms first, so that full-width digits and signs read as ASCII.
  Text ascii;
  for (std::size_t p = 0; p < t.size();) {
    const unsigned char c = static_cast<unsigned char>(t[p]);
    // A lead byte at the very end has no second byte and is copied alone.
    if (is_lead_byte(t[p]) && p + 1 < t.size()) {
      const unsigned char c2 = static_cast<unsigned char>(t[p + 1]);
      // Subtracting 0x80 maps A3 A1..A3 FE onto 0x21..0x7E, so A3 B1 becomes '1'.
      if (c == 0xA3 && c2 >= 0xA1 && c2 <= 0xFE)
        ascii += static_cast<char>(c2 - 0x80);
      else if (c == 0xA1 && c2 == 0xA1)
        ascii += ' ';
      else
        ascii.append(t, p, 2);
      p += 2;
    } else {
      ascii += t[p++];
    }
  }
  std::size_t p = 0;
  while (p < ascii.size() && (ascii[p] == ' ' || (ascii[p] >= '\t' && ascii[p] <= '\r'))) ++p;
  bool negative = false;
  if (p < ascii.size() && (ascii[p] == '+' || ascii[p] == '-')) negative = ascii[p++] == '-';
  long long value = 0;
  for (; p < ascii.size() && ascii[p] >= '0' && ascii[p] <= '9'; ++p) {
    value = value * 10 + (ascii[p] - '0');
    // Stopping past INT_MAX + 1 keeps long digit runs from overflowing long long; -(INT_MAX + 1)
    // is exactly INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturated already
  }
  return saturate(negative ? -value : value);
}

int real_to_int(double x) {
  if (std::isnan(x)) return 0;
  // Clamping in double first keeps the truncating cast in range.
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

Text number_to_text(int n) { return std::to_string(n); }

Text number_to_text(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.13g", x);
  return buffer;
}

Text byte_to_hex(int v) {
  static const char kDigits[] = "0123456789ABCDEF";
  // A negative v prints as the unsigned int with the same bits.
  unsigned int u = static_cast<unsigned int>(v);
  Text out;
  do {
    out.insert(out.begin(), kDigits[u % 16]);
    u /= 16;
  } while (u != 0);
  return out;
}

Text char_from_code(int c) {
  if (c == 0) return {};
  return Text(1, static_cast<char>(c));
}

Text blank_text(int n) { return n < 1 ? Text() : Text(static_cast<std::size_t>(n), ' '); }

}  // namespace orvendel

#pragma once
// Numbers read from texts and written as texts, and texts made of codes.

#include <cstdint>

#include "text/text_types.h"

namespace orvendel {

// Full-width forms (A3 A1..A3 FE) become their ASCII bytes and A1 A1 a space;
// then leading white space (0x20, 0x09-0x0D) is skipped, one sign taken and
// decimal digits read up to the first non-digit. No digits give 0:
// "-12ab" -> -12, "１２" -> 12, "" -> 0, "1,234" -> 1. Values beyond the
// 32-bit range saturate at INT32_MIN / INT32_MAX.
int text_to_int(const Text& t);

// x with its fraction cut off toward zero: 2.9 -> 2, -2.9 -> -2, -0.5 -> 0.
// NaN gives 0; values beyond the 32-bit range saturate.
int real_to_int(double x);

// Decimal digits with a leading "-" when negative, no padding or grouping.
Text number_to_text(int n);
// The C library's "%.13g": 12345678.0 -> "12345678", 0.5 -> "0.5",
// 1e13 -> "1e+13", 1e-5 -> "1e-05".
Text number_to_text(double x);

// v in upper-case hexadecimal without leading zeros: 10 -> "A", 255 -> "FF".
Text byte_to_hex(int v);

// The one-byte text whose byte is c (0 to 255); 0 gives "".
Text char_from_code(int c);

// n bytes 0x20; "" when n < 1.
Text blank_text(int n);

// The bitwise OR of its arguments: bit_or(1, 4) == 5.
template <typename... Values>
std::int32_t bit_or(Values... values) {
  return (std::int32_t{0} | ... | static_cast<std::int32_t>(values));
}

}  // namespace orvendel

/*
 * Byte-counted measuring and cutting; sizes leave as saturated ints, and counts outside the text
 * give "" or all of it.
 */
#include "text/text_cutting.h"

#include "text/size_to_int.h"

namespace orvendel {

int text_length(const Text& t) { return size_to_int(t.size()); }

Text text_left(const Text& t, int n) {
  if (n <= 0) return {};
  // substr clamps a count past the end, so a large n gives all of t.
  return t.substr(0, static_cast<std::size_t>(n));
}

Text text_right(const Text& t, int n) {
  if (n <= 0) return {};
  std::size_t k = static_cast<std::size_t>(n);
  if (k >= t.size()) return t;
  return t.substr(t.size() - k);
}

Text text_mid(const Text& t, int p, int n) {
  if (p < 1 || p > text_length(t) || n <= 0) return {};
  // The check p <= length keeps substr from throwing; n past the end is cut short.
  return t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

int compare_text(const Text& a, const Text& b) {
  // std::string compares through char_traits<char>, which compares as unsigned char.
  int c = a.compare(b);
  // Only the sign of compare is kept.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace orvendel

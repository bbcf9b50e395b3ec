#include "text/spaces_and_case.h"

#include "text/character_walk.h"

namespace orvendel {
namespace {

// The length of the space character at i: 1 for 0x20, 2 for A1 A1, else 0.
std::size_t space_width(const Text& t, std::size_t i) {
  if (t[i] == ' ') return 1;
  if (static_cast<unsigned char>(t[i]) == 0xA1 && i + 1 < t.size() &&
      static_cast<unsigned char>(t[i + 1]) == 0xA1)
    return 2;
  return 0;
}

}  // namespace

Text trim_both_ends(const Text& t) {
  std::size_t p = 0;
  while (p < t.size()) {
    std::size_t w = space_width(t, p);
    if (w == 0) break;
    p += w;
  }
  const std::size_t begin = p;
  std::size_t end = p;  // end of the last character that is not a space
  const std::size_t size = t.size();
  const char* const bytes = t.data();
  while (p < size) {
    const auto c = static_cast<unsigned char>(bytes[p]);
    if (c < 0x80) {
      // A run of one-byte characters (most of a page) at once: its last byte
      // that is not a space ends a character.
      std::size_t run_end = p + 1;
      while (run_end < size && static_cast<unsigned char>(bytes[run_end]) < 0x80) ++run_end;
      for (std::size_t q = run_end; q > p; --q) {
        if (bytes[q - 1] != ' ') {
          end = q;
          break;
        }
      }
      p = run_end;
      continue;
    }
    if (p + 1 == size) break;  // a lone final lead byte is left out
    if (c != 0xA1 || static_cast<unsigned char>(bytes[p + 1]) != 0xA1) end = p + 2;
    p += 2;
  }
  return t.substr(begin, end - begin);
}

Text remove_all_spaces(const Text& t) {
  Text out;
  for (std::size_t p = 0; p < t.size();) {
    if (std::size_t w = space_width(t, p)) {
      p += w;
      continue;
    }
    if (is_lone_final_lead(t, p)) break;
    out.append(t, p, character_width(t[p]));
    p += character_width(t[p]);
  }
  return out;
}

Text to_lower(const Text& t) {
  Text out = t;
  for (std::size_t p = 0; p < out.size(); p += character_width(out[p])) {
    if (!is_lead_byte(out[p]) && out[p] >= 'A' && out[p] <= 'Z')
      out[p] = static_cast<char>(out[p] - 'A' + 'a');
  }
  return out;
}

}  // namespace orvendel

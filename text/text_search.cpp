#include "text/text_search.h"

#include "text/character_walk.h"
#include "text/size_to_int.h"

namespace orvendel {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool bytes_match_at(const Text& t, std::size_t p, const Text& s, bool ignore_case) {
  if (t.size() - p < s.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    char a = t[p + k], b = s[k];
    if (ignore_case) {
      a = fold_ascii(a);
      b = fold_ascii(b);
    }
    if (a != b) return false;
  }
  return true;
}

}  // namespace

int find_text(const Text& t, const Text& s, int start, bool ignore_case) {
  const std::size_t n = t.size();
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (b >= n) return -1;
  if (s.empty()) return 1;
  for (std::size_t p = b; p < n && n - p >= s.size(); p += character_width(t[p])) {
    if (bytes_match_at(t, p, s, ignore_case)) return size_to_int(p + 1);
  }
  return -1;
}

int find_text_reverse(const Text& t, const Text& s, std::optional<int> start, bool ignore_case) {
  const std::size_t n = t.size();
  std::size_t m = n;
  if (start) {
    if (*start <= 1)
      m = 0;
    else if (static_cast<long long>(*start) <= static_cast<long long>(n) + 1)
      m = static_cast<std::size_t>(*start - 1);
  }
  if (s.empty()) return m > 0 ? 1 : -1;
  int found = -1;
  for (std::size_t p = 0; p < n && p + s.size() <= m; p += character_width(t[p])) {
    if (bytes_match_at(t, p, s, ignore_case)) found = size_to_int(p + 1);
  }
  return found;
}

Text replace_text(const Text& t, const Text& find, const Text& replacement, int start,
                  std::optional<int> count, bool case_sensitive) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (t.empty() || find.empty() || (count && *count == 0) || b >= t.size()) return t;
  Text out = t.substr(0, b);
  int made = 0;
  std::size_t p = b;
  while (p < t.size() && t.size() - p >= find.size()) {
    if (bytes_match_at(t, p, find, !case_sensitive)) {
      out += replacement;
      p += find.size();
      if (count && ++made == *count) break;
      continue;
    }
    if (is_lone_final_lead(t, p)) return out;
    out.append(t, p, character_width(t[p]));
    p += character_width(t[p]);
  }
  out.append(t, p, Text::npos);
  return out;
}

TextList split_text(const Text& t, const Text& separator) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (separator.empty()) return {t};
  std::size_t piece_start = 0;
  std::size_t p = 0;
  while (p < t.size() && t.size() - p >= separator.size()) {
    if (bytes_match_at(t, p, separator, false)) {
      pieces.push_back(t.substr(piece_start, p - piece_start));
      p += separator.size();
      piece_start = p;
    } else {
      p += character_width(t[p]);
    }
  }
  if (piece_start < t.size()) pieces.push_back(t.substr(piece_start));
  return pieces;
}

}  // namespace orvendel

#include "text/text_search.h"

#include <string.h>  // memchr, memmem

#include <algorithm>
#include <string_view>

#include "text/character_walk.h"
#include "text/size_to_int.h"

namespace orvendel {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_small_letter(char c) { return c >= 'a' && c <= 'z'; }

bool is_letter(char c) { return is_small_letter(fold_ascii(c)); }

// Which bytes a walk that began at a known character start steps on, found
// without stepping over every character on the way: a byte below 0x80 always
// ends a character, so the byte after it begins one, and the lead bytes after
// that pair up. Asked about positions in rising order, it reads each byte of
// the text a bounded number of times in all.
class CharacterStarts {
 public:
  CharacterStarts(std::string_view t, std::size_t walk_start) : t_(t), known_(walk_start) {}

  // Whether the walk steps on byte p. p is never before a byte asked about
  // or passed before.
  bool starts_character(std::size_t p) {
    std::size_t run_start = p;  // the first of the lead bytes just before p
    while (run_start > known_ && is_lead_byte(t_[run_start - 1])) --run_start;
    const bool starts = (p - run_start) % 2 == 0;
    known_ = starts ? p : p + 1;
    return starts;
  }

  // The walk steps on byte p (or p is the end of the text).
  void passed(std::size_t p) { known_ = p; }

 private:
  std::string_view t_;
  std::size_t known_;  // a byte the walk steps on, or the end of the text
};

// The occurrences of s in t, in order, at the bytes a walk steps on. The
// candidates come from memmem, or with case folding from memchr for both
// cases of the first byte of s followed by a folded compare; the walk is
// consulted for candidates only.
class Occurrences {
 public:
  Occurrences(std::string_view t, std::string_view s, bool ignore_case)
      : t_(t), s_(s), folding_(ignore_case && std::any_of(s.begin(), s.end(), is_letter)) {
    if (!folding_) return;
    folded_.resize(s.size());
    std::transform(s.begin(), s.end(), folded_.begin(), fold_ascii);
    small_.byte = folded_[0];
    capital_.byte =
        is_small_letter(small_.byte) ? static_cast<char>(small_.byte - 'a' + 'A') : small_.byte;
  }

  // The first occurrence at or after from (a byte the walk steps on) that
  // the walk steps on, or kNotFound.
  std::size_t next(std::size_t from, CharacterStarts& starts) {
    for (std::size_t p = from;;) {
      const std::size_t c = folding_ ? next_folded_match(p) : next_match(p);
      if (c == kNotFound || starts.starts_character(c)) return c;
      p = c + 1;
    }
  }

 private:
  // The next place where one byte stands, searched for again only once the
  // search has moved past the place known.
  struct ByteStream {
    char byte = 0;
    bool searched = false;
    std::size_t at = kNotFound;
  };

  std::size_t next_match(std::size_t from) const {
    if (from > t_.size() || t_.size() - from < s_.size()) return kNotFound;
    const void* hit = memmem(t_.data() + from, t_.size() - from, s_.data(), s_.size());
    return hit == nullptr ? kNotFound
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - t_.data());
  }

  std::size_t next_folded_match(std::size_t from) {
    if (from > t_.size() || t_.size() - from < s_.size()) return kNotFound;
    const std::size_t end = t_.size() - s_.size() + 1;  // where an occurrence can no longer start
    for (std::size_t p = from; p < end;) {
      std::size_t c = next_of(small_, p, end);
      if (capital_.byte != small_.byte) c = std::min(c, next_of(capital_, p, end));
      if (c == kNotFound) return kNotFound;
      if (folded_equal_at(c)) return c;
      p = c + 1;
    }
    return kNotFound;
  }

  std::size_t next_of(ByteStream& stream, std::size_t from, std::size_t end) const {
    if (stream.searched && (stream.at == kNotFound || stream.at >= from)) return stream.at;
    stream.searched = true;
    const void* hit = memchr(t_.data() + from, stream.byte, end - from);
    stream.at = hit == nullptr
                    ? kNotFound
                    : static_cast<std::size_t>(static_cast<const char*>(hit) - t_.data());
    return stream.at;
  }

  bool folded_equal_at(std::size_t c) const {
    for (std::size_t k = 1; k < folded_.size(); ++k)
      if (fold_ascii(t_[c + k]) != folded_[k]) return false;
    return true;
  }

  std::string_view t_, s_;
  bool folding_;  // case folding asked for, and s holds a letter it changes
  std::string folded_;
  ByteStream small_, capital_;
};

}  // namespace

int find_text(const Text& t, const Text& s, int start, bool ignore_case) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (b >= t.size()) return -1;
  if (s.empty()) return 1;
  CharacterStarts starts(t, b);
  const std::size_t found = Occurrences(t, s, ignore_case).next(b, starts);
  return found == kNotFound ? -1 : size_to_int(found + 1);
}

int find_text_reverse(const Text& t, const Text& s, std::optional<int> start, bool ignore_case) {
  std::size_t m = t.size();
  if (start) {
    if (*start <= 1)
      m = 0;
    else if (static_cast<long long>(*start) <= static_cast<long long>(t.size()) + 1)
      m = static_cast<std::size_t>(*start - 1);
  }
  if (s.empty()) return m > 0 ? 1 : -1;
  // An occurrence must end within the first m bytes, and the bytes after
  // them change no character start before them.
  const std::string_view region(t.data(), m);
  CharacterStarts starts(region, 0);
  Occurrences occurrences(region, s, ignore_case);
  std::size_t found = kNotFound;
  for (std::size_t p = occurrences.next(0, starts); p != kNotFound;) {
    found = p;
    const std::size_t after = p + character_width(t[p]);
    if (after >= m) break;
    starts.passed(after);
    p = occurrences.next(after, starts);
  }
  return found == kNotFound ? -1 : size_to_int(found + 1);
}

Text replace_text(const Text& t, const Text& find, const Text& replacement, int start,
                  std::optional<int> count, bool case_sensitive) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (t.empty() || find.empty() || (count && *count == 0) || b >= t.size()) return t;
  Text out = t.substr(0, b);
  CharacterStarts starts(t, b);
  Occurrences occurrences(t, find, !case_sensitive);
  int made = 0;
  std::size_t p = b;  // the walk's place: copied up to here
  for (std::size_t c; (c = occurrences.next(p, starts)) != kNotFound;) {
    out.append(t, p, c - p);
    out += replacement;
    p = c + find.size();
    if (count && ++made == *count) return out.append(t, p);
    starts.passed(p);
  }
  // The walk copies the rest, but a lone final lead byte it steps on is left
  // out; only a walk for one byte gets that far before the end.
  const std::size_t last = t.size() - 1;
  if (find.size() == 1 && p <= last && is_lone_final_lead(t, last) &&
      CharacterStarts(t, p).starts_character(last))
    return out.append(t, p, last - p);
  return out.append(t, p);
}

TextList split_text(const Text& t, const Text& separator) {
  TextList pieces;
  if (t.empty()) return pieces;
  if (separator.empty()) return {t};
  CharacterStarts starts(t, 0);
  Occurrences occurrences(t, separator, false);
  std::size_t piece_start = 0;
  for (std::size_t c; (c = occurrences.next(piece_start, starts)) != kNotFound;) {
    pieces.emplace_back(t, piece_start, c - piece_start);
    piece_start = c + separator.size();
    starts.passed(piece_start);
  }
  if (piece_start < t.size()) pieces.emplace_back(t, piece_start);
  return pieces;
}

}  // namespace orvendel

// The search, replacement and split, which skip to their candidates, against
// a plain walk that tests every character start, over generated GBK texts.
#include "text/text_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_text.h"

namespace orvendel {
namespace {

using testing::hex;

// --- The reference: the walk exactly as the rules state it. ---

std::size_t width_at(const Text& t, std::size_t p) {
  // A byte of 0x80 or above opens a two-byte character, so the reference walk steps 2 past it and
  // never stops on the byte after a lead; this is the character rule the fast functions are
  // checked against.
  return static_cast<unsigned char>(t[p]) >= 0x80 ? 2 : 1;
}

// Only ASCII A to Z are folded, by adding 32; bytes of 0x80 and above, and so the bytes of
// full-width letters, stay as they are.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The size check comes first so that t[p + k] stays inside t: with t of 5 bytes, p = 3 and s of 3
// bytes, 2 < 3 gives false. When ignore_case is set both sides are folded, so the case of s does
// not matter either.
bool matches_at(const Text& t, std::size_t p, const Text& s, bool ignore_case) {
  if (t.size() - p < s.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k) {
    const char a = ignore_case ? folded(t[p + k]) : t[p + k];
    const char b = ignore_case ? folded(s[k]) : s[k];
    if (a != b) return false;
  }
  return true;
}

// Takes a 1-based start, with any start below 1 read as 1, and returns a 1-based position. For
// "abcabc", "bc" and start 3: b = 2, 'c' at 2 and 'a' at 3 fail, 'b' at 4 matches, giving 5.
int walk_find(const Text& t, const Text& s, int start, bool ignore_case) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (b >= t.size()) return -1;
  if (s.empty()) return 1;
  for (std::size_t p = b; p < t.size() && t.size() - p >= s.size(); p += width_at(t, p))
    if (matches_at(t, p, s, ignore_case)) return static_cast<int>(p) + 1;
  return -1;
}

// m is the byte count a match must end within: start 4 on "a.b.c" gives m = 3, so the '.' at index
// 3 is left out and 2 is found. The walk runs forward from byte 0 and keeps the last match, so
// only character starts are reported.
int walk_find_reverse(const Text& t, const Text& s, std::optional<int> start, bool ignore_case) {
  std::size_t m = t.size();
  if (start) m = *start <= 1 ? 0 : std::min<std::size_t>(*start - 1, t.size());
  if (s.empty()) return m > 0 ? 1 : -1;
  int found = -1;
  for (std::size_t p = 0; p < t.size() && p + s.size() <= m; p += width_at(t, p))
    if (matches_at(t, p, s, ignore_case)) found = static_cast<int>(p) + 1;
  return found;
}

// The reference replacement: copies the bytes before start, then walks characters from start,
// writing the replacement for each match and copying each other character.
Text walk_replace(const Text& t, const Text& find, const Text& replacement, int start,
                  std::optional<int> count, bool case_sensitive) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  // Empty text or find, a count of 0, or a start past the end leave t unchanged.
  if (t.empty() || find.empty() || (count && *count == 0) || b >= t.size()) return t;
  Text out = t.substr(0, b);
  int made = 0;
  std::size_t p = b;
  while (p < t.size() && t.size() - p >= find.size()) {
    if (matches_at(t, p, find, !case_sensitive)) {
      out += replacement;
      // Jumping past the whole match keeps the replacement out of the search and matches from
      // overlapping: "aaaa" with "aa" becomes "bb".
      p += find.size();
      if (count && ++made == *count) break;
      continue;
    }
    // A lead byte in the last position that does not start a match is dropped, with nothing after
    // it: "ab\x81" with "b" removed gives "a".
    if (p + 1 == t.size() && width_at(t, p) == 2) return out;  // a lone final lead byte
    out.append(t, p, width_at(t, p));
    p += width_at(t, p);
  }
  // After the count is reached, or too few bytes remain for a match, the rest is copied unchanged,
  // so "ab\x81" with "ab" gives "X\x81".
  return out + t.substr(p);
}

// Matches case-sensitively and only at character starts. A final piece is kept only if it is not
// empty, so "a," gives {"a"} while "," gives {""}.
TextList walk_split(const Text& t, const Text& separator) {
  if (t.empty()) return {};
  if (separator.empty()) return {t};
  TextList pieces;
  std::size_t piece_start = 0, p = 0;
  while (p < t.size() && t.size() - p >= separator.size()) {
    if (matches_at(t, p, separator, false)) {
      pieces.push_back(t.substr(piece_start, p - piece_start));
      p += separator.size();
      piece_start = p;
    } else {
      p += width_at(t, p);
    }
  }
  if (piece_start < t.size()) pieces.push_back(t.substr(piece_start));
  return pieces;
}

// --- Generated texts. ---

// A small generator with the same numbers on every platform.
class Numbers {
 public:
  // A 64-bit linear congruential step whose upper bits are reduced mod n; n must not be 0.
  std::uint32_t below(std::uint32_t n) {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state_ >> 33) % n;
  }

 private:
  // A fixed seed, so every run generates the same texts.
  std::uint64_t state_ = 20240607;
};

// Texts of one lead byte L: characters whose second byte equals a searched
// byte (L a, L A, L ",", L L), the searched bytes on their own, and texts that
// end in a lone L.
std::vector<Text> texts_with_lead(char lead, Numbers& numbers) {
  const Text pieces[] = {
      Text{lead, 'a'}, Text{lead, 'A'}, Text{lead, ','}, Text{lead, lead}, "a", "A", ",", "x",
      Text{lead}};
  // The empty text, a lone lead and three leads in a row are always included.
  std::vector<Text> texts = {"", Text{lead}, Text{lead, lead, lead}};
  for (int i = 0; i < 40; ++i) {
    Text t;
    for (std::uint32_t n = numbers.below(9); n > 0; --n) t += pieces[numbers.below(9)];
    // Every fourth text ends in a lone lead byte.
    if (i % 4 == 0) t += lead;
    texts.push_back(t);
  }
  return texts;
}

// Several searched texts begin or end with the lead byte, so a wrong walk could match on a second
// byte.
std::vector<Text> searched_texts(char lead) {
  return {"a",  "A",  ",", Text{lead}, Text{lead, 'a'}, Text{'a', lead}, Text{lead, lead},
          "a,", ",A", "aA"};
}

TEST(FastSearch, AgreesWithAPlainWalkOverGeneratedGbkTexts) {
  Numbers numbers;
  int failures = 0;
  // Every mismatch is counted, but only the first ten are reported, which keeps the output short.
  const auto fail = [&](const char* what, const Text& t, const Text& s, const std::string& detail) {
    if (++failures <= 10)
      ADD_FAILURE() << what << " in " << hex(t) << " of " << hex(s) << ": " << detail;
  };
  // One shared generator, so each lead byte gets different random texts.
  for (int lead_code = 0x80; lead_code <= 0xFF; ++lead_code) {
    const char lead = static_cast<char>(lead_code);
    for (const Text& t : texts_with_lead(lead, numbers)) {
      for (const Text& s : searched_texts(lead)) {
        for (const bool folding : {false, true}) {
          // Starts run from -1 to two past the end, covering below 1, each byte and past the end.
          for (int start = -1; start <= static_cast<int>(t.size()) + 2; ++start) {
            const int want = walk_find(t, s, start, folding);
            const int got = find_text(t, s, start, folding);
            if (got != want)
              fail("find_text", t, s,
                   "start " + std::to_string(start) + " gave " + std::to_string(got) + ", not " +
                       std::to_string(want));
            const int want_back = walk_find_reverse(t, s, start, folding);
            const int got_back = find_text_reverse(t, s, start, folding);
            if (got_back != want_back)
              fail("find_text_reverse", t, s,
                   "start " + std::to_string(start) + " gave " + std::to_string(got_back) +
                       ", not " + std::to_string(want_back));
          }
          if (find_text_reverse(t, s, std::nullopt, folding) !=
              walk_find_reverse(t, s, std::nullopt, folding))
            fail("find_text_reverse", t, s, "without a start");
          for (const std::optional<int> count :
               {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)}) {
            for (const int start : {0, 2, 3}) {
              // replace_text takes case_sensitive, so folding is passed inverted.
              const Text want = walk_replace(t, s, "<>", start, count, !folding);
              const Text got = replace_text(t, s, "<>", start, count, !folding);
              if (got != want)
                fail("replace_text", t, s,
                     "start " + std::to_string(start) + " gave " + hex(got) + ", not " + hex(want));
            }
          }
        }
        // Split does not fold case, so it is checked once for each text and searched-text pair.
        if (split_text(t, s) != walk_split(t, s)) fail("split_text", t, s, "");
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace orvendel

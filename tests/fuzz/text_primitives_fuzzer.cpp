// The text primitives against plain reference walks and their own promises:
// where a search may find, what a replacement keeps, how pieces join back.
//
// Input: switches, then t, s, the start (as text_to_int reads it) and a replacement x.
// Switch 0: ignore case in the searches; switch 1: give find_text_reverse no
// start.

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "text/text_primitives.h"

namespace orvendel::fuzz {
namespace {

bool lead(char c) { return static_cast<unsigned char>(c) >= 0x80; }
char folded(char c, bool fold) { return fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool matches_at(const Text& t, std::size_t p, const Text& s, bool fold) {
  if (t.size() - p < s.size()) return false;
  for (std::size_t k = 0; k < s.size(); ++k)
    if (folded(t[p + k], fold) != folded(s[k], fold)) return false;
  return true;
}

// The character starts of a walk over t from byte offset b.
std::vector<std::size_t> walk(const Text& t, std::size_t b) {
  std::vector<std::size_t> starts;
  for (std::size_t p = b; p < t.size(); p += lead(t[p]) ? 2 : 1) starts.push_back(p);
  return starts;
}

int reference_find(const Text& t, const Text& s, int start, bool fold) {
  const std::size_t b = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
  if (b >= t.size()) return -1;
  if (s.empty()) return 1;
  for (std::size_t p : walk(t, b))
    if (matches_at(t, p, s, fold)) return static_cast<int>(p) + 1;
  return -1;
}

int reference_find_reverse(const Text& t, const Text& s, std::optional<int> start, bool fold) {
  std::size_t end = t.size();  // a match must end at or before this offset
  if (start) {
    if (*start <= 1)
      end = 0;
    else if (static_cast<long long>(*start) <= static_cast<long long>(t.size()) + 1)
      end = static_cast<std::size_t>(*start - 1);
  }
  if (s.empty()) return end > 0 ? 1 : -1;
  int found = -1;
  for (std::size_t p : walk(t, 0))
    if (p + s.size() <= end && matches_at(t, p, s, fold)) found = static_cast<int>(p) + 1;
  return found;
}

Text join(const TextList& pieces, const Text& separator) {
  Text out;
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? separator : Text()) + pieces[i];
  return out;
}

bool is_space_at(const Text& t, std::size_t p) {
  return t[p] == ' ' || (static_cast<unsigned char>(t[p]) == 0xA1 && p + 1 < t.size() &&
                         static_cast<unsigned char>(t[p + 1]) == 0xA1);
}

// trim_both_ends by the plain walk: from the first character that is not a
// space to the end of the last one; a lone final lead byte is left out.
Text reference_trim(const Text& t) {
  std::optional<std::size_t> first;
  std::size_t end = 0;
  for (std::size_t p : walk(t, 0)) {
    if (lead(t[p]) && p + 1 == t.size()) break;
    if (is_space_at(t, p)) continue;
    if (!first) first = p;
    end = p + (lead(t[p]) ? 2 : 1);
  }
  return first ? t.substr(*first, end - *first) : Text();
}

}  // namespace
}  // namespace orvendel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text t = in.text();
  const Text s = in.text();
  const int start = text_to_int(in.text());
  const Text x = in.text();
  const bool fold = in.on(0);
  const Text both = t + "|" + s;

  check(find_text(t, s, start, fold) == reference_find(t, s, start, fold), "find_text", both);
  const std::optional<int> reverse_start = in.on(1) ? std::nullopt : std::optional<int>(start);
  check(find_text_reverse(t, s, reverse_start, fold) ==
            reference_find_reverse(t, s, reverse_start, fold),
        "find_text_reverse", both);

  // Replacing s by itself changes nothing, but for a lone final lead byte
  // that the walk reaches, which is left out.
  const Text same = replace_text(t, s, s, start, std::nullopt, true);
  check(same == t || (same.size() + 1 == t.size() && t.starts_with(same) && lead(t.back())),
        "replace_text of s by s", both);
  const Text limited = replace_text(t, s, x, start, 0, true);
  check(limited == t, "replace_text with count 0", both);

  // The pieces join back into t; a final separator leaves no empty piece.
  const TextList pieces = split_text(t, s);
  if (t.empty()) {
    check(pieces.empty(), "split_text of \"\"", both);
  } else if (s.empty()) {
    check(pieces == TextList{t}, "split_text by \"\"", both);
  } else {
    const Text joined = join(pieces, s);
    check(joined == t || joined + s == t, "split_text joins back", both);
  }

  const Text trimmed = trim_both_ends(t);
  check(trimmed == reference_trim(t), "trim_both_ends as the plain walk trims", t);
  check(t.find(trimmed) != Text::npos, "trim_both_ends is a part of t", t);
  check(trimmed.empty() || !is_space_at(trimmed, 0), "trim_both_ends leaves no leading space", t);
  check(trim_both_ends(trimmed) == trimmed, "trim_both_ends twice", t);

  const Text no_spaces = remove_all_spaces(t);
  for (std::size_t p : walk(no_spaces, 0))
    check(!is_space_at(no_spaces, p), "remove_all_spaces leaves no space", t);
  check(remove_all_spaces(no_spaces) == no_spaces, "remove_all_spaces twice", t);

  const Text lower = to_lower(t);
  check(lower.size() == t.size(), "to_lower keeps the length", t);
  for (std::size_t p : walk(lower, 0))
    check(!(lower[p] >= 'A' && lower[p] <= 'Z'), "to_lower leaves no capital", t);
  check(to_lower(lower) == lower, "to_lower twice", t);

  // Numbers read back as they were written.
  check(text_to_int(number_to_text(start)) == start, "number_to_text reads back",
        number_to_text(start));
  const Text hex_digits = byte_to_hex(start);
  check(std::strtoul(hex_digits.c_str(), nullptr, 16) == static_cast<unsigned>(start),
        "byte_to_hex reads back", hex_digits);

  check(compare_text(t, s) == -compare_text(s, t), "compare_text is antisymmetric", both);
  check(text_left(t, start) + text_right(t, text_length(t) - std::max(start, 0)) == t,
        "text_left and text_right make t", t);
  check(text_mid(t, start, text_length(t)).size() <= t.size(), "text_mid is no longer than t", t);
  return 0;
}

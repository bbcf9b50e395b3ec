#pragma once
// Searching, replacing and splitting, walking by character.
//
// - Positions are 1-based byte positions; -1 means "not found".
// - The walk starts wherever its start position puts it and steps by
//   character (text/character_walk.h): only character starts are tested, so a
//   match never starts on a second byte as counted from the start, and the
//   walk never resynchronises backwards. A lead byte that is the last byte of
//   a text is still a match position, then the walk ends.
// - Case folding touches only the ASCII letters A-Z, on every byte, second
//   bytes included; full-width letters are never folded.

#include <optional>

#include "text/text_types.h"

namespace orvendel {

// The position of the first occurrence of s at or after start, counted from
// the first byte of t, or -1. A start of 0 or below searches from 1.
// An empty s gives 1 when the searched region is not empty (even with a later
// start), -1 when it is: find_text("abc", "", 3) == 1, find_text("abc", "", 4) == -1.
// ignore_case folds A-Z on both sides.
int find_text(const Text& t, const Text& s, int start = 1, bool ignore_case = false);

// The position of the last occurrence of s that ends before start, or -1.
// Omitted start searches all of t; start <= 1 searches nothing; start past the
// end + 1 searches all of t. With dots at 2 and 4 of "a.b.c": start 4 gives 2,
// start 2 gives -1, no start gives 4. Calling again with the position found
// steps backwards through the occurrences. An empty s gives 1 when the region
// is not empty, -1 otherwise. The walk always starts at the first byte of t.
int find_text_reverse(const Text& t, const Text& s, std::optional<int> start = std::nullopt,
                      bool ignore_case = false);

// t with the occurrences of find replaced, walking by character from start
// (below 1 counts as 1; the bytes before it are copied as they are). count
// limits the number of replacements (std::nullopt: every occurrence).
// case_sensitive false folds A-Z: note it is the opposite switch of
// find_text's ignore_case. Unchanged when t or find is empty, count is 0 or
// start is past the end. Matches never overlap and replaced text is never
// searched again: replace_text("aaa", "a", "aa", 1, nullopt, true) == "aaaaaa".
// A lone final lead byte that the walk steps onto is left out:
// replace_text("ab\x81", "b", "", 1, nullopt, true) == "a", but when the walk
// ends before it, it stays: replace_text("ab\x81", "ab", "X", 1, nullopt, true)
// == "X\x81" (fewer bytes than find are left after the match).
Text replace_text(const Text& t, const Text& find, const Text& replacement, int start,
                  std::optional<int> count, bool case_sensitive);

// The pieces of t between occurrences of separator (case-sensitive).
// "" gives no pieces; an empty separator gives {t}; "a,,b" gives {"a", "", "b"};
// ",a" gives {"", "a"}; "a," gives {"a"}; "," gives {""}.
TextList split_text(const Text& t, const Text& separator = ",");

}  // namespace orvendel

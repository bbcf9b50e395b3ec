#pragma once
// Display cleanup of fragments cut out of the platform's pages, and track
// titles made into file names.

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "text/text_types.h"

namespace orvendel {

// The text shown in a list-view cell: remove_blank_lines, then trim_blanks,
// then every "<span class=\"c09\">" and "</span>" deleted, A-Z in either case.
// The tags go after the trimming, so a blank next to a tag at an edge stays:
// clean_fragment(" <span class=\"c09\">x</span> ") == "x", but
// clean_fragment("<SPAN class=\"c09\"> x") == " x". All blanks give "".
Text clean_fragment(const Text& t);

// t without \ / : * ? | < > and the double quote; nothing else changes, so
// blanks, dots and device names pass and "?*" gives "". The passes walk by
// character, so a two-byte character whose second byte is "\\" or "|"
// (81 5C, 81 7C) stays whole. "/" goes wherever it stands, also where the
// walk pairs it with the byte before: "\x80/.." -> "\x80.." (0x80 is the
// euro sign, one byte), "\xD0/x" -> "\xD0x" (D0 2F is no character).
Text sanitize_file_name(const Text& t);

// t without one CR LF at its start and one at its end, and with every run of
// line breaks and blank or white-space-only lines of CR LF text shrunk to one
// CR LF: each line feed, the white space after it and the last carriage
// return in that white space are deleted. "a\r\n \r\n\r\nb" -> "a\r\nb";
// "\r\n\r\nx" -> "\r\nx" (one leading pair only); bare line feeds, white space
// before the first break of a run and after its last one stay.
Text remove_blank_lines(const Text& t);

// t without its leading and trailing bytes 0x20. Tabs, line breaks and the
// full-width space (A1 A1) stay, unlike trim_both_ends. Walks by character,
// so the second byte of a final two-byte character is never cut.
Text trim_blanks(const Text& t);

// t after one replace_text pass for each {find, replacement} pair, in
// order, each on the result of the one before, so a later pair sees what an
// earlier one wrote: replace_pairs("a", {{"a", "b"}, {"b", "c"}}) == "c".
// count bounds the replacements of each pair (nullopt: every occurrence);
// start is where each pass begins (0 and below: 1); case_sensitive false, as
// when omitted, folds A-Z: replace_pairs("aAa", {{"a", "b"}}, 1) == "bAa".
// A pair with an empty find changes nothing; no pairs give t.
Text replace_pairs(const Text& t,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> pairs,
                   std::optional<int> count = std::nullopt, int start = 1,
                   bool case_sensitive = false);

}  // namespace orvendel

#pragma once
// Spaces and letter case, walking by character (text/character_walk.h).
//
// Spaces are the byte 0x20 and the full-width space A1 A1; tabs and line
// breaks are never spaces. Case folding touches only the ASCII letters A-Z.

#include "text/text_types.h"

namespace orvendel {

// t without its leading and trailing spaces (0x20 and A1 A1). A leading tab or
// trailing line break stays. A lone final lead byte is left out:
// trim_both_ends(" a\x81") == "a".
Text trim_both_ends(const Text& t);

// t without any 0x20 byte or A1 A1 character, wherever it stands. A lone
// final lead byte is left out: remove_all_spaces(" a\x81") == "a".
Text remove_all_spaces(const Text& t);

// t with A-Z made small; two-byte characters are never changed, so the "A"
// of "\x81\x41" stays.
Text to_lower(const Text& t);

}  // namespace orvendel

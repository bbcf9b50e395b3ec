#pragma once
// Letter case as the file systems that ignore it see it (exFAT, FAT, NTFS as
// Windows uses it, macOS's): Unicode's simple case folding, from a table
// generated at build time out of Unicode's CaseFolding.txt (statuses C and
// S), never the C library's locale, so the answer is the same on every
// machine and in every language setting. Folding is one code point to one:
// "ß" stays "ß" (its full folding "ss" is not simple), "ẞ" (U+1E9E) folds
// to "ß", "Σ" and "ς" both fold to "σ", "K" (U+212A, KELVIN SIGN) to "k".

#include <string>
#include <string_view>

#include "text/text_types.h"

namespace orvendel {

// code_point folded: 'A' -> 'a', U+00DC "Ü" -> U+00FC "ü", U+10400 -> U+10428;
// a code point without a folding (a digit, "中", "a") is itself.
char32_t fold_case(char32_t code_point);

// utf8 with each code point folded; invalid bytes read as U+FFFD
// (utf8_code_points): "Ünïcödé" -> "ünïcödé".
std::string fold_case_utf8(std::string_view utf8);

// The key under which name (the program's text, GBK) is one name with every
// name that differs from it only in case: its UTF-8 form folded. Two names
// are the same name where case does not count exactly when their keys are
// equal: name_case_key("Intro.mp3") == name_case_key("INTRO.MP3"),
// name_case_key("Ünïcödé") == name_case_key("üNÏCÖDÉ").
std::string name_case_key(const Text& name);

}  // namespace orvendel

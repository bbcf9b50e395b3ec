/*
 * Tests convert_encoding between GBK, code page 936, UTF-8 and UTF-16LE, the engine-form helpers
 * utf8_to_cesu8 and cesu8_to_utf8, and append_utf8. Each test is a table of rows run in a loop,
 * with SCOPED_TRACE naming the failing row and results compared after hex(). The rows cover how
 * invalid or unmappable input is replaced, the program's GBK text form and its round trips through
 * UTF-8 and UTF-16, forms that must not read back, long inputs whose output grows or shrinks, and
 * UTF-8 output at each length boundary.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_text.h"

namespace orvendel {
namespace {

using testing::hex;

constexpr Encoding kGbk = Encoding::kGbk;
constexpr Encoding kUtf8 = Encoding::kUtf8;
// Little-endian units, so every expected UTF-16 string in these tables puts each unit's low byte
// first.
constexpr Encoding kUtf16 = Encoding::kUtf16Le;

using namespace std::string_literals;  // "..."s keeps its NUL bytes

TEST(ConvertEncoding, ReplacementRules) {
  struct Row {
    const char* what;
    Encoding from, to;
    // std::string rather than const char*, so rows built with "..."s keep embedded NUL bytes and
    // their full length.
    std::string input, want;
  } rows[] = {
      {"GBK to UTF-8", kGbk, kUtf8, "a\xD6\xD0", "a\xE4\xB8\xAD"},
      {"the euro sign", kGbk, kUtf16, "\x80", "\xAC\x20"},
      {"an invalid lead byte costs one byte", kGbk, kUtf8, "\x81\x20x", "\xEF\xBF\xBD x"},
      {"a lone final lead byte", kGbk, kUtf8, "a\xD6", "a\xEF\xBF\xBD"},
      {"a NUL is a character", kGbk, kUtf16, "a\0b"s, "a\0\0\0b\0"s},
      {"no form in GBK: its GB18030 form", kUtf8, kGbk, "\xF0\x9F\x98\x80x", "\x94\x39\xFC\x36x"},
      {"a broken sequence: each byte", kUtf8, kGbk, "\xF0\x9F\x98x", "???x"},
      {"a UTF-8 encoded surrogate", kUtf8, kUtf8, "\xED\xA0\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut off at the end: one replacement", kUtf8, kUtf16, "a\xE4\xB8", "a\0\xFD\xFF"s},
      {"beyond U+FFFF to UTF-16", kUtf8, kUtf16, "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
      {"a surrogate pair to UTF-8", kUtf16, kUtf8, "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"a pair GBK lacks is one character", kUtf16, kGbk,
       "\x3D\xD8\x00\xDE"
       "a\0"s,
       "\x94\x39\xFC\x36"
       "a"},
      {"code page 936 alone: what it lacks", kUtf8, Encoding::kCp936, "\xF0\x9F\x98\x80x", "?x"},
      {"a lone surrogate", kUtf16, kUtf8,
       "\x3D\xD8"
       "a\0"s,
       "\xEF\xBF\xBD"
       "a"},
      {"an odd final byte", kUtf16, kGbk, "a\0b"s, "a?"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row converts only once, in the direction from → to that the row names.
    EXPECT_EQ(hex(convert_encoding(r.input, r.from, r.to)), hex(r.want));
  }
}

// The program's text keeps every character: what code page 936 has in its
// bytes, everything else in its GB18030 form (or, for the few private-use
// code points glibc's GB18030 lacks, a four-byte form GB18030 leaves
// unassigned), and each of those reads back as its character.
TEST(ConvertEncoding, EveryCharacterHasOneFormInTheProgramsText) {
  struct Row {
    const char* what;
    // The same pair is checked four ways below: UTF-8 to GBK and back, and UTF-16 to GBK and back.
    std::string utf8, text;
  } rows[] = {
      {"GBK's own characters as code page 936 writes them", "a\xE4\xB8\xAD", "a\xD6\xD0"},
      {"the euro sign is the one byte 0x80", "\xE2\x82\xAC", "\x80"},
      {"two bytes GBK leaves unassigned (U+1E3F)", "\xE1\xB8\xBF", "\xA8\xBC"},
      {"Hangul, three bytes in UTF-8 and four here", "\xED\x95\x9C", "\x83\x36\x84\x33"},
      {"beyond U+FFFF (U+1F3A7)", "\xF0\x9F\x8E\xA7", "\x94\x39\xC0\x35"},
      {"CJK extension B (U+20BB7)", "\xF0\xA0\xAE\xB7", "\x95\x34\xB2\x35"},
      {"a Latin letter with a mark GBK lacks (U+00D6)", "\xC3\x96", "\x81\x30\x89\x30"},
      {"a private-use code point GB18030 gives no form (U+E78D)", "\xEE\x9E\x8D",
       "\x89\x37\x86\x37"},
      {"the euro sign before a four-byte form", "\xE2\x82\xAC\xF0\x9F\x8E\xA7",
       "\x80\x94\x39\xC0\x35"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(hex(convert_encoding(r.utf8, kUtf8, kGbk)), hex(r.text));
    EXPECT_EQ(hex(convert_encoding(r.text, kGbk, kUtf8)), hex(r.utf8));
    // The UTF-16 units come from the UTF-8 side, so a row passes only if both routes to the
    // program's text give the same bytes.
    const std::string units = convert_encoding(r.utf8, kUtf8, kUtf16);
    EXPECT_EQ(hex(convert_encoding(units, kUtf16, kGbk)), hex(r.text));
    EXPECT_EQ(hex(convert_encoding(r.text, kGbk, kUtf16)), hex(units));
  }
}

// Forms that are not the program's: invalid as before.
TEST(ConvertEncoding, OnlyTheProgramsOwnFormsReadBack) {
  struct Row {
    const char* what;
    std::string text, utf8;
  } rows[] = {
      {"GB18030's euro sign, which is 0x80 here", "\xA2\xE3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an unassigned four-byte form that stands for no code point", "\x8F\x39\xFE\x39",
       "\xEF\xBF\xBD"
       "9"
       "\xEF\xBF\xBD"
       "9"},
      {"a four-byte form cut off", "a\x94\x39\xC0",
       "a\xEF\xBF\xBD"
       "9"
       "\xEF\xBF\xBD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Only reading is checked: these inputs come from outside and need not be forms the program
    // writes.
    EXPECT_EQ(hex(convert_encoding(r.text, kGbk, kUtf8)), hex(r.utf8));
  }
}

// Repeats each piece 100000 times so the output size ends far from any estimate based on the input
// size; the euro-sign row, for example, turns 100001 input bytes into 300001 output bytes.
TEST(ConvertEncoding, GrowsWherePagesDoNotFitTheirExpectedSize) {
  struct Row {
    Encoding from, to;
    std::string piece, converted_piece;
  } rows[] = {
      {kGbk, kUtf8, "\x80", "\xE2\x82\xAC"},      // three bytes for one
      {kUtf8, kUtf8, "\xFF", "\xEF\xBF\xBD"},     // every byte invalid
      {kGbk, kUtf8, "\xD6\xD0", "\xE4\xB8\xAD"},  // half as much again, as expected
      {kUtf16, kUtf8, "\x2D\x4E", "\xE4\xB8\xAD"},
      {kUtf8, kUtf16, "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
      {kUtf8, kGbk, "\xED\x95\x9C", "\x83\x36\x84\x33"},  // four bytes for three
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.piece));
    std::string input, want;
    for (int i = 0; i < 100000; ++i) {
      input += r.piece;
      want += r.converted_piece;
    }
    // A final 'z' (one two-byte unit when the input is UTF-16) shows that nothing at the end is
    // dropped or duplicated when the output grows.
    input += r.from == kUtf16 ? "z\0"s : "z";
    want += r.to == kUtf16 ? "z\0"s : "z";
    const std::string got = convert_encoding(input, r.from, r.to);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(EngineForm, SurrogatesOfThreeBytesEach) {
  struct Row {
    const char* what;
    std::string utf8, cesu8;
  } rows[] = {
      {"beyond U+FFFF", "a\xF0\x9F\x98\x80", "a\xED\xA0\xBD\xED\xB8\x80"},
      {"the last character", "\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
      {"below U+10000 nothing changes", "\xE4\xB8\xAD\xEF\xBF\xBD", "\xE4\xB8\xAD\xEF\xBF\xBD"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Both directions run on every row, so each one must be the exact inverse of the other for
    // valid input.
    EXPECT_EQ(hex(utf8_to_cesu8(r.utf8)), hex(r.cesu8));
    EXPECT_EQ(hex(cesu8_to_utf8(r.cesu8)), hex(r.utf8));
  }
}

TEST(EngineForm, WhatHasNoPairOrIsNoUtf8BecomesTheReplacementCharacter) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Row {
    const char* what;
    // The row chooses which of the two converters to run, so one table covers invalid input in
    // both directions.
    std::string (*convert)(std::string_view);
    std::string input, want;
  } rows[] = {
      {"a lone high surrogate", cesu8_to_utf8,
       "\xED\xA0\xBD"
       "a",
       kReplacement + "a"},
      {"a lone low surrogate", cesu8_to_utf8, "\xED\xB8\x80", kReplacement},
      {"low before high", cesu8_to_utf8, "\xED\xB8\x80\xED\xA0\xBD", kReplacement + kReplacement},
      {"a four-byte character as it is", cesu8_to_utf8, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a byte that is no UTF-8, back", cesu8_to_utf8, "\xED\xA0\xBD\xFF",
       kReplacement + kReplacement},
      {"a byte that is no UTF-8, there", utf8_to_cesu8, "\xFF\xF0\x9F\x98\x80",
       kReplacement + "\xED\xA0\xBD\xED\xB8\x80"},
      {"no surrogate either way", utf8_to_cesu8, "a\xFF", "a" + kReplacement},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(hex(r.convert(r.input)), hex(r.want));
  }
}

TEST(AppendUtf8, EveryLength) {
  struct Row {
    char32_t code_point;
    std::string want;
  } rows[] = {
      {0x00, "\0"s},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate, as the engine form writes it
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Row& r : rows) {
    // out starts as "x", so the checks also show that append_utf8 adds to the string and leaves
    // what was there.
    std::string out = "x";
    append_utf8(out, r.code_point);
    EXPECT_EQ(hex(out), hex("x" + r.want)) << static_cast<unsigned>(r.code_point);
  }
}

}  // namespace
}  // namespace orvendel

// Letter case folded as file systems that ignore it do: Unicode's simple
// case folding, the same in every locale.
#include "text/case_folding.h"

#include <gtest/gtest.h>

#include <clocale>

#include "support/test_text.h"
#include "text/code_points.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

using testing::hex;
using testing::utf8;

TEST(CaseFoldingTest, FoldsOneCodePointToOneByUnicodesSimpleFolding) {
  const struct {
    char32_t from;
    char32_t to;
  } rows[] = {
      {U'A', U'a'},
      {U'Z', U'z'},
      {U'a', U'a'},
      {U'@', U'@'},
      {U'[', U'['},
      {U'Ü', U'ü'},
      {U'É', U'é'},
      {U'ß', U'ß'},  // full folding only
      {0x1E9E, U'ß'},
      {U'Σ', U'σ'},
      {U'ς', U'σ'},
      {0x212A, U'k'},  // KELVIN SIGN
      {U'İ', U'İ'},
      {U'Ω', U'ω'},
      {U'Д', U'д'},
      {U'Ａ', U'ａ'},  // fullwidth
      {0x10400, 0x10428} /* DESERET */,
      {U'中', U'中'},
      {U'한', U'한'},
      {0x1F3A7, 0x1F3A7} /* 🎧 */,
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<unsigned>(r.from));
    EXPECT_EQ(fold_case(r.from), r.to);
  }
}

// Every code point, folded twice, stays as folded once: a key never
// changes by being made again.
TEST(CaseFoldingTest, AFoldedCodePointFoldsToItself) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const char32_t folded = fold_case(cp);
    if (fold_case(folded) != folded) FAIL() << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(CaseFoldingTest, NamesThatDifferOnlyInCaseShareTheirKey) {
  const struct {
    std::u8string_view a;
    std::u8string_view b;
    bool same;
  } rows[] = {
      {u8"Intro.mp3", u8"intro.mp3", true}, {u8"Intro.mp3", u8"INTRO.MP3", true},
      {u8"Ünïcödé", u8"üNÏCÖDÉ", true},     {u8"ΣΊΣΥΦΟΣ", u8"σίσυφος", true},
      {u8"第1集", u8"第1集", true},         {u8"Intro.mp3", u8"intro (2).mp3", false},
      {u8"Straße", u8"STRASSE", false},  // simple folding: ß is not ss
      {u8"ﬁle", u8"file", false},        // nor is the ligature two letters
  };
  for (const auto& r : rows) {
    const Text a = convert_encoding(utf8(r.a), Encoding::kUtf8, Encoding::kGbk);
    const Text b = convert_encoding(utf8(r.b), Encoding::kUtf8, Encoding::kGbk);
    SCOPED_TRACE(utf8(r.a) + " / " + utf8(r.b));
    EXPECT_EQ(name_case_key(a) == name_case_key(b), r.same);
  }
  EXPECT_EQ(fold_case_utf8(utf8(u8"Ünïcödé")), utf8(u8"ünïcödé"));
}

// The table is the program's own: the C library's locale changes nothing.
TEST(CaseFoldingTest, TheLocaleChangesNothing) {
  const std::string before = fold_case_utf8(utf8(u8"İIıÄ"));
  for (const char* locale : {"tr_TR.UTF-8", "C.UTF-8", "C"}) {
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_EQ(hex(fold_case_utf8(utf8(u8"İIıÄ"))), hex(before)) << locale;
  }
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(before, utf8(u8"İiıä"));
}

TEST(CodePointsTest, ReadsUtf8AndCountsUtf16Units) {
  EXPECT_EQ(utf8_code_points(utf8(u8"a🎧中")), (std::u32string{U'a', 0x1F3A7, U'中'}));
  EXPECT_EQ(utf8_code_points("a\xE4\xB8"), (std::u32string{U'a', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(utf8_code_points("\xED\xA0\x80"), (std::u32string(3, 0xFFFD)));  // a surrogate
  EXPECT_EQ(utf8_code_points("\xC0\xAF"), (std::u32string(2, 0xFFFD)));      // overlong "/"
  EXPECT_EQ(code_points_utf8(U"a🎧中"), utf8(u8"a🎧中"));
  EXPECT_EQ(utf16_units(U"a🎧中"), 4u);
  // Each length at its bounds, as code_points_utf8 writes it.
  for (const std::u32string& text :
       {std::u32string(U"\x7F\x80"), std::u32string(U"\x7FF\x800"),
        std::u32string(U"\xFFFF\x10000"), std::u32string(U"a\xE9中🎧"), std::u32string()})
    EXPECT_EQ(utf8_bytes(text), code_points_utf8(text).size());
}

}  // namespace
}  // namespace orvendel

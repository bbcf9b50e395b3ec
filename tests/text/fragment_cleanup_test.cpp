/*
 * Checks the GBK text cleanup functions by tables: removing blank lines, trimming blanks,
 * replacing find and replace pairs, cleaning a fragment of span markup, and removing the
 * characters a file name may not hold. Each table compares hex dumps, so any stray byte shows in a
 * failure. Several rows put ASCII-valued bytes in the second place of a two-byte character to show
 * that the functions step by character, not by byte.
 */
#include "text/fragment_cleanup.h"

#include <gtest/gtest.h>

#include "support/test_text.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::hex;

// Only CR LF lines holding nothing but spaces or tabs collapse; bare LF lines never do. Example
// "\r\nx\r\n\r\ny\r\n": the pairs at the very start and end go, and the run between x and y
// becomes one pair, giving "x\r\ny".
TEST(RemoveBlankLines, Table) {
  struct Row {
    const char* name;
    Text t, want;
  } rows[] = {
      {"three CR LF pairs become one", "a\r\n\r\n\r\nb", "a\r\nb"},
      {"a line of two spaces goes", "a\r\n  \r\nb", "a\r\nb"},
      {"a line of tabs and blanks goes", "一\r\n\t \r\n \r\n二"_gbk, "一\r\n二"_gbk},
      {"blanks before and after a run stay", "a \r\n\r\n b", "a \r\n b"},
      {"single line breaks stay", "a\r\nb\r\nc", "a\r\nb\r\nc"},
      {"bare line feeds stay", "a\n\n\nb", "a\n\n\nb"},
      {"bare line feeds with blank lines stay", "a\n  \n b", "a\n  \n b"},
      {"one leading pair goes", "\r\n\r\nx", "\r\nx"},
      {"one trailing pair goes", "x\r\n\r\n", "x\r\n"},
      {"edge pairs around a blank line", "\r\nx\r\n\r\ny\r\n", "x\r\ny"},
      {"a lone CR LF", "\r\n", ""},
      {"empty", "", ""},
      {"no line breaks", "中文 text"_gbk, "中文 text"_gbk},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(hex(remove_blank_lines(r.t)), hex(r.want));
  }
}

// Only ASCII spaces at the two ends go. Tabs, CR LF and the full-width space stay, as does a space
// that is the second byte of a pair.
TEST(TrimBlanks, Table) {
  struct Row {
    Text t, want;
  } rows[] = {
      {"  a b  ", "a b"},
      {"\ta\t", "\ta\t"},
      {"\xA1\xA1"
       "a\xA1\xA1",
       "\xA1\xA1"
       "a\xA1\xA1"},  // the full-width space stays
      {"a\r\n ", "a\r\n"},
      {"   ", ""},
      {"", ""},
      {"中 "_gbk, "中"_gbk},
      {"\x81\x20", "\x81\x20"},  // the second byte of a character is not a blank
      {"a \x81", "a \x81"},      // a lone final lead byte stays
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(hex(r.t));
    EXPECT_EQ(hex(trim_blanks(r.t)), hex(r.want));
  }
}

// After the pairs come a count per pair, a 1-based start and case sensitivity; by default every
// occurrence is replaced and case is ignored. Start 2 on "aaa" spares the first a, giving "abb",
// and a start below 1 acts as 1. Pairs run in order, each over the previous one's output.
TEST(ReplacePairs, Table) {
  struct Row {
    const char* name;
    Text got, want;
  } rows[] = {
      {"every occurrence, either case", replace_pairs("aAa", {{"a", "b"}}), "bbb"},
      {"case sensitive", replace_pairs("aAa", {{"a", "b"}}, std::nullopt, 0, true), "bAb"},
      {"count 1 per pair", replace_pairs("aabb", {{"a", "x"}, {"b", "y"}}, 1), "xayb"},
      {"count 1, either case", replace_pairs("aAa", {{"A", "b"}}, 1), "bAa"},
      {"start per pass", replace_pairs("aaa", {{"a", "b"}}, std::nullopt, 2), "abb"},
      {"start below 1", replace_pairs("aaa", {{"a", "b"}}, std::nullopt, -3), "bbb"},
      {"a later pair sees earlier output", replace_pairs("a", {{"a", "b"}, {"b", "c"}}), "c"},
      {"more than five pairs",
       replace_pairs(
           "1234567",
           {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}, {"7", "g"}}),
       "abcdefg"},
      {"an empty find changes nothing", replace_pairs("ab", {{"", "x"}}), "ab"},
      {"no pairs", replace_pairs("ab", {}), "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got, r.want);
  }
}

// Blanks are trimmed before the tags go, so " x " inside edge tags keeps its blanks. A closing
// span goes even after an opening span of another class, and that opening span stays.
TEST(CleanFragment, Table) {
  struct Row {
    const char* name;
    Text t, want;
  } rows[] = {
      {"tags go", "<span class=\"c09\">三国</span>演义"_gbk, "三国演义"_gbk},
      {"tags in capitals go", "<SPAN CLASS=\"C09\">三国</SPAN>"_gbk, "三国"_gbk},
      {"tags in mixed case go", "<Span Class=\"c09\">x</sPan>", "x"},
      {"other spans stay", "<span class=\"c10\">x</span>", "<span class=\"c10\">x"},
      {"blanks round the text go", "  三国  "_gbk, "三国"_gbk},
      {"blanks beside edge tags stay", "<span class=\"c09\"> x </span>", " x "},
      {"blank lines go", "\r\n  一\r\n\r\n二  \r\n"_gbk, "一\r\n二"_gbk},
      {"bare line feeds stay", " a\n\nb ", "a\n\nb"},
      {"only blanks", "    ", ""},
      {"full-width spaces stay", "\xA1\xA1x", "\xA1\xA1x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(hex(clean_fragment(r.t)), hex(r.want));
  }
}

// Only the nine characters go. A backslash or bar that is the second byte of a two-byte character
// stays, while a slash goes however the walk pairs it.
TEST(SanitizeFileName, Table) {
  struct Row {
    const char* name;
    Text t, want;
  } rows[] = {
      {"the nine characters go", "a\\b/c:d*e?f|g<h>i\"j", "abcdefghij"},
      {"all forbidden", "\\/:*?|<>\"", ""},
      {"blanks, dots and device names pass", " CON. .txt ", " CON. .txt "},
      {"Chinese title", "第1集:开始?"_gbk, "第1集开始"_gbk},
      // 81 5C and 81 7C: second bytes with the values of "\" and "|".
      {"two-byte character ending in a backslash",
       "\x81\x5C"
       "a\\",
       "\x81\x5C"
       "a"},
      {"two-byte character ending in a bar",
       "\x81\x7C"
       "|b",
       "\x81\x7C"
       "b"},
      {"empty", "", ""},
      // "/" goes also where the walk pairs it with the byte before.
      {"after the euro sign, a one-byte character", "\x80/sub", "\x80sub"},
      {"after the euro sign, then dots", "\x80/..", "\x80.."},
      {"twice after the euro sign", "\x80/\x80/..", "\x80\x80.."},
      {"in an invalid pair", "\xD0/x", "\xD0x"},
      {"after a character ending in a backslash",
       "\x81\x5C/"
       "a",
       "\x81\x5C"
       "a"},
      {"paired, then a backslash", "\x80/\\x", "\x80x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(hex(sanitize_file_name(r.t)), hex(r.want));
  }
}

// Each byte from 1 to 255 comes before a slash, once mid-text and once at the end, so no pairing
// that byte starts can keep a slash.
TEST(SanitizeFileName, NoSlashIsLeftAfterAnyByte) {
  for (int b = 1; b < 256; ++b) {
    const Text t = {static_cast<char>(b), '/', 'x', static_cast<char>(b), '/'};
    SCOPED_TRACE(hex(t));
    EXPECT_EQ(sanitize_file_name(t).find('/'), Text::npos);
  }
}

}  // namespace
}  // namespace orvendel

/*
 * Checks decode_html_references on GBK text: named references, decimal and hex numbers, and the
 * forms that are left as written. A decoded character is written in GBK, or, when GBK lacks it, in
 * the form the converter gives. Every byte outside a reference passes unchanged, invalid GBK
 * included.
 */
#include "text/html_references.h"

#include <gtest/gtest.h>

#include "support/test_text.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::hex;
using testing::utf8;

// A character as the program holds it, by the tree's one conversion: for
// a character GBK lacks, "?" today.
Text internal(std::u8string_view character) {
  // Expected bytes for such characters are built by the same conversion rather than written out,
  // so these rows follow whatever it gives.
  return convert_encoding(utf8(character), Encoding::kUtf8, Encoding::kGbk);
}

// Only a reference closed by ";" decodes, and only with a known name in its exact case or with
// digits alone. Decoding is one pass: in "&amp;lt;" the "&amp;" becomes "&", and the "&lt;" that
// forms is not read again.
TEST(DecodeHtmlReferences, Table) {
  struct Row {
    const char* name;
    Text t, want;
  } rows[] = {
      {"a title with an ampersand and quotes", "周瑜 &amp; &quot;小乔&quot;"_gbk,
       "周瑜 & \"小乔\""_gbk},
      {"the five of markup", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"names whose characters GBK has", "a&middot;b&hellip;&mdash;&ldquo;x&rdquo;",
       "a·b…—“x”"_gbk},
      {"the first and the last name, and the longest", "&AElig;&zwnj;&thetasym;",
       internal(u8"Æ\u200Cϑ")},
      {"letter case tells names apart", "&Alpha;&alpha;&AMP;&Amp;", "Αα&AMP;&Amp;"_gbk},
      {"decimal, leading zeros included", "&#34;&#20013;&#00065;", "\"中A"_gbk},
      {"hex in either case", "&#x4E2D;&#X4e2d;&#x41;", "中中A"_gbk},
      {"128 to 159 as windows-1252", "&#128;&#150;&#x93;&#x94;", "€–“”"_gbk},
      {"a control character stays itself", "a&#9;b&#x0A;c", "a\tb\nc"},
      {"0 is no character", "&#0;", internal(u8"\uFFFD")},
      {"a surrogate is no character", "&#xD800;&#57343;", internal(u8"\uFFFD\uFFFD")},
      {"beyond U+10FFFF is no character", "&#x110000;&#99999999999999999999;",
       internal(u8"\uFFFD\uFFFD")},
      // GBK lacks U+00A0 and U+1F3A7: their GB18030 forms.
      {"characters GBK lacks", "&nbsp;耳机&#x1F3A7;"_gbk,
       "\x81\x30\x84\x32\xB6\xFA\xBB\xFA\x94\x39\xC0\x35"},
      {"unknown names stay", "&foo; &nbspx; &a1;", "&foo; &nbspx; &a1;"},
      {"no semicolon, no reference", "&amp &#34 &#x41 AT&T &", "&amp &#34 &#x41 AT&T &"},
      {"a space before the semicolon", "&amp ;", "&amp ;"},
      {"numbers without digits, or with others", "&#; &#x; &#12a; &#xG;", "&#; &#x; &#12a; &#xG;"},
      {"one pass: decoded text is not read again", "&amp;lt; &&amp; &amp;#34;", "&lt; && &#34;"},
      {"a reference after an unknown one", "&x&amp;&#&#65;", "&x&&#A"},
      {"bytes around references stay, invalid GBK included",
       "第1集&amp;第2集"_gbk + std::string("\x81"), "第1集&第2集"_gbk + std::string("\x81")},
      {"a reference at the very end", "x&amp;", "x&"},
      {"a cut-off reference at the very end", "x&am", "x&am"},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(hex(decode_html_references(r.t)), hex(r.want));
  }
}

// Every byte value before, between and after references passes as it is:
// only the references change.
TEST(DecodeHtmlReferences, EveryOtherByteStays) {
  // With b the ampersand, "&&lt;&&#62;&" becomes "&<&>&": a lone ampersand before a reference does
  // not stop that reference from decoding.
  for (int b = 1; b < 256; ++b) {
    const Text c(1, static_cast<char>(b));
    SCOPED_TRACE(hex(c));
    EXPECT_EQ(hex(decode_html_references(c + "&lt;" + c + "&#62;" + c)),
              hex(c + "<" + c + ">" + c));
  }
}

}  // namespace
}  // namespace orvendel

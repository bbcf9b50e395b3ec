#pragma once
// HTML character references in text cut out of a page, decoded as a browser
// shows them: "周瑜 &amp; &quot;小乔&quot;" reads 周瑜 & "小乔".

#include "text/text_types.h"

namespace orvendel {

// t with every character reference replaced by its character, in the
// program's encoding (GBK). A reference runs from "&" to the first ";" after
// it, and is decoded only when that ";" ends it and what stands between is
//   - a name of HTML 4 (the 252 of text/html_reference_names.inc) or "apos",
//     letter case as written: "&amp;" -> "&", "&middot;" -> "·" (A1 A4),
//     "&apos;" -> "'", "&Alpha;" -> "Α", "&alpha;" -> "α";
//   - "#" and decimal digits: "&#34;" -> "\"", "&#00065;" -> "A";
//   - "#x" or "#X" and hex digits in either case: "&#x4E2D;" == "&#X4e2d;" -> "中".
// Anything else stays as it stands, byte for byte: "&foo;", "&AMP;" (not a
// name of HTML 4), "&amp" and "&#34" (no ";"), "&amp ;", "&#;", "&#x;",
// "&#12a;", "AT&T", a lone "&".
// One pass: decoded text is never read again, so "&amp;lt;" -> "&lt;" and
// "&&amp;" -> "&&".
// Numeric references to 0, to a surrogate (U+D800 to U+DFFF) or beyond
// U+10FFFF, however many digits, become U+FFFD: "&#0;", "&#xD800;",
// "&#99999999999999999999;". 128 to 159 read as the windows-1252 characters
// browsers show for them: "&#128;" -> "€" (the byte 0x80), "&#150;" -> "–";
// the five that windows-1252 leaves out (129, 141, 143, 144, 157) and every
// other code point, control characters included ("&#9;" -> tab), stay the
// code point they name.
// A character GBK lacks ("&nbsp;" U+00A0, "&#x1F3A7;" 🎧, U+FFFD) takes the
// form the conversion from UTF-8 gives it (convert_encoding; "?" in GBK).
// Bytes outside references are copied as they are, valid GBK or not, so text
// without "&" comes back unchanged. The result never holds NUL and is never
// longer than t: a reference has at least four bytes, a character at most four.
Text decode_html_references(const Text& t);

}  // namespace orvendel

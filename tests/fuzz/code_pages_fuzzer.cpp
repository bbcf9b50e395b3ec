// Code pages and URL encoding: valid UTF-8 and valid GBK make the round trip
// unchanged (every character, GBK's or not), text of GBK's characters
// converts exactly as code page 936 alone converts it, the table GBK
// literals are compiled from agrees with the converter, and a URL-encoded
// text decodes back to its bytes.
//
// Input: switches, then a text read both as UTF-8 and as GBK.
// Switch 0: keep unreserved characters; 1: URL-encode the UTF-8 form.

#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_input.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "web/code_pages.h"

namespace {

// Well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80   ? 1
                          : b < 0xC2 ? 0
                          : b < 0xE0 ? 2
                          : b < 0xF0 ? 3
                          : b < 0xF5 ? 4
                                     : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are not written
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text t = in.text();

  // t as UTF-8: what a compiled literal of it would be, if it can be one.
  std::string literal(t.size(), '\0');
  const internal::GbkEncoded encoded = internal::encode_gbk(t.data(), t.size(), literal.data());
  literal.resize(encoded.length);
  const bool valid_utf8 = is_valid_utf8(t);
  check(valid_utf8 == (encoded.error != internal::GbkLiteralError::kNotUtf8) ||
            encoded.error == internal::GbkLiteralError::kNoGbkForm,
        "the literal's encoder tells valid UTF-8 apart", t);
  if (valid_utf8) {
    check(from_wide(to_wide(t, kCodePageUtf8), kCodePageUtf8) == t,
          "valid UTF-8 through UTF-16 and back", t);
    const Text internal = utf8_to_gbk(t);
    check(gbk_to_utf8(internal) == t, "valid UTF-8 through the program's text and back", t);
    check(from_wide(to_wide(internal, kCodePageGbk), kCodePageUtf8) == t,
          "the program's text through UTF-16 reads as the UTF-8 it came from", t);
    const Text cp936 = convert_encoding(t, Encoding::kUtf8, Encoding::kCp936);
    if (convert_encoding(cp936, Encoding::kCp936, Encoding::kUtf8) == t)
      check(internal == cp936, "GBK's characters are written as code page 936 writes them", t);
  }
  {
    const Text cp936 = convert_encoding(t, Encoding::kCp936, Encoding::kUtf8);
    if (cp936.find("\xEF\xBF\xBD") == Text::npos)
      check(gbk_to_utf8(t) == cp936, "GBK's characters are read as code page 936 reads them", t);
  }
  if (encoded.error == internal::GbkLiteralError::kNone) {
    const Text gbk = utf8_to_gbk(t);
    check(gbk == literal, "the literal table agrees with the converter", t);
    check(gbk_to_utf8(gbk) == t, "valid UTF-8 through GBK and back", t);
  }

  // t as GBK: valid GBK reads as UTF-8 without a replacement character.
  const Text utf8 = gbk_to_utf8(t);
  if (utf8.find("\xEF\xBF\xBD") == Text::npos) {
    check(utf8_to_gbk(utf8) == t, "valid GBK through UTF-8 and back", t);
    check(from_wide(to_wide(t, kCodePageGbk), kCodePageGbk) == t,
          "valid GBK through UTF-16 and back", t);
  }
  const ByteBuffer wide = to_wide(t, kCodePageGbk);
  check(t.empty() == wide.empty() && wide.size() % 2 == 0, "to_wide gives whole units", t);
  if (!t.empty())
    check(wide.view().ends_with(std::string_view("\0\0", 2)), "to_wide ends in a 0 unit", t);

  const bool keep = in.on(0);
  const bool as_utf8 = in.on(1);
  const Text encoded_url = url_encode(t, keep, as_utf8);
  std::string decoded;
  for (std::size_t i = 0; i < encoded_url.size(); ++i) {
    const char c = encoded_url[i];
    const bool unreserved = c == '-' || c == '.' || (c >= '0' && c <= '9') ||
                            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == '%' && i + 2 < encoded_url.size() && hex_value(encoded_url[i + 1]) >= 0 &&
        hex_value(encoded_url[i + 2]) >= 0) {
      decoded +=
          static_cast<char>(hex_value(encoded_url[i + 1]) * 16 + hex_value(encoded_url[i + 2]));
      i += 2;
    } else {
      check(keep && unreserved, "url_encode writes escapes and unreserved bytes only", t);
      decoded += c;
    }
  }
  check(decoded == (as_utf8 ? utf8 : t), "url_encode decodes back to the bytes", t);
  return 0;
}

// Display cleanup of page fragments: the blanks and tags it promises to take
// away, and nothing else from text that has none of them; the blank lines
// as the regular expression that defines them takes them away. The character
// references decoded after it: text without "&" unchanged, nothing longer and
// no NUL, and text whose every "&" is written "&amp;" decoded back to itself.
//
// Input: switches (unused), then the fragment.

#include "tests/fuzz/fuzz_input.h"
#include "text/encoding.h"
#include "text/fragment_cleanup.h"
#include "text/html_references.h"
#include "text/regex_object.h"

namespace {

// Valid GBK: it reads as UTF-8 without a replacement character and back.
bool is_valid_gbk(const orvendel::Text& t) {
  using orvendel::Encoding;
  const std::string utf8 = orvendel::convert_encoding(t, Encoding::kGbk, Encoding::kUtf8);
  return utf8.find("\xEF\xBF\xBD") == std::string::npos &&
         orvendel::convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk) == t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text t = in.text();

  const Text trimmed = trim_blanks(t);
  check(t.find(trimmed) != Text::npos, "trim_blanks is a part of t", t);
  std::size_t last = 0;  // where the last character of trimmed begins
  for (std::size_t p = 0; p < trimmed.size(); p += character_width(trimmed[p])) last = p;
  check(trimmed.empty() || (trimmed.front() != ' ' && trimmed[last] != ' '),
        "trim_blanks leaves no blank at either end", t);
  check(trim_blanks(trimmed) == trimmed, "trim_blanks twice", t);

  const Text without_blank_lines = remove_blank_lines(t);
  // Valid text only: an invalid byte becomes U+FFFD, a character of its own
  // whose form is four bytes.
  if (is_valid_gbk(t))
    check(without_blank_lines.size() <= t.size(), "remove_blank_lines does not grow the text", t);
  {  // what it promises, by the regular expression alone
    Text r = t;
    if (r.starts_with("\r\n")) r.erase(0, 2);
    if (r.ends_with("\r\n")) r.erase(r.size() - 2);
    RegexObject blank_lines;
    blank_lines.create("\\n\\s*\\r", r);
    check(without_blank_lines == blank_lines.replace(""),
          "remove_blank_lines is the expression's replacement", t);
  }

  // Text with no line feed, no tag and no blank at its ends comes out as it
  // went in, when it is valid GBK (the cleanup reads text as characters).
  const Text cleaned = clean_fragment(t);
  if (t.find('\n') == Text::npos && t.find('<') == Text::npos && trimmed == t && is_valid_gbk(t))
    check(cleaned == t, "clean_fragment keeps plain text", t);

  const Text decoded = decode_html_references(t);
  if (t.find('&') == Text::npos) check(decoded == t, "text without \"&\" is unchanged", t);
  check(decoded.size() <= t.size(), "decoding does not grow the text", t);
  check(decoded.find('\0') == Text::npos, "decoding gives no NUL", t);
  Text escaped;
  for (char c : t) escaped += c == '&' ? Text("&amp;") : Text(1, c);
  check(decode_html_references(escaped) == t, "escaped text decodes to itself", t);
  return 0;
}

#include "text/fragment_cleanup.h"

#include <algorithm>

#include "text/character_walk.h"
#include "text/encoding.h"
#include "text/regex_object.h"
#include "text/text_search.h"

namespace orvendel {

Text clean_fragment(const Text& t) {
  Text r = remove_blank_lines(t);
  r = trim_blanks(r);
  return replace_pairs(r, {{"<span class=\"c09\">", ""}, {"</span>", ""}});
}

Text sanitize_file_name(const Text& t) {
  Text r = replace_pairs(t, {{"\\", ""}, {"/", ""}, {":", ""}, {"*", ""}, {"?", ""}});
  r = replace_pairs(r, {{"|", ""}, {"<", ""}, {">", ""}, {"\"", ""}});
  // The walk pairs a "/" with a byte before it that leads no GBK pair (0x80,
  // the euro sign, is a character of its own; D0 2F is no character), and such
  // a "/" would reach the file system as a separator. "/" is never part of a
  // GBK character, so every one that is left goes.
  std::erase(r, '/');
  return r;
}

Text remove_blank_lines(const Text& t) {
  Text r = t;
  if (r.starts_with("\r\n")) r.erase(0, 2);
  if (r.ends_with("\r\n")) r.erase(r.size() - 2);
  // Without a line feed nothing matches, and the text only makes the trip
  // through UTF-16 that the regular expression's replacement makes: taken
  // directly, it spares compiling and running the expression for every name
  // of a page. (ASCII makes the trip unchanged.)
  if (r.find('\n') == Text::npos) {
    if (std::all_of(r.begin(), r.end(), [](char c) { return !is_lead_byte(c); })) return r;
    return convert_encoding(convert_encoding(r, Encoding::kGbk, Encoding::kUtf16Le),
                            Encoding::kUtf16Le, Encoding::kGbk);
  }
  RegexObject blank_lines;
  blank_lines.create("\\n\\s*\\r", r);
  return blank_lines.replace("");
}

Text trim_blanks(const Text& t) {
  std::size_t begin = 0;
  while (begin < t.size() && t[begin] == ' ') ++begin;
  std::size_t end = begin;  // just past the last character that is not a blank
  for (std::size_t p = begin; p < t.size();) {
    const std::size_t width = character_width(t[p]);
    if (t[p] != ' ') end = std::min(p + width, t.size());
    p += width;
  }
  return t.substr(begin, end - begin);
}

Text replace_pairs(const Text& t,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> pairs,
                   std::optional<int> count, int start, bool case_sensitive) {
  const int from = start < 1 ? 1 : start;
  Text r = t;
  for (const auto& [find, replacement] : pairs)
    r = replace_text(r, Text(find), Text(replacement), from, count, case_sensitive);
  return r;
}

}  // namespace orvendel

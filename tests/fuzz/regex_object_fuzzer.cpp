// The regular-expression object on any pattern and subject: matches lie in
// the subject in order, their byte positions point at their text, and
// replacing every match by itself gives the subject back.
//
// Input: switches, then the pattern, the subject and a replacement.
// Switch 0: case-sensitive; 1: multiline; 2: global; 3: the quote switch.

#include <algorithm>

#include "tests/fuzz/fuzz_input.h"
#include "text/encoding.h"
#include "text/regex_object.h"
#include "text/text_primitives.h"

namespace {

// The subject as it comes back from the engine's UTF-16.
orvendel::Text through_utf16(const orvendel::Text& t) {
  using orvendel::Encoding;
  return orvendel::convert_encoding(
      orvendel::convert_encoding(t, Encoding::kGbk, Encoding::kUtf16Le), Encoding::kUtf16Le,
      Encoding::kGbk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text pattern = in.text();
  const Text subject = in.text();
  const Text replacement = in.text();
  const Text all = pattern + "|" + subject;

  RegexObject regex;
  const bool ran = regex.create(pattern, subject, in.on(0), in.on(1), in.on(2), in.on(3));
  const int count = regex.match_count();
  if (!ran) {
    check(count == 0 && regex.replace("$&").empty(), "a failed run has no matches", all);
    return 0;
  }
  check(in.on(2) || count <= 1, "without global at most one match", all);
  const bool exact = through_utf16(subject) == subject;  // valid GBK, every byte kept
  check(regex.replace("$&") == through_utf16(subject), "each match replaced by itself", all);
  regex.replace(replacement);

  int previous_index = -1;
  const int checked = std::min(count, 64);
  for (int i = 1; i <= checked; ++i) {
    int position = -2;
    const Text match = regex.match_text(i, &position);
    check(position >= 0 && position <= text_length(subject), "a match lies in the subject", all);
    if (exact)
      check(subject.compare(static_cast<std::size_t>(position), match.size(), match) == 0,
            "a match's position points at its text", all);
    const int index = regex.first_index(i);
    check(index >= previous_index, "matches come in order", all);
    previous_index = index;
    for (int g = 1; g <= std::min(regex.submatch_count(), 16); ++g) {
      int group_position = -2;
      const Text group = regex.submatch_text(i, g, &group_position);
      check(group_position >= -1 && group_position <= text_length(subject),
            "a capture lies in the subject", all);
      if (exact && group_position >= 0)
        check(subject.compare(static_cast<std::size_t>(group_position), group.size(), group) == 0,
              "a capture's position points at its text", all);
    }
  }
  int outside = 0;
  check(regex.match_text(count + 1, &outside).empty() && outside == -1,
        "no match past the last one", all);
  return 0;
}

// Cookie merging on any two cookie texts. For texts of ASCII (where no byte
// pairs with the next) without empty pairs the result is checked against a plain model: the new
// pairs, then old pairs of names not set anew, no "=deleted" pair, no spaces,
// each pair once, and merging it again into nothing changes nothing.
//
// Input: switches (unused), then the old and the new cookie text.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "text/text_primitives.h"
#include "web/cookie_merge.h"

namespace {

using orvendel::Text;

std::vector<Text> pairs_of(Text text) {
  std::erase(text, ' ');
  std::vector<Text> pairs;
  std::size_t begin = 0;
  for (std::size_t semi; (semi = text.find(';', begin)) != Text::npos; begin = semi + 1)
    pairs.push_back(text.substr(begin, semi - begin));
  if (begin < text.size()) pairs.push_back(text.substr(begin));
  return pairs;
}

Text name_of(const Text& pair) { return pair.substr(0, pair.find('=')); }

Text model_merge(const Text& old_cookies, const Text& new_cookies) {
  std::vector<Text> pairs = pairs_of(new_cookies);
  std::set<Text> names;
  for (const Text& p : pairs) names.insert(name_of(p));
  for (const Text& p : pairs_of(old_cookies))
    if (names.insert(name_of(p)).second) pairs.push_back(p);
  std::set<Text> seen;
  Text merged;
  for (const Text& p : pairs) {
    if (p.ends_with("=deleted") || !seen.insert(p).second) continue;
    merged += (merged.empty() ? "" : "; ") + p;
  }
  return merged;
}

// ASCII, and no empty pair (whose place in the joined text is ambiguous).
bool is_plain(const Text& t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  for (const Text& p : pairs_of(t))
    if (p.empty()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text old_cookies = in.text();
  const Text new_cookies = in.text();
  const Text merged = merge_cookies(old_cookies, new_cookies);
  if (!is_plain(old_cookies) || !is_plain(new_cookies)) return 0;
  const Text both = old_cookies + "|" + new_cookies;
  check(merged == model_merge(old_cookies, new_cookies), "merge_cookies as the model", both);
  check(merge_cookies("", merged) == merged, "a merged text merges into itself", both);
  return 0;
}

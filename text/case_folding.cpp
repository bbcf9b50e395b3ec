/*
 * Folds case one code point to one. ASCII is folded by arithmetic, and everything else by a binary
 * search of the generated table, whose order is checked at compile time. Strings are folded
 * through their code points. Names are first converted from GBK to UTF-8, so the key of a name is
 * its folded UTF-8 form.
 */
#include "text/case_folding.h"

#include <algorithm>
#include <iterator>

#include "text/case_folding_table.h"
#include "text/code_points.h"
#include "text/encoding.h"

namespace orvendel {
namespace {

using internal::CaseFoldingPair;
using internal::kCaseFolding;

static_assert(std::is_sorted(std::begin(kCaseFolding), std::end(kCaseFolding),
                             [](const CaseFoldingPair& a, const CaseFoldingPair& b) {
                               return a.from < b.from;
                             }),
              "the case folding table is looked up by halves: it must be sorted");

}  // namespace

char32_t fold_case(char32_t code_point) {
  if (code_point < 0x80) {  // ASCII, the common case, without the table
    // 'A' to 'Z' move up by 32: 'K' (0x4B) becomes 0x6B, 'k'.
    return code_point >= 'A' && code_point <= 'Z' ? code_point + ('a' - 'A') : code_point;
  }
  // lower_bound gives the first pair whose from is not below code_point. Only an exact match
  // folds, so a code point between two entries stays itself.
  const auto found =
      std::lower_bound(std::begin(kCaseFolding), std::end(kCaseFolding), code_point,
                       [](const CaseFoldingPair& pair, char32_t cp) { return pair.from < cp; });
  return found != std::end(kCaseFolding) && found->from == code_point ? found->to : code_point;
}

std::string fold_case_utf8(std::string_view utf8) {
  std::u32string code_points = utf8_code_points(utf8);
  for (char32_t& cp : code_points) cp = fold_case(cp);
  return code_points_utf8(code_points);
}

std::string name_case_key(const Text& name) {
  return fold_case_utf8(convert_encoding(name, Encoding::kGbk, Encoding::kUtf8));
}

}  // namespace orvendel

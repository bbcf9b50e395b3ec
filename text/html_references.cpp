#include "text/html_references.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "text/encoding.h"

namespace orvendel {
namespace {

struct NamedReference {
  std::string_view name;
  char32_t code_point;
};

constexpr NamedReference kNamedReferences[] = {
#include "text/html_reference_names.inc"
};

constexpr bool names_sorted() {
  for (std::size_t i = 1; i < std::size(kNamedReferences); ++i)
    if (!(kNamedReferences[i - 1].name < kNamedReferences[i].name)) return false;
  return true;
}
static_assert(names_sorted(), "the binary search needs the names sorted and distinct");

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kBeyondUnicode = 0x110000;

// What browsers show for the numeric references 128 to 159: windows-1252's
// character for that byte, or the code point itself where it has none.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Reference {
  char32_t code_point;
  std::size_t length;  // in bytes, from "&" to ";" both included
};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<char32_t> named_code_point(std::string_view name) {
  const NamedReference* end = std::end(kNamedReferences);
  const NamedReference* found =
      std::lower_bound(std::begin(kNamedReferences), end, name,
                       [](const NamedReference& r, std::string_view n) { return r.name < n; });
  if (found == end || found->name != name) return std::nullopt;
  return found->code_point;
}

// The code point a numeric reference shows: U+FFFD for what no character is.
char32_t shown_code_point(char32_t value) {
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value >= kBeyondUnicode)
    return kReplacement;
  if (value >= 0x80 && value <= 0x9F) return kWindows1252[value - 0x80];
  return value;
}

// The numeric reference at the start of rest ("&#..."), if it is one.
std::optional<Reference> numeric_reference(std::string_view rest) {
  std::size_t at = 2;  // past "&#"
  const bool hex = at < rest.size() && (rest[at] == 'x' || rest[at] == 'X');
  if (hex) ++at;
  const std::size_t digits_begin = at;
  char32_t value = 0;
  for (; at < rest.size(); ++at) {
    const int digit = hex ? hex_value(rest[at]) : is_digit(rest[at]) ? rest[at] - '0' : -1;
    if (digit < 0) break;
    // Past U+10FFFF every value means the same; stopping there keeps it from overflowing.
    value = std::min<char32_t>(value * (hex ? 16 : 10) + digit, kBeyondUnicode);
  }
  if (at == digits_begin || at == rest.size() || rest[at] != ';') return std::nullopt;
  return Reference{shown_code_point(value), at + 1};
}

// The named reference at the start of rest ("&..."), if it is one.
std::optional<Reference> named_reference(std::string_view rest) {
  std::size_t at = 1;  // past "&"
  while (at < rest.size() && (is_ascii_letter(rest[at]) || is_digit(rest[at]))) ++at;
  if (at == rest.size() || rest[at] != ';') return std::nullopt;
  const std::optional<char32_t> code_point = named_code_point(rest.substr(1, at - 1));
  if (!code_point) return std::nullopt;
  return Reference{*code_point, at + 1};
}

// The reference at the start of rest, which begins with "&", if it is one.
std::optional<Reference> reference_at(std::string_view rest) {
  if (rest.size() > 1 && rest[1] == '#') return numeric_reference(rest);
  return named_reference(rest);
}

void append_character(Text& out, char32_t code_point) {
  if (code_point < 0x80) {  // ASCII is the same in every encoding the program holds
    out += static_cast<char>(code_point);
    return;
  }
  std::string utf8;
  append_utf8(utf8, code_point);
  out += convert_encoding(utf8, Encoding::kUtf8, Encoding::kGbk);
}

}  // namespace

Text decode_html_references(const Text& t) {
  std::size_t amp = t.find('&');
  if (amp == Text::npos) return t;
  // "&" (0x26) is never a byte of a two- or four-byte character, and neither
  // is any ASCII byte after it up to the ";": the search may go by bytes.
  Text out;
  out.reserve(t.size());
  std::size_t copied = 0;  // the bytes before this are in out
  while (amp != Text::npos) {
    const std::optional<Reference> reference = reference_at(std::string_view(t).substr(amp));
    if (!reference) {
      amp = t.find('&', amp + 1);
      continue;
    }
    out.append(t, copied, amp - copied);
    append_character(out, reference->code_point);
    copied = amp + reference->length;
    amp = t.find('&', copied);
  }
  out.append(t, copied);
  return out;
}

}  // namespace orvendel

#include "catalogue/track_files.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "text/character_walk.h"
#include "text/code_points.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"

namespace orvendel {
namespace {

std::string utf8_of(const Text& t) { return convert_encoding(t, Encoding::kGbk, Encoding::kUtf8); }
Text text_of(std::u32string_view code_points) {
  return convert_encoding(code_points_utf8(code_points), Encoding::kUtf8, Encoding::kGbk);
}

// Every character is at least one byte on disk, and no character's on-disk
// form is shorter than three quarters of its GBK or GB18030 form, so a
// name of more bytes than this never fits.
constexpr std::size_t kMostBytesThatCanFit = 2 * kMaxNameBytes;

bool code_points_fit(std::u32string_view name) {
  return utf8_bytes(name) <= kMaxNameBytes && utf16_units(name) <= kMaxNameUtf16Units;
}

bool refused_in_names(char32_t cp) {
  return cp < 0x20 || cp == 0x7F ||
         std::u32string_view(U"\\/:*?|<>\"").find(cp) != std::u32string_view::npos;
}

bool is_dot_or_space(char32_t cp) { return cp == U'.' || cp == U' '; }

char32_t ascii_upper(char32_t cp) { return cp >= U'a' && cp <= U'z' ? cp - (U'a' - U'A') : cp; }

// Whether part is a device name of Windows, in any case.
bool is_device_name(std::u32string_view part) {
  if (part.size() != 3 && part.size() != 4) return false;
  std::u32string upper(part);
  for (char32_t& cp : upper) cp = ascii_upper(cp);
  static constexpr std::array<std::u32string_view, 4> kThree = {U"CON", U"PRN", U"AUX", U"NUL"};
  if (upper.size() == 3) return std::find(kThree.begin(), kThree.end(), upper) != kThree.end();
  return (upper.starts_with(U"COM") || upper.starts_with(U"LPT")) && upper[3] >= U'1' &&
         upper[3] <= U'9';
}

void make_device_name_safe(std::u32string& name) {
  const std::size_t dot = std::min(name.find(U'.'), name.size());
  if (is_device_name(std::u32string_view(name).substr(0, dot))) name.insert(dot, 1, U'_');
}

}  // namespace

namespace internal {

std::u32string name_code_points(const std::string& utf8, bool only_what_can_fit) {
  std::u32string out;
  bool leading = true;  // still among the dots and spaces a name never begins with
  // Each code point is a byte at least: after the leading dots and spaces,
  // no name holds more than this many of them, however long utf8 is.
  constexpr std::size_t kMost = kMaxNameBytes + 1;
  std::size_t kept = 0;
  for (std::string_view rest = utf8; !rest.empty() && (!only_what_can_fit || kept <= kMost);) {
    const char32_t cp = next_code_point(rest);
    if (refused_in_names(cp)) continue;
    out += cp;
    leading = leading && is_dot_or_space(cp);
    if (!leading) ++kept;
  }
  return out;
}

std::u32string trimmed_name(std::u32string name, bool at_end) {
  const auto first = std::find_if_not(name.begin(), name.end(), is_dot_or_space);
  name.erase(name.begin(), first);
  if (at_end) {
    while (!name.empty() && is_dot_or_space(name.back())) name.pop_back();
  }
  return name;
}

bool finished_name_fits(std::u32string_view name) {
  std::u32string finished(name);
  make_device_name_safe(finished);
  return code_points_fit(finished);
}

Text finished_name(std::u32string name) {
  make_device_name_safe(name);
  return text_of(name);
}

// The longest finished name of stem cut after a code point and suffix that
// fits; suffix alone (finished) when none does.
std::u32string fit_code_points(std::u32string_view stem, std::u32string_view suffix) {
  // Each code point is a byte at least: no more than this many can fit.
  std::size_t n = std::min<std::size_t>(stem.size(), kMaxNameBytes + 1);
  for (;; --n) {
    std::u32string name(stem.substr(0, n));
    name += suffix;
    make_device_name_safe(name);
    if (code_points_fit(name) || n == 0) return name;
  }
}

}  // namespace internal

using internal::fit_code_points;
using internal::name_code_points;
using internal::trimmed_name;

Text name_part(const Text& t) { return text_of(name_code_points(utf8_of(t), false)); }

Text without_device_name(const Text& name) {
  std::u32string code_points = utf8_code_points(utf8_of(name));
  const std::size_t before = code_points.size();
  make_device_name_safe(code_points);
  return code_points.size() == before ? name : text_of(code_points);
}

bool name_fits(const Text& name) {
  return name.size() <= kMostBytesThatCanFit && code_points_fit(utf8_code_points(utf8_of(name)));
}

Text fit_name(const Text& stem, const Text& suffix) {
  return text_of(
      fit_code_points(utf8_code_points(utf8_of(stem.substr(0, 4 * kMostBytesThatCanFit))),
                      utf8_code_points(utf8_of(suffix))));
}

Text without_leading_dots(const Text& name) {
  const std::size_t first = name.find_first_not_of('.');
  return first == Text::npos ? Text() : name.substr(first);
}

Text album_folder_name(const Text& album_title) {
  std::u32string name =
      fit_code_points(trimmed_name(name_code_points(utf8_of(album_title), true), true), U"");
  // A cut may end at a space or a dot, and what is left may then be a device name.
  name = trimmed_name(std::move(name), true);
  make_device_name_safe(name);
  return text_of(name);
}

namespace {

// The name fitting of before: the longest name of stem cut where the byte
// walk begins a character, measured in UTF-8 bytes only.
Text earlier_fit_name(const Text& stem) {
  const auto fits = [](const Text& name) {
    return name.size() <= kMostBytesThatCanFit &&
           convert_encoding(name, Encoding::kGbk, Encoding::kUtf8).size() <= kMaxNameBytes;
  };
  if (fits(stem)) return stem;
  std::vector<std::size_t> boundaries;
  for (std::size_t p = 0; p < stem.size() && p <= kMostBytesThatCanFit;
       p += character_width(stem[p]))
    boundaries.push_back(p);
  while (!boundaries.empty()) {
    const Text shorter = stem.substr(0, boundaries.back());
    boundaries.pop_back();
    if (fits(shorter)) return shorter;
  }
  return {};
}

}  // namespace

Text earlier_album_folder_name(const Text& album_title) {
  const Text strict = convert_encoding(utf8_of(album_title), Encoding::kUtf8, Encoding::kCp936);
  return earlier_fit_name(without_leading_dots(sanitize_file_name(strict)));
}

std::optional<Text> album_folder(const Text& working_directory, const Text& album_title) {
  if (working_directory.empty()) return std::nullopt;
  const Text name = album_folder_name(album_title);
  if (name.empty()) return working_directory;
  return join_name(working_directory, name);
}

}  // namespace orvendel

#include "catalogue/name_template.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "catalogue/track_files.h"
#include "text/case_folding.h"
#include "text/character_walk.h"
#include "text/code_points.h"
#include "text/encoding.h"
#include "text/gbk_literal.h"
#include "text/text_numbers.h"
#include "text/text_primitives.h"

namespace orvendel {
namespace {

constexpr char kDefaultPattern[] = "{title}";

// The place, zero-padded to at least three digits and to the digits of the
// album's count.
Text padded_place(int place, int count) {
  if (place <= 0) return {};
  const Text digits = number_to_text(place);
  const std::size_t width = std::max<std::size_t>(3, count > 0 ? number_to_text(count).size() : 0);
  return digits.size() >= width ? digits : Text(width - digits.size(), '0') + digits;
}

// What a name ends with: ".mp3", or " (number).mp3" from 2 on.
Text name_suffix(int number) {
  return number >= 2 ? concat_text(" (", number_to_text(number), ").mp3") : Text(".mp3");
}

}  // namespace

NameTemplate::NameTemplate() : pattern_(kDefaultPattern), pieces_{{.field = Field::kTitle}} {}

bool NameTemplate::is_default() const { return pattern_ == kDefaultPattern; }

Text NameTemplate::file_name(const TrackNaming& track, int number) const {
  using internal::name_code_points;
  using internal::trimmed_name;
  const auto code_points = [](const Text& t) {
    return utf8_code_points(convert_encoding(t, Encoding::kGbk, Encoding::kUtf8));
  };
  const std::u32string suffix = code_points(name_suffix(number));
  const auto name_of = [&](const Text& t) {
    return trimmed_name(
        name_code_points(convert_encoding(t, Encoding::kGbk, Encoding::kUtf8), true), false);
  };
  const std::u32string id = name_of(track.id);
  std::u32string title = name_of(track.title);
  if (title.empty()) title = id;
  // The name's stem with the title cut to its first title_length code points.
  const auto stem_with = [&](std::size_t title_length) {
    std::u32string stem;
    for (const Piece& piece : pieces_) {
      switch (piece.field) {
        case Field::kText:
          stem += code_points(piece.text);
          break;
        case Field::kPlace:
          stem += code_points(padded_place(track.place, track.album_track_count));
          break;
        case Field::kTitle:
          stem.append(title, 0, title_length);
          break;
        case Field::kId:
          stem += id;
          break;
      }
    }
    return trimmed_name(std::move(stem), false);
  };
  std::u32string stem = stem_with(title.size());
  if (!internal::finished_name_fits(stem + suffix)) {
    // The longest title, cut after a code point, with which the name fits;
    // each code point is a byte at least, so no more than kMaxNameBytes are tried.
    std::size_t length = std::min<std::size_t>(title.size(), kMaxNameBytes);
    while (length > 0 && !internal::finished_name_fits(stem_with(length) + suffix)) --length;
    // Without any title the rest is too long still: it is cut from its end.
    stem = stem_with(length);
    if (!internal::finished_name_fits(stem + suffix))
      return internal::finished_name(internal::fit_code_points(stem, suffix));
  }
  if (stem.empty()) {
    return internal::finished_name(
        internal::fit_code_points(id.empty() ? code_points("未命名"_gbk) : id, suffix));
  }
  return internal::finished_name(stem + suffix);
}

bool NameTemplate::is_file_name(const Text& name, const TrackNaming& track) const {
  const std::string key = name_case_key(name);
  if (key == name_case_key(file_name(track))) return true;
  // Any other name of the track ends in its number's own suffix, which is
  // never shortened: " (n).mp3".
  constexpr std::string_view kEnd = ").mp3";
  if (!std::string_view(name).ends_with(kEnd)) return false;
  const std::size_t open = name.rfind(" (");
  if (open == Text::npos) return false;
  const std::string_view digits(name.data() + open + 2, name.size() - open - 2 - kEnd.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && number >= 2 &&
         key == name_case_key(file_name(track, number));
}

NameTemplateReading read_name_template(const Text& pattern) {
  if (pattern.empty()) return {.error = "the name template is empty"};
  NameTemplate read;
  read.pattern_ = pattern;
  read.pieces_.clear();
  Text text;
  const auto end_text = [&] {
    if (!text.empty()) read.pieces_.push_back({.text = name_part(text)});
    text.clear();
  };
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] != '{') {
      const std::size_t width = std::min(character_width(pattern[p]), pattern.size() - p);
      text.append(pattern, p, width);
      p += width;
      continue;
    }
    // A field's name is ASCII up to its "}": a lead byte or a "{" first ends it unclosed.
    std::size_t close = p + 1;
    while (close < pattern.size() && pattern[close] != '}' && pattern[close] != '{' &&
           !is_lead_byte(pattern[close]))
      ++close;
    if (close == pattern.size() || pattern[close] != '}')
      return {.error = concat_text("\"{\" not closed: ", pattern.substr(p))};
    const Text name = pattern.substr(p + 1, close - p - 1);
    NameTemplate::Field field;
    if (name == "n") {
      field = NameTemplate::Field::kPlace;
    } else if (name == "title") {
      field = NameTemplate::Field::kTitle;
    } else if (name == "id") {
      field = NameTemplate::Field::kId;
    } else {
      return {.error =
                  concat_text("unknown field {", name, "}: the fields are {n}, {title} and {id}")};
    }
    end_text();
    read.pieces_.push_back({.field = field});
    p = close + 1;
  }
  end_text();
  return {.name_template = std::move(read)};
}

}  // namespace orvendel

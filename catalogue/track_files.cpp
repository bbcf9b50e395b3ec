#include "catalogue/track_files.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "text/character_walk.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"
#include "text/text_cutting.h"
#include "text/text_numbers.h"

namespace orvendel {
namespace {

std::size_t on_disk_size(const Text& name) {
  return convert_encoding(name, Encoding::kGbk, Encoding::kUtf8).size();
}

// Every character, of one or two bytes, is at least one byte on disk, so a
// name of more bytes than this never fits.
constexpr std::size_t kMostBytesThatCanFit = 2 * kMaxNameBytes;

// stem + suffix, with characters taken off the end of stem until it fits:
// the longest such name that fits. Only the characters of stem within its
// first kMostBytesThatCanFit bytes are ever tried, so the work is bounded
// however long stem is (a track document may hold a title of megabytes).
Text fit_name(const Text& stem, const Text& suffix) {
  if (stem.size() + suffix.size() <= kMostBytesThatCanFit &&
      on_disk_size(stem + suffix) <= kMaxNameBytes)
    return stem + suffix;
  std::vector<std::size_t> boundaries;  // where each character of stem begins
  for (std::size_t p = 0; p < stem.size() && p <= kMostBytesThatCanFit;
       p += character_width(stem[p]))
    boundaries.push_back(p);
  while (!boundaries.empty()) {
    const Text shorter = stem.substr(0, boundaries.back()) + suffix;
    boundaries.pop_back();
    if (on_disk_size(shorter) <= kMaxNameBytes) return shorter;
  }
  return suffix;
}

}  // namespace

Text album_folder_name(const Text& album_title) {
  const Text name = fit_name(sanitize_file_name(album_title), "");
  if (name.find_first_not_of('.') == Text::npos) return {};
  return name;
}

std::optional<Text> album_folder(const Text& working_directory, const Text& album_title) {
  if (working_directory.empty()) return std::nullopt;
  const Text name = album_folder_name(album_title);
  if (name.empty()) return working_directory;
  return join_name(working_directory, name);
}

Text track_file_name(const Text& title, int number) {
  const Text suffix = number >= 2 ? concat_text(" (", number_to_text(number), ").mp3") : ".mp3";
  return fit_name(sanitize_file_name(title), suffix);
}

bool is_track_file_name(const Text& name, const Text& title) {
  if (name == track_file_name(title)) return true;
  // Any other name of the title ends in its number's own suffix, which is
  // never shortened: " (n).mp3".
  constexpr std::string_view kEnd = ").mp3";
  if (!std::string_view(name).ends_with(kEnd)) return false;
  const std::size_t open = name.rfind(" (");
  if (open == Text::npos) return false;
  const std::string_view digits(name.data() + open + 2, name.size() - open - 2 - kEnd.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() && number >= 2 &&
         name == track_file_name(title, number);
}

}  // namespace orvendel

#include "catalogue/track_files.h"

#include <vector>

#include "text/character_walk.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"

namespace orvendel {
namespace {

std::size_t on_disk_size(const Text& name) {
  return convert_encoding(name, Encoding::kGbk, Encoding::kUtf8).size();
}

// Every character, of one or two bytes, is at least one byte on disk, so a
// name of more bytes than this never fits.
constexpr std::size_t kMostBytesThatCanFit = 2 * kMaxNameBytes;

}  // namespace

bool name_fits(const Text& name) {
  return name.size() <= kMostBytesThatCanFit && on_disk_size(name) <= kMaxNameBytes;
}

// Only the characters of stem within its first kMostBytesThatCanFit bytes
// are ever tried: a track document may hold a title of megabytes.
Text fit_name(const Text& stem, const Text& suffix) {
  if (name_fits(stem + suffix)) return stem + suffix;
  std::vector<std::size_t> boundaries;  // where each character of stem begins
  for (std::size_t p = 0; p < stem.size() && p <= kMostBytesThatCanFit;
       p += character_width(stem[p]))
    boundaries.push_back(p);
  while (!boundaries.empty()) {
    const Text shorter = stem.substr(0, boundaries.back()) + suffix;
    boundaries.pop_back();
    if (name_fits(shorter)) return shorter;
  }
  return suffix;
}

Text without_leading_dots(const Text& name) {
  const std::size_t first = name.find_first_not_of('.');
  return first == Text::npos ? Text() : name.substr(first);
}

Text album_folder_name(const Text& album_title) {
  return fit_name(without_leading_dots(sanitize_file_name(album_title)), "");
}

std::optional<Text> album_folder(const Text& working_directory, const Text& album_title) {
  if (working_directory.empty()) return std::nullopt;
  const Text name = album_folder_name(album_title);
  if (name.empty()) return working_directory;
  return join_name(working_directory, name);
}

}  // namespace orvendel

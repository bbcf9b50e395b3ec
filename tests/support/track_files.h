#pragma once
// What a run saved, as a test of the tracks' files compares it: files_under
// and paths_under without the index each album folder keeps of itself
// (kAlbumIndexName), which the tests of the index read on their own.

#include <filesystem>
#include <set>
#include <string>

#include "catalogue/album_index.h"
#include "support/test_files.h"

namespace orvendel::testing {

// Whether a path relative to a test's folder ("三国/.orvendel-album") is an
// album folder's index.
inline bool is_album_index(const std::string& relative) {
  return std::filesystem::path(relative).filename() == kAlbumIndexName;
}

inline std::set<std::string> track_files_under(const std::filesystem::path& root) {
  std::set<std::string> found = files_under(root);
  std::erase_if(found, is_album_index);
  return found;
}

inline std::set<std::string> track_paths_under(const std::filesystem::path& root) {
  std::set<std::string> found = paths_under(root);
  std::erase_if(found, is_album_index);
  return found;
}

}  // namespace orvendel::testing

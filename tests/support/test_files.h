#pragma once
// Reading back what a test left on disk.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace orvendel::testing {

// The whole content of a file; "" when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file under root, as paths relative to it (UTF-8).
inline std::set<std::string> files_under(const std::filesystem::path& root) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      found.insert(std::filesystem::relative(entry.path(), root).string());
  return found;
}

// Every file and folder under root, as paths relative to it (UTF-8).
inline std::set<std::string> paths_under(const std::filesystem::path& root) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    found.insert(std::filesystem::relative(entry.path(), root).string());
  return found;
}

}  // namespace orvendel::testing

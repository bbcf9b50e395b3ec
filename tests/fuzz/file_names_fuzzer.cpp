// Names from the platform made into folder and file names: whatever the
// title, the name as the file system is given it (UTF-8) is one path
// component (no "/", no NUL, not "." or "..") of at most 255 bytes, and a
// path is the folder it was meant for, "/" and that component.
//
// Input: switches, then a title, a working directory and a name. Switches
// 0-2: the track number (1 to 8).

#include <string>

#include "catalogue/track_files.h"
#include "tests/fuzz/fuzz_input.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"

namespace {

std::string on_disk(const orvendel::Text& gbk) {
  return orvendel::convert_encoding(gbk, orvendel::Encoding::kGbk, orvendel::Encoding::kUtf8);
}

bool is_one_component(const std::string& utf8) {
  return !utf8.empty() && utf8 != "." && utf8 != ".." &&
         utf8.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvendel;
  using namespace orvendel::fuzz;
  FuzzInput in(data, size);
  const Text title = in.text();
  const Text working_directory = in.text();
  const Text name = in.text();
  const int number = static_cast<int>(in.switches() & 7) + 1;

  check(sanitize_file_name(title).find('/') == Text::npos, "sanitize_file_name leaves no /", title);

  const Text folder_name = album_folder_name(title);
  const std::string folder_on_disk = on_disk(folder_name);
  check(folder_name.empty() || is_one_component(folder_on_disk),
        "album_folder_name is one component", title);
  check(folder_name.find_first_not_of('.') != Text::npos || folder_name.empty(),
        "album_folder_name is never dots only", title);
  check(folder_on_disk.size() <= kMaxNameBytes, "album_folder_name fits", title);

  const Text file_name = track_file_name(title, number);
  const std::string file_on_disk = on_disk(file_name);
  check(is_one_component(file_on_disk), "track_file_name is one component", title);
  check(file_on_disk.size() <= kMaxNameBytes, "track_file_name fits", title);
  check(file_name.ends_with(".mp3"), "track_file_name ends in .mp3", title);

  const std::optional<Text> folder = album_folder(working_directory, title);
  if (folder) {
    check(!working_directory.empty(), "album_folder needs a working directory", title);
    check(*folder == working_directory ||
              on_disk(*folder) == on_disk(working_directory) + "/" + folder_on_disk,
          "album_folder is the working directory or one component below it",
          working_directory + "|" + title);
  }

  const std::optional<Text> path = join_name(working_directory, name);
  if (path) {
    check(is_one_component(on_disk(name)), "join_name takes one component only", name);
    check(on_disk(*path) == on_disk(working_directory) + "/" + on_disk(name),
          "join_name puts the name just below the folder", working_directory + "|" + name);
  } else {
    check(!is_one_component(on_disk(name)) || on_disk(join_path(working_directory, name)) !=
                                                  on_disk(working_directory) + "/" + on_disk(name),
          "join_name refuses only what is not one component", working_directory + "|" + name);
  }
  return 0;
}

// Names from the platform made into folder and file names: whatever the
// title, id or name template, the name as the file system is given it
// (UTF-8) is one path component (no "/", no NUL, not "." or "..") of at
// most 255 bytes that does not begin with a dot (a file manager shows it),
// and a path is the folder it was meant for, "/" and that component. Every
// name is also one that exFAT, FAT, Windows and macOS take as it is: no
// control character, no leading space, no Windows device name, at most 255
// UTF-16 units, and a folder's name ends with no dot or space.
//
// Input: switches, then a title, a working directory, a name, a track id
// and a name template. Switches 0-2: the track number (1 to 8); 3-5 with
// the title's length: the track's place and the album's count.

#include <string>

#include "catalogue/name_template.h"
#include "catalogue/track_files.h"
#include "tests/fuzz/fuzz_input.h"
#include "text/encoding.h"
#include "text/file_system.h"
#include "text/fragment_cleanup.h"

namespace {

std::string on_disk(const orvendel::Text& gbk) {
  return orvendel::convert_encoding(gbk, orvendel::Encoding::kGbk, orvendel::Encoding::kUtf8);
}

// Whether every file system the names are made for takes utf8 as it is.
bool is_portable(const orvendel::Text& gbk, const std::string& utf8, bool folder) {
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  const std::size_t units =
      orvendel::convert_encoding(utf8, orvendel::Encoding::kUtf8, orvendel::Encoding::kUtf16Le)
          .size() /
      2;
  return !utf8.starts_with(' ') && units <= orvendel::kMaxNameUtf16Units &&
         orvendel::without_device_name(gbk) == gbk &&
         (!folder || (!utf8.ends_with(' ') && !utf8.ends_with('.')));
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
  const Text id = in.text();
  const Text pattern = in.text();
  const int number = static_cast<int>(in.switches() & 7) + 1;
  const int place = static_cast<int>((in.switches() >> 3 & 7) * 997 + title.size() % 1000);
  const TrackNaming track{
      .title = title, .id = id, .place = place, .album_track_count = place * 3 % 10000};

  check(sanitize_file_name(title).find('/') == Text::npos, "sanitize_file_name leaves no /", title);

  const Text folder_name = album_folder_name(title);
  const std::string folder_on_disk = on_disk(folder_name);
  check(folder_name.empty() || is_one_component(folder_on_disk),
        "album_folder_name is one component", title);
  check(!folder_name.starts_with('.'), "album_folder_name never begins with a dot", title);
  check(folder_on_disk.size() <= kMaxNameBytes, "album_folder_name fits", title);
  check(is_portable(folder_name, folder_on_disk, true), "album_folder_name is portable", title);

  const NameTemplateReading reading = read_name_template(pattern);
  check(reading.name_template.has_value() != !reading.error.empty(),
        "a pattern is read or says what is wrong", pattern);
  for (const NameTemplate& names :
       {NameTemplate(), reading.name_template.value_or(NameTemplate())}) {
    const Text file_name = names.file_name(track, number);
    const std::string file_on_disk = on_disk(file_name);
    const Text what = names.pattern() + "|" + title + "|" + id;
    check(is_one_component(file_on_disk), "a file name is one component", what);
    check(file_on_disk.size() <= kMaxNameBytes, "a file name fits", what);
    check(file_name.ends_with(".mp3"), "a file name ends in .mp3", what);
    check(!file_name.starts_with('.'), "a file name never begins with a dot", what);
    check(is_portable(file_name, file_on_disk, false), "a file name is portable", what);
    check(names.is_file_name(file_name, track), "a file name is one of the track's", what);
  }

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

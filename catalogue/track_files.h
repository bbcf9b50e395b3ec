#pragma once
// Folder and file names for downloaded tracks, made safe for the file system.

#include <optional>

#include "text/text_types.h"

namespace orvendel {

// The longest name one directory entry may have, in bytes of its on-disk
// (UTF-8) form.
inline constexpr int kMaxNameBytes = 255;

// The folder name for an album title: the title without the characters file
// names may not contain (so "../../x" -> "....x", "/tmp/x" -> "tmpx",
// "\x80/.." -> "\x80..": "/" goes also after the one-byte euro sign),
// shortened to fit. "" when nothing usable is left, a name of dots only
// included ("..", "...."): the album's tracks then go into the working
// directory itself.
Text album_folder_name(const Text& album_title);

// The folder the tracks of album_title are saved in: working_directory +
// "/" + album_folder_name(album_title), or working_directory itself when
// that name is "" (".." -> working_directory). nullopt when
// working_directory is "" or the name is not exactly one path component on
// disk (join_name), so that the tracks are saved nowhere else.
std::optional<Text> album_folder(const Text& working_directory, const Text& album_title);

// The file name for a track title: the sanitized title + ".mp3", shortened
// on a character boundary so that the name fits, ".mp3" kept. number 2 and
// up is put before the suffix: ("a", 2) -> "a (2).mp3". An empty title gives
// ".mp3".
Text track_file_name(const Text& title, int number = 1);

// Whether name is track_file_name(title, n) for some n of 1 or more: the
// names a track of that title may be saved under. ("a (2).mp3", "a") ->
// true, ("a (2).mp3", "a (2)") -> true (n = 1), ("a.mp3", "b") -> false,
// ("a (02).mp3", "a") -> false.
bool is_track_file_name(const Text& name, const Text& title);

}  // namespace orvendel

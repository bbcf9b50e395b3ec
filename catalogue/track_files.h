#pragma once
// Folder and file names for downloaded tracks, made safe for the file
// system and shown by a file manager: no name begins with a dot. The names
// of the files themselves come from a name template (name_template.h).

#include <optional>

#include "text/text_types.h"

namespace orvendel {

// The longest name one directory entry may have, in bytes of its on-disk
// (UTF-8) form.
inline constexpr int kMaxNameBytes = 255;

// The folder name for an album title: the title without the characters file
// names may not contain and without its leading dots (so "../../x" -> "x",
// "/tmp/x" -> "tmpx", ".hidden" -> "hidden", "\x80/.." -> "\x80..": "/" goes
// also after the one-byte euro sign), shortened to fit. "" when nothing
// usable is left, a name of dots only included ("..", "...."): the album's
// tracks then go into the working directory itself.
Text album_folder_name(const Text& album_title);

// The folder the tracks of album_title are saved in: working_directory +
// "/" + album_folder_name(album_title), or working_directory itself when
// that name is "" (".." -> working_directory). nullopt when
// working_directory is "" or the name is not exactly one path component on
// disk (join_name), so that the tracks are saved nowhere else.
std::optional<Text> album_folder(const Text& working_directory, const Text& album_title);

// name without the dots it begins with: "..a.b" -> "a.b", "..." -> "".
Text without_leading_dots(const Text& name);

// Whether name's on-disk (UTF-8) form is at most kMaxNameBytes bytes; a
// name of more than 2 * kMaxNameBytes bytes never is, and is not converted.
bool name_fits(const Text& name);

// stem + suffix when its on-disk form fits kMaxNameBytes; otherwise the
// longest name made of a shorter stem, cut on a character boundary, and
// suffix (suffix alone when no character of stem fits). Only the first
// 2 * kMaxNameBytes bytes of stem are ever looked at, so the work is
// bounded however long stem is: ("a", ".mp3") -> "a.mp3"; 300 "长" and
// ".mp3" -> 83 "长" and ".mp3" (253 bytes on disk).
Text fit_name(const Text& stem, const Text& suffix);

}  // namespace orvendel

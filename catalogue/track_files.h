#pragma once
// Folder and file names for downloaded tracks, made for every place an
// album folder may later be copied to: exFAT and FAT sticks, Windows shares,
// Macs. A name holds no character those refuse (\ / : * ? | < > ", control
// characters), never begins with a dot or a space (no hidden file), and a
// folder's name never ends with a dot or a space (Windows and FAT drop them,
// which makes two names one); Windows' device names get a "_"; every name
// fits in 255 bytes of UTF-8 and in 255 UTF-16 units. Names that differ
// only in case are one name (text/case_folding.h): the rule that keeps names
// apart is FileNamesLedger's. The names of the files themselves come from a
// name template (name_template.h).
//
// Every rule here works on whole code points of the name's UTF-8 form,
// never on the byte walk of text/character_walk.h, so that no character is
// ever split, a four-byte GB18030 form after the one-byte euro sign
// included.

#include <optional>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace orvendel {

// The longest name one directory entry may have: in bytes of its on-disk
// (UTF-8) form, and in UTF-16 units (exFAT's and FAT's long names).
inline constexpr int kMaxNameBytes = 255;
inline constexpr int kMaxNameUtf16Units = 255;

// The folder name for an album title: name_part(album_title) without the
// dots and spaces it begins or ends with, a device name made safe
// (without_device_name), shortened to fit at a code point. So "../../x" ->
// "x", "/tmp/x" -> "tmpx", ".hidden" -> "hidden", "a. ." -> "a", "CON" ->
// "CON_", "\x80/.." -> "\x80" (the euro sign). "" when nothing usable is
// left, a name of dots and spaces only included (".. ."): the album's
// tracks then go into the working directory itself.
Text album_folder_name(const Text& album_title);

// The folder name the program gave album_title before names were made for
// every file system, kept to find an album folder saved then: the title as
// the site's UTF-8 became strict CP936 then (a character CP936 lacks became
// "?"), without \ / : * ? | < > and " (so the "?" went too) and its leading
// dots, cut by the byte walk to 255 bytes of UTF-8. "🎧声音·合集" ->
// "声音·合集", "Ünïcödé" -> "ncdé", "CON" -> "CON", "a." -> "a.".
Text earlier_album_folder_name(const Text& album_title);

// The folder the tracks of album_title are saved in: working_directory +
// "/" + album_folder_name(album_title), or working_directory itself when
// that name is "" (".." -> working_directory). nullopt when
// working_directory is "" or the name is not exactly one path component on
// disk (join_name), so that the tracks are saved nowhere else.
std::optional<Text> album_folder(const Text& working_directory, const Text& album_title);

// t without the characters no name may hold on one of the file systems
// names are made for: \ / : * ? | < > ", and the control characters U+0001
// to U+001F and U+007F. Nothing else changes: "a\tb?.mp3" -> "ab.mp3",
// "\x80/x" -> "\x80x" (the euro sign stays whole).
Text name_part(const Text& t);

// name with "_" after its part before the first dot when that part is a
// name Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1
// to LPT9, in any case): "CON.mp3" -> "CON_.mp3", "nul" -> "nul_",
// "Com1.a.mp3" -> "Com1_.a.mp3"; "CON (2).mp3", "COM0.mp3" and
// "CONSOLE.mp3" stay.
Text without_device_name(const Text& name);

// name without the dots it begins with: "..a.b" -> "a.b", "..." -> "".
Text without_leading_dots(const Text& name);

// Whether name's on-disk (UTF-8) form is at most kMaxNameBytes bytes and
// kMaxNameUtf16Units UTF-16 units: 85 "长" fit (255 bytes, 85 units), 86 do
// not; 63 "🎧" fit (252 bytes, 126 units), 64 do not. (No code point takes
// more UTF-16 units than UTF-8 bytes, so a name within the bytes is within
// the units too; both are checked all the same, as both limits exist.) A
// name of more than 2 * kMaxNameBytes bytes never fits, and is not
// converted.
bool name_fits(const Text& name);

// without_device_name(stem + suffix) when it fits (name_fits); otherwise
// the longest such name made of stem cut after a code point, and suffix
// (suffix alone when no character of stem fits). Only the first code
// points of stem that could fit are ever looked at, so the work is bounded
// however long stem is: ("a", ".mp3") -> "a.mp3"; 300 "长" and ".mp3" ->
// 83 "长" and ".mp3" (253 bytes on disk).
Text fit_name(const Text& stem, const Text& suffix);

// --- Implementation details, shared with the name template. ---
namespace internal {

// The code points of utf8 that name_part keeps; with only_what_can_fit,
// only up to the first kMaxNameBytes + 2 after the dots and spaces they
// begin with (more never fit in a name), so that the work on a title of
// megabytes is one conversion.
std::u32string name_code_points(const std::string& utf8, bool only_what_can_fit);
// name without the dots and spaces it begins with and, when at_end, those
// it ends with.
std::u32string trimmed_name(std::u32string name, bool at_end);
// fit_name on code points: stem cut after a code point, suffix, device names made safe.
std::u32string fit_code_points(std::u32string_view stem, std::u32string_view suffix);
// Whether a name of these code points, device names made safe, fits.
bool finished_name_fits(std::u32string_view name);
// name with its device name made safe (without_device_name), in the program's text.
Text finished_name(std::u32string name);

}  // namespace internal
}  // namespace orvendel

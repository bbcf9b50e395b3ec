#pragma once
// Our tag in the plain case, without an ID3v2 library: rendered for audio
// that arrived with no tag of its own (most audio does), and read back from
// a file whose tag is ours and holds nothing unusual. Both are the same as
// what id3_tag.h does through TagLib, for a fraction of its work: a
// download run renders one tag a track and reads one a file of its album
// folder. Whatever these do not take on, TagLib does (the callers fall back
// on it), so that no reading or rendering changes.

#include <cstddef>
#include <optional>
#include <string_view>

#include "tags/id3_tag.h"

namespace orvendel {

// The padding after the frames of a tag rendered anew, in bytes: what
// TagLib gives a new tag, so that a file is the same whichever rendered it.
inline constexpr std::size_t kOwnTagPadding = 1024;

// fields rendered as render_track_tag(fields, "") renders them, byte for
// byte: an ID3v2.3 header with no flags, then the frames of the fields
// given in the order TIT2, TALB, TRCK, UFID, WOAS, the quality TXXX, the
// name template TXXX and the audio-length TXXX (its value
// "00000000000000000000"), then
// kOwnTagPadding NUL bytes. Texts are UTF-16 with a little-endian byte
// order mark ("\x01\xFF\xFE" "A\0b\0" for "Ab"; a character beyond U+FFFF
// is its surrogate pair), the TXXX description and value each with its
// mark and a two-byte NUL between them, nothing after the last text; the
// UFID is the owner, a NUL and the track id; the WOAS is url_frame_text of
// the address, with nothing after it. Every frame has 4-byte
// big-endian size and no flags.
// nullopt for fields it does not render so: a text that is not valid UTF-8
// or holds a NUL (TagLib has its own ways with those), an owner that is
// not ASCII. The caller then renders with TagLib.
std::optional<RenderedTag> render_own_tag(const TrackTag& fields);

// The tag at the start of head (the whole tag, with anything after it) read
// as read_saved_tag reads it, when it is plainly ours: an ID3v2.3.0 tag
// with no flags, whose frames, walked from the header by their 32-bit
// sizes up to the padding (a NUL byte where a frame would start) or to
// fewer than 11 bytes before the tag's end, each have an id of capital
// letters and digits, a size of at least 1 that stays inside the tag and
// no compression, encryption or grouping; whose first TIT2, TALB and TRCK
// (when there) are UTF-16 text as render_own_tag writes it, with at most
// a two-byte NUL after it; whose every TXXX has a description in Latin-1
// or in UTF-16 with a little-endian mark, and the first of each of our
// descriptions an UTF-16 value as our texts are; whose first UFID of
// owner is the owner, a NUL and the id (the first WOAS is read as TagLib
// reads it: its bytes up to a NUL, each a Latin-1 character); and that
// has the audio-length
// TXXX with kAudioBytesDigits decimal digits. owner must be ASCII and not
// empty.
// nullopt for everything else, which is not thereby found not to be ours:
// the caller then reads the tag with TagLib (read_saved_tag does). A
// head that is not a whole tag, another version, an unsynchronised tag, a
// frame running past the tag, a text in Latin-1 or with a second string,
// a lone surrogate, an audio length of letters: nullopt.
std::optional<SavedTag> read_own_tag(std::string_view head, std::string_view owner);

}  // namespace orvendel

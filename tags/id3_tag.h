#pragma once
// The ID3v2 tag the program puts at the start of every MPEG audio file it
// saves, and reading it back: the one place that knows an ID3v2 library.
// The plain cases (a tag of our fields alone, a tag of ours with nothing
// unusual) are rendered and read without it, by own_tag.h.
//
// The tag is ID3v2.3 with UTF-16 text (what car stereos and older players
// read) and holds, besides the frames of a tag the audio arrived with:
//   TIT2  the track's title
//   TALB  the album's title
//   TRCK  "n/N": the track's place in the album and the album's track count
//   UFID  owner: the site base, identifier: the track id
//   WOAS  the album's address on the site (url_frame_text: percent-encoded
//         ASCII, since a URL frame holds Latin-1 only)
//   TXXX  kQualityDescription: the quality the audio was saved at
//   TXXX  kNameTemplateDescription: the name template the run named its
//         files by ("{n} {title}")
//   TXXX  kAudioBytesDescription: the length in bytes of the audio after
//         the tag, kAudioBytesDigits decimal digits, so that it can be
//         written over in place once the body is whole
// By the UFID and the quality and audio-length TXXX a later run knows a
// file it saved whole; by the WOAS and the name template's TXXX the files
// alone still tell their album and how it names its files.
//
// Every text is UTF-8 here; the caller converts from and to GBK.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace orvendel {

class FileReader;

// The descriptions of the program's TXXX frames, as they stand in the tag.
inline constexpr std::string_view kQualityDescription = "ORVENDEL QUALITY";
inline constexpr std::string_view kAudioBytesDescription = "ORVENDEL AUDIO BYTES";
inline constexpr std::string_view kNameTemplateDescription = "ORVENDEL NAME TEMPLATE";
// The audio length's width: zero-padded to 20 digits, enough for any 64-bit count.
inline constexpr std::size_t kAudioBytesDigits = 20;
// A track id longer than this (in bytes) cannot be an UFID identifier and is not recorded.
inline constexpr std::size_t kLongestRecordedTrackId = 64;
// The largest tag at a file's start that is read back, in bytes: a tag of
// ours holds at most an incoming tag of kLargestIncomingTag (1 MiB) with its
// text made UTF-16, and our own frames.
inline constexpr std::size_t kLargestSavedTag = std::size_t{4} << 20;
// What read_saved_file reads of a file at once, in bytes: a tag of ours
// with a title of a few hundred characters.
inline constexpr std::size_t kSavedFileHead = 2048;

// What the program records of a track. A field left empty (or 0) writes no
// frame, and an incoming frame of that id is then kept.
struct TrackTag {
  std::string title;     // TIT2
  std::string album;     // TALB
  int track_number = 0;  // TRCK's n, from 1; below 1: no TRCK
  int track_count = 0;   // TRCK's N; 0 when unknown
  std::string owner;     // the UFID's owner, the site base: "http://www.orvendel.com"
  std::string track_id;  // the UFID's identifier: "1001003"; none when longer than 64 bytes
  std::string quality;   // the quality TXXX: "high" or "normal"
  // WOAS, the album's address: "http://www.orvendel.com/album/1001",
  // written as url_frame_text makes it, and read back as the frame holds it
  // (Latin-1 read into UTF-8: what we wrote reads back percent-encoded).
  std::string album_address = {};
  std::string name_template = {};  // the name template TXXX: "{n} {title}"

  friend bool operator==(const TrackTag&, const TrackTag&) = default;
};

// The text of a URL frame for address (UTF-8): every byte outside "!" to
// "~" (0x21 to 0x7E) written as "%" and two capital hex digits, so that it
// is plain ASCII, which Latin-1 holds as it is; "%" itself stays, so an
// address encoded already is not encoded twice:
//   "http://h.t/album/1001" -> "http://h.t/album/1001"
//   "http://h.t/专辑 1" -> "http://h.t/%E4%B8%93%E8%BE%91%201"
//   "http://h.t/a%20b" -> "http://h.t/a%20b";  "" -> ""
std::string url_frame_text(std::string_view address);

// TRCK's text: track_position(3, 12) == "3/12"; the count is left out when
// unknown (0) or below the number: track_position(3, 0) == "3",
// track_position(13, 12) == "13"; track_position(0, 12) == "" (no frame).
std::string track_position(int number, int count);

// The way back: read_track_position("3/12") == {3, 12}, "3" -> {3, 0};
// a part that is not 1 to 9 decimal digits reads 0: "x/12" -> {0, 12},
// "3/" -> {3, 0}, "" -> {0, 0}.
struct TrackPosition {
  int number = 0;
  int count = 0;
};
TrackPosition read_track_position(std::string_view text);

// A rendered tag, and where in it the audio length's digits stand.
struct RenderedTag {
  std::string bytes;               // one whole ID3v2.3 tag, header to padding
  std::size_t audio_bytes_at = 0;  // offset in bytes of the digits in bytes
  // The bytes to write at audio_bytes_at for an audio length:
  // 2 * kAudioBytesDigits bytes of UTF-16, "00000000000000012345" for 12345.
  std::string audio_bytes_field(std::uint64_t audio_bytes) const;
};

// The audio length that the audio-length TXXX's value records: exactly
// kAudioBytesDigits decimal digits ("00000000000000012345" -> 12345);
// nullopt for any other text, and for digits past the largest 64-bit count
// ("99999999999999999999"), which no tag of ours holds.
std::optional<std::uint64_t> read_audio_bytes_field(std::string_view digits);

// The tag for fields, with the frames of incoming (the bytes of the ID3v2
// tag the audio arrived with, v2.2, v2.3 or v2.4, or "" for none) merged in:
// the frames written here replace incoming frames of the same id (TIT2,
// TALB, TRCK, WOAS), the UFID of the same owner and the TXXX of the same
// description; every other incoming frame is kept, converted to v2.3 where
// the two versions differ: UTF-8 text becomes UTF-16, TDRC "2021-06-01"
// becomes TYER "2021" and TDAT "0106" (in Latin-1, as v2.3 frames made anew
// are when their text allows), v2.2's TP1 becomes TPE1. Frames the
// library cannot read (an encrypted UFID or TXXX, which might be a second
// one of ours), frames v2.3 does not have (TDRL, RVA2, ...),
// frames flagged to be dropped when the tag changes and every tag after the
// first in incoming are left out. The audio length
// reads 0 until written over. nullopt when the library fails to render a
// tag (the audio is then saved untagged).
std::optional<RenderedTag> render_track_tag(const TrackTag& fields, std::string_view incoming);

// A tag of ours read back.
struct SavedTag {
  TrackTag fields;  // owner and track_id "" when the tag has no UFID of the owner asked for
  std::uint64_t tag_bytes = 0;    // the tag's whole length at the file's start
  std::uint64_t audio_bytes = 0;  // the audio length it records

  friend bool operator==(const SavedTag&, const SavedTag&) = default;
};

// The tag of ours at the start of head, which holds at least the whole tag
// (more is not read). nullopt when head does not start with a whole ID3v2
// tag of at most kLargestSavedTag bytes, or when the tag is not ours: it
// holds no audio-length TXXX of kAudioBytesDescription whose value
// read_audio_bytes_field reads. owner picks the UFID whose identifier is
// the track id. A plain tag of ours is read by read_own_tag, any other
// through TagLib.
std::optional<SavedTag> read_saved_tag(std::string_view head, std::string_view owner);

// read_saved_tag through TagLib alone, as it reads what read_own_tag
// (own_tag.h) does not take on; both read a tag of ours alike.
std::optional<SavedTag> read_saved_tag_with_taglib(std::string_view head, std::string_view owner);

// A saved file's tag and size.
struct SavedFile {
  SavedTag tag;
  std::uint64_t file_bytes = 0;
  // The file is as long as its tag says: tag and all of the audio.
  bool whole() const { return file_bytes == tag.tag_bytes + tag.audio_bytes; }
};

// read_saved_tag of the file at path (GBK), reading its first
// kSavedFileHead bytes at once and then the rest of the tag only when it
// is longer, never the audio past that. nullopt
// when the file cannot be read, has no tag at its start or the tag is not
// ours.
std::optional<SavedFile> read_saved_file(const Text& path, std::string_view owner);
// The same for a file open already (one of a FolderListing).
std::optional<SavedFile> read_saved_file(const FileReader& file, std::string_view owner);

// The ID3v2 library's name and the version the program was built against
// (this version of the library reports no other): "TagLib 1.13.0".
std::string tag_library_version();

}  // namespace orvendel

#pragma once
// Whether the head of a body is MPEG audio (the audio a tag may be put in
// front of), read from its bytes alone: any ID3v2 tag it arrived with, then
// two MPEG audio frame headers, the second exactly where the first frame
// ends.

#include <cstddef>
#include <string_view>

namespace orvendel {

// The largest incoming ID3v2 tag (header, frames, padding and footer, in
// bytes) that is taken apart: a body that arrives with a larger one is saved
// as it came, untagged, so that no more than this is ever held to read it.
inline constexpr std::size_t kLargestIncomingTag = std::size_t{1} << 20;  // 1 MiB
// How far after the incoming tag (or the body's start) both frame headers
// must lie, in bytes: junk or padding before the first frame is allowed up
// to that point.
inline constexpr std::size_t kFrameSearchWindow = std::size_t{64} << 10;  // 64 KiB
// The most bytes of a body the detection can need for its answer.
inline constexpr std::size_t kMostHeadBytes = kLargestIncomingTag + kFrameSearchWindow;

enum class MpegVerdict {
  kNeedMore,            // the head is too short to tell; ask again with `needed` bytes
  kMpeg,                // MPEG audio, after `incoming_tag_bytes` of tag
  kNotMpeg,             // no two frame headers in a row within the window, or a broken tag
  kIncomingTagTooLarge  // an ID3v2 tag larger than kLargestIncomingTag comes first
};

struct MpegDetection {
  MpegVerdict verdict = MpegVerdict::kNeedMore;
  // kMpeg: the bytes of the ID3v2 tag(s) before the audio, 0 when none.
  std::size_t incoming_tag_bytes = 0;
  // kNeedMore: the head's length (in bytes) below which the answer stays
  // kNeedMore; always more than head.size() and at most kMostHeadBytes.
  std::size_t needed = 0;
};

// Reads head, the first bytes of a body (whole: all of it), as MPEG audio:
//
// 1. ID3v2 tags first ("ID3", major version 2, 3 or 4, revision not 0xFF,
//    four syncsafe size bytes below 0x80; a v2.4 tag with the footer flag
//    has 10 more bytes). Tags directly one after the other are all incoming
//    tag, so that the saved file starts with one tag only. "ID3" with a
//    header that breaks these rules is kNotMpeg: such a body is saved as it
//    came rather than guessed at. Tags together larger than
//    kLargestIncomingTag give kIncomingTagTooLarge as soon as their headers
//    say so (a tag claiming 200 MiB is known from its first 10 bytes).
// 2. Then, within kFrameSearchWindow bytes after the tag, the first place p
//    holding a valid MPEG frame header (11 sync bits; MPEG-1, 2 or 2.5;
//    layer I, II or III; bitrate index 1 to 14, free format refused; sample
//    rate index 0 to 2; emphasis not 2) whose frame length L, from version,
//    layer, bitrate, sample rate and padding, leads to a second valid header
//    at p + L of the same version, layer and sample rate: kMpeg.
//    Lengths: layer I (12 * bitrate / rate + padding) * 4; layer II and
//    MPEG-1 layer III 144 * bitrate / rate + padding; MPEG-2 and 2.5 layer
//    III 72 * bitrate / rate + padding. "FF FB 90 00" (MPEG-1 layer III,
//    128 kbit/s, 44100 Hz) is 417 bytes, 418 with padding ("FF FB 92 00").
// 3. No such pair of headers in the window: kNotMpeg.
//
// A head that ends before the answer is known gives kNeedMore, or kNotMpeg
// when whole (a body of 3 bytes, a body that ends inside its tag or right
// after one frame). The answer for a head of at least `needed` bytes never
// depends on bytes past tag + kFrameSearchWindow: more of the body never
// changes it once it is not kNeedMore.
MpegDetection detect_mpeg_audio(std::string_view head, bool whole);

// The length in bytes of the MPEG audio frame whose header is the first four
// bytes of header; 0 when they are no valid header (or fewer than four).
// mpeg_frame_length("\xFF\xFB\x90\x00") == 417.
std::size_t mpeg_frame_length(std::string_view header);

// The whole length in bytes of the ID3v2 tag whose 10-byte header starts
// bytes: 10 + size (+ 10 with a v2.4 footer); 0 when bytes does not start
// with a valid ID3v2 header (fewer than 10 bytes, no "ID3", a size byte of
// 0x80 or above, ...). id3v2_tag_length("ID3\x03\0\0\0\0\x02\x01") == 267.
std::size_t id3v2_tag_length(std::string_view bytes);

}  // namespace orvendel

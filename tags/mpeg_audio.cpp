/*
 * Recognises MPEG audio from the first bytes of a body, and measures ID3v2 tags and MPEG frames.
 * parse_frame_header turns a four-byte frame header into version, layer, sample-rate index and
 * frame length, using the two tables. mpeg_frame_length exposes that length, and id3v2_tag_length
 * reads a tag header's syncsafe size. detect_mpeg_audio skips the leading tags with
 * id3v2_tag_length, then looks for two frame headers in a row with parse_frame_header, asking for
 * more bytes whenever the head ends too soon.
 */
#include "tags/mpeg_audio.h"

#include <algorithm>
#include <cstdint>

namespace orvendel {
namespace {

constexpr std::size_t kTagHeaderBytes = 10;
constexpr std::size_t kFrameHeaderBytes = 4;

enum class Version { kMpeg1, kMpeg2, kMpeg25 };

struct FrameHeader {
  Version version;
  int layer;  // 1, 2 or 3
  int sample_rate_index;
  std::size_t length;
};

unsigned byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

// Kilobits per second by bitrate index 1 to 14: MPEG-1 layers I, II, III,
// then MPEG-2 and 2.5 layer I, and layers II and III.
constexpr int kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG-1
    {22050, 24000, 16000},  // MPEG-2
    {11025, 12000, 8000},   // MPEG-2.5
};

bool parse_frame_header(std::string_view bytes, std::size_t at, FrameHeader& out) {
  // The size test comes first so that the unsigned subtraction cannot wrap for a head shorter than
  // four bytes.
  if (bytes.size() < kFrameHeaderBytes || at > bytes.size() - kFrameHeaderBytes) return false;
  const unsigned b0 = byte_at(bytes, at), b1 = byte_at(bytes, at + 1), b2 = byte_at(bytes, at + 2),
                 b3 = byte_at(bytes, at + 3);
  if (b0 != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  const unsigned version_bits = (b1 >> 3) & 3, layer_bits = (b1 >> 1) & 3;
  const unsigned bitrate_index = b2 >> 4, rate_index = (b2 >> 2) & 3, padding = (b2 >> 1) & 1;
  if (version_bits == 1 || layer_bits == 0) return false;       // reserved
  if (bitrate_index == 0 || bitrate_index == 15) return false;  // free format, bad
  if (rate_index == 3 || (b3 & 3) == 2) return false;           // reserved rate, emphasis
  // Version bits 3, 2 and 0 give MPEG-1, 2 and 2.5, and layer bits 3, 2 and 1 give layers I, II
  // and III; the enum's order is the row order of kSampleRates.
  out.version = version_bits == 3   ? Version::kMpeg1
                : version_bits == 2 ? Version::kMpeg2
                                    : Version::kMpeg25;
  out.layer = 4 - static_cast<int>(layer_bits);
  out.sample_rate_index = static_cast<int>(rate_index);
  const bool mpeg1 = out.version == Version::kMpeg1;
  const int table = mpeg1 ? out.layer - 1 : (out.layer == 1 ? 3 : 4);
  // For "FF FB 90 00": MPEG-1 layer III picks row 2, bitrate index 9 gives 128 kbit/s and rate
  // index 0 gives 44100 Hz, so 144 * 128000 / 44100 truncates to 417.
  const std::int64_t bitrate = std::int64_t{kBitrates[table][bitrate_index - 1]} * 1000;
  const std::int64_t rate = kSampleRates[static_cast<int>(out.version)][rate_index];
  if (out.layer == 1) {
    out.length = static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
  } else {
    const std::int64_t factor = out.layer == 3 && !mpeg1 ? 72 : 144;
    out.length = static_cast<std::size_t>(factor * bitrate / rate + padding);
  }
  return true;
}

}  // namespace

std::size_t mpeg_frame_length(std::string_view header) {
  FrameHeader parsed;
  return parse_frame_header(header, 0, parsed) ? parsed.length : 0;
}

std::size_t id3v2_tag_length(std::string_view bytes) {
  if (bytes.size() < kTagHeaderBytes || bytes.substr(0, 3) != "ID3") return 0;
  const unsigned major = byte_at(bytes, 3), revision = byte_at(bytes, 4), flags = byte_at(bytes, 5);
  if (major < 2 || major > 4 || revision == 0xFF) return 0;
  std::size_t size = 0;
  // Each size byte adds 7 bits: bytes 00 00 02 01 give 2 << 7 | 1 = 257, so the whole tag is 267
  // bytes.
  for (std::size_t i = 6; i < kTagHeaderBytes; ++i) {
    if (byte_at(bytes, i) >= 0x80) return 0;
    size = size << 7 | byte_at(bytes, i);
  }
  const bool footer = major == 4 && (flags & 0x10) != 0;
  return kTagHeaderBytes + size + (footer ? kTagHeaderBytes : 0);
}

MpegDetection detect_mpeg_audio(std::string_view head, bool whole) {
  // A head that is all of the body cannot grow, so a shortfall there is a final kNotMpeg rather
  // than a request.
  const auto need = [&](std::size_t bytes) {
    if (whole) return MpegDetection{.verdict = MpegVerdict::kNotMpeg};
    return MpegDetection{.verdict = MpegVerdict::kNeedMore, .needed = bytes};
  };
  // The incoming tags, one after the other; each header is read before its
  // size is believed, and the sum is checked before anything past it is.
  std::size_t tag_end = 0;
  for (;;) {
    const std::string_view rest = head.substr(std::min(tag_end, head.size()));
    const std::size_t known = std::min<std::size_t>(rest.size(), 3);
    // Only as many bytes as the head holds are compared. A head that ends in "I" or "ID", or
    // exactly at a tag's end, therefore goes on to ask for a full header instead of ruling out
    // another tag.
    if (rest.substr(0, known) != std::string_view("ID3").substr(0, known)) break;
    if (rest.size() < kTagHeaderBytes) return need(tag_end + kTagHeaderBytes);
    const std::size_t length = id3v2_tag_length(rest);
    if (length == 0) return {.verdict = MpegVerdict::kNotMpeg};
    // Written as a subtraction so that the sum cannot overflow; tag_end never exceeds
    // kLargestIncomingTag here.
    if (length > kLargestIncomingTag - tag_end)
      return {.verdict = MpegVerdict::kIncomingTagTooLarge};
    tag_end += length;
    if (head.size() < tag_end) return need(tag_end);
  }
  // The first frame header with a matching second one; every place before
  // the first undecided one is rejected for good.
  const std::size_t window_end = tag_end + kFrameSearchWindow;
  for (std::size_t p = tag_end; p + kFrameHeaderBytes <= window_end; ++p) {
    // Every earlier p was rejected on bytes already held, so the request covers only this header.
    if (p + kFrameHeaderBytes > head.size()) return need(p + kFrameHeaderBytes);
    FrameHeader first;
    if (!parse_frame_header(head, p, first)) continue;
    const std::size_t second_at = p + first.length;
    // A second header past the window rules this p out instead of asking for more bytes, which
    // keeps the answer independent of bytes beyond the window.
    if (second_at + kFrameHeaderBytes > window_end) continue;
    if (second_at + kFrameHeaderBytes > head.size()) return need(second_at + kFrameHeaderBytes);
    FrameHeader second;
    if (parse_frame_header(head, second_at, second) && second.version == first.version &&
        second.layer == first.layer && second.sample_rate_index == first.sample_rate_index)
      return {.verdict = MpegVerdict::kMpeg, .incoming_tag_bytes = tag_end};
  }
  return {.verdict = MpegVerdict::kNotMpeg};
}

}  // namespace orvendel

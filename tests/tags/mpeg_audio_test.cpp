/*
 * Checks MPEG audio sniffing at three levels. mpeg_frame_length turns one 4-byte frame header into
 * a frame length, or 0 if the header is unusable. id3v2_tag_length turns a 10-byte ID3v2 header
 * into the whole tag's length, or 0. detect_mpeg_audio skips leading ID3v2 tags and then needs two
 * frame headers in sequence. The case table from cases() drives two tests: one checks each
 * verdict, tag byte count and needed count, and the other replays every prefix of each whole case
 * to show that answers on partial input never change once given.
 */
#include "tags/mpeg_audio.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_text.h"
#include "tests/tags/tag_bytes.h"

namespace orvendel {
namespace {

using namespace std::string_literals;
using testing::id3_tag;
using testing::syncsafe;

// A frame of length bytes that starts with header, the rest zeros.
std::string frame(std::string_view header, std::size_t length) {
  // Zeros fill the frame after the header; length must be at least header.size(), or the size_t
  // subtraction wraps.
  return std::string(header) + std::string(length - header.size(), '\0');
}

// Headers with their frame lengths, worked out by hand from the tables.
const std::string kL3 = "\xFF\xFB\x90\x00"s;        // MPEG-1 III 128 kbit/s 44100 Hz: 417
const std::string kL3Padded = "\xFF\xFB\x92\x00"s;  // the same, padded: 418
const std::string kL3At48k = "\xFF\xFB\x94\x00"s;   // MPEG-1 III 128 kbit/s 48000 Hz: 384
// MPEG-2 and 2.5 layer III use 72 in place of 144: 72 × 80000 / 22050 = 261.2, kept as 261, and 72
// × 8000 / 8000 = 72.
const std::string kMpeg2L3 = "\xFF\xF3\x90\x00"s;   // MPEG-2 III 80 kbit/s 22050 Hz: 261
const std::string kMpeg25L3 = "\xFF\xE3\x18\x00"s;  // MPEG-2.5 III 8 kbit/s 8000 Hz: 72
const std::string kL1 = "\xFF\xFF\x90\x00"s;        // MPEG-1 I 288 kbit/s 44100 Hz: 312
// Layer II uses 144 as layer III does: 144 × 160000 / 44100 = 522.4, kept as 522.
const std::string kL2 = "\xFF\xFD\x90\x00"s;        // MPEG-1 II 160 kbit/s 44100 Hz: 522

// Two frames in a row.
std::string two(const std::string& header, std::size_t length) {
  // The second header stands exactly length bytes in, where the first frame ends, and the head
  // stops right after it with no second body.
  return frame(header, length) + header;
}

TEST(MpegAudio, FrameLengthsFollowVersionLayerBitrateRateAndPadding) {
  struct Row {
    std::string header;
    std::size_t length;
  } rows[] = {
      {kL3, 417},
      {kL3Padded, 418},
      {kL3At48k, 384},
      {kMpeg2L3, 261},
      {kMpeg25L3, 72},
      {kL1, 312},
      {"\xFF\xFF\x92\x00"s, 316},  // layer I pads by a slot of 4 bytes
      {kL2, 522},
      {"\xFF\xFB\x50\xC4"s, 208},  // the sample platform's 64 kbit/s
      {"\xFF\xFB\x12\xC4"s, 105},  // and its padded 32 kbit/s
      {"\xFF\xEB\x90\x00"s, 0},    // reserved version
      {"\xFF\xF9\x90\x00"s, 0},    // reserved layer
      {"\xFF\xFB\x00\x00"s, 0},    // free format
      {"\xFF\xFB\xF0\x00"s, 0},    // bitrate index 15
      {"\xFF\xFB\x9C\x00"s, 0},    // reserved sample rate
      {"\xFF\xFB\x90\x02"s, 0},    // reserved emphasis
      {"\xFF\x1B\x90\x00"s, 0},    // 8 sync bits only
      {"\xFF\xFB\x90"s, 0},        // three bytes
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::hex(row.header));
    // Every unusable header, and a head shorter than four bytes, must yield 0 rather than a
    // length.
    EXPECT_EQ(mpeg_frame_length(row.header), row.length);
  }
}

TEST(MpegAudio, Id3v2TagLengthComesFromItsHeader) {
  struct Row {
    const char* name;
    std::string bytes;
    std::size_t length;
  } rows[] = {
      {"v2.3", "ID3\x03\0\0\0\0\x02\x01"s, 10 + 257},
      {"v2.2", "ID3\x02\0\0\0\0\0\x05"s, 15},
      {"v2.4 with a footer", "ID3\x04\0\x10\0\0\0\x05"s, 25},
      {"v2.3 with the footer bit, which it does not know", "ID3\x03\0\x10\0\0\0\x05"s, 15},
      {"the largest size", "ID3\x04\0\0\x7F\x7F\x7F\x7F"s, 10 + (1u << 28) - 1},
      {"a size byte of 0x80", "ID3\x03\0\0\0\0\x80\0"s, 0},
      {"v2.5", "ID3\x05\0\0\0\0\0\0"s, 0},
      {"v2.1", "ID3\x01\0\0\0\0\0\0"s, 0},
      {"revision 0xFF", "ID3\x03\xFF\0\0\0\0\0"s, 0},
      {"nine bytes", "ID3\x03\0\0\0\0\0"s, 0},
      {"no ID3", std::string("ID4\x03\0\0\0\0\0\0", 10), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A length is the 10 header bytes plus a syncsafe size of 7 bits a byte: 0x02 0x01 is 2 × 128
    // + 1 = 257, so 267. The v2.4 footer flag adds 10, but v2.3 ignores that bit. A size byte with
    // its top bit set, an unknown major version, revision 0xFF or fewer than ten bytes gives 0.
    EXPECT_EQ(id3v2_tag_length(row.bytes), row.length);
  }
}

// Head is the bytes seen so far, and whole says no more will come. incoming_tag_bytes is expected
// only with kMpeg and needed only with kNeedMore; both stay 0 otherwise.
struct Case {
  const char* name;
  std::string head;
  bool whole;
  MpegVerdict verdict;
  std::size_t incoming_tag_bytes = 0;  // kMpeg
  std::size_t needed = 0;              // kNeedMore
};

std::vector<Case> cases() {
  // One frame of a 10-byte header and a 4-byte body, plus 6 more bytes, makes the 20-byte body, 30
  // bytes in all. The v2.4 tag below adds a 10-byte footer, giving 40.
  const std::string v23 = id3_tag(3, testing::id3_frame(3, "TIT2", "\0old"s), 6);  // 10 + 20
  const std::string v24_footer = id3_tag(4, testing::id3_frame(4, "TIT2", "\x03old"), 6, true);
  std::string v23_footer_bit = v23;
  // Byte 5 is the flags byte. The footer bit on a v2.3 tag must not add 10 bytes, so the 10 'f'
  // bytes the case puts after it are junk to skip before the frames.
  v23_footer_bit[5] = '\x10';
  // The claimed size is judged from the header alone: 200 MiB is refused at once, without waiting
  // for the body.
  const std::string huge = "ID3\x04\0\0"s + syncsafe(200u << 20);
  // With its 10-byte header this tag is exactly 1 << 20 bytes, the largest accepted; over is one
  // body byte larger and is refused.
  const std::string mib = "ID3\x03\0\0"s + syncsafe((1u << 20) - 10);  // 1 MiB whole
  const std::string over = "ID3\x03\0\0"s + syncsafe((1u << 20) - 9);
  // kFrameSearchWindow − 421 junk bytes, a 417-byte frame and a 4-byte header end the second
  // header exactly at the window's end; one more leading byte pushes it out.
  const std::string window_junk(kFrameSearchWindow - 417 - 4,
                                'j');  // frames end at the window's end
  using V = MpegVerdict;
  return {
      {"MPEG-1 layer III", two(kL3, 417), true, V::kMpeg},
      {"padded", two(kL3Padded, 418), true, V::kMpeg},
      {"padded, then unpadded", frame(kL3Padded, 418) + two(kL3, 417), true, V::kMpeg},
      {"MPEG-2 layer III", two(kMpeg2L3, 261), true, V::kMpeg},
      {"MPEG-2.5 layer III", two(kMpeg25L3, 72), true, V::kMpeg},
      {"layer I", two(kL1, 312), true, V::kMpeg},
      {"layer II", two(kL2, 522), true, V::kMpeg},
      {"not whole: known all the same", two(kL3, 417), false, V::kMpeg},
      {"junk before the first frame", std::string(100, 'x') + two(kL3, 417), true, V::kMpeg},
      {"a fake sync, then frames", "\xFF\xFB" + two(kL3, 417), true, V::kMpeg},
      {"padding bit set but no padding", frame(kL3Padded, 417) + kL3 + std::string(500, '\0'), true,
       V::kNotMpeg},
      {"no padding bit but padding", frame(kL3, 418) + kL3 + std::string(500, '\0'), true,
       V::kNotMpeg},
      {"second header of another layer", frame(kL3, 417) + kL2, true, V::kNotMpeg},
      {"second header of another rate", frame(kL3, 417) + kL3At48k, true, V::kNotMpeg},
      {"second header of another version", frame(kL3, 417) + kMpeg2L3, true, V::kNotMpeg},
      {"free format", two("\xFF\xFB\x00\x00"s, 417), true, V::kNotMpeg},
      {"bitrate index 15", two("\xFF\xFB\xF0\x00"s, 417), true, V::kNotMpeg},
      {"reserved version", two("\xFF\xEB\x90\x00"s, 417), true, V::kNotMpeg},
      {"one frame only", frame(kL3, 417), true, V::kNotMpeg},
      {"junk", "RIFF\x24\x08\0\0WAVEfmt "s + std::string(3000, 'x'), true, V::kNotMpeg},
      {"empty", "", true, V::kNotMpeg},
      {"a v2.3 tag", v23 + two(kL3, 417), true, V::kMpeg, 30},
      {"a v2.4 tag with a footer", v24_footer + two(kL3, 417), true, V::kMpeg, 40},
      {"a v2.3 tag's footer bit means nothing",
       v23_footer_bit + std::string(10, 'f') + two(kL3, 417), true, V::kMpeg, 30},
      {"two tags in a row", v23 + v24_footer + two(kL3, 417), true, V::kMpeg, 70},
      {"a tag, then no audio", v23 + std::string(2000, 'x'), true, V::kNotMpeg},
      {"a tag that ends the body", v23, true, V::kNotMpeg},
      {"ID3 with a broken header", "ID3\x03\0\0\0\0\x80\0"s + two(kL3, 417), true, V::kNotMpeg},
      {"a tag claiming 200 MiB", huge, false, V::kIncomingTagTooLarge},
      {"a tag of exactly 1 MiB", mib, false, V::kNeedMore, 0, 1u << 20},
      {"a tag of 1 MiB and a byte", over, false, V::kIncomingTagTooLarge},
      {"a tag of 1 MiB, then a second tag",
       mib + std::string((1u << 20) - 10, '\0') + v23 + two(kL3, 417), false,
       V::kIncomingTagTooLarge},
      {"frames ending at the window's end", window_junk + two(kL3, 417), true, V::kMpeg},
      {"frames a byte past it", "j" + window_junk + two(kL3, 417), true, V::kNotMpeg},
      {"nothing yet", "", false, V::kNeedMore, 0, 10},
      {"half a tag header", "ID3\x03\0"s, false, V::kNeedMore, 0, 10},
      {"half a tag", v23.substr(0, 20), false, V::kNeedMore, 0, 30},
      {"a tag, then half its first frame header", v23 + "\xFF\xFB", false, V::kNeedMore, 0, 34},
      {"half a frame header", "\xFF\xFB", false, V::kNeedMore, 0, 4},
      {"half a frame header, whole", "\xFF\xFB", true, V::kNotMpeg},
      {"a frame, then half the second header", frame(kL3, 417) + "\xFF\xFB", false, V::kNeedMore, 0,
       421},
      {"ID3 cut short, whole", "ID", true, V::kNotMpeg},
  };
}

TEST(MpegAudio, DetectionReadsTagsThenTwoFrameHeaders) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const MpegDetection d = detect_mpeg_audio(c.head, c.whole);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.incoming_tag_bytes, c.incoming_tag_bytes);
    // needed is the total head length to ask for next, not the bytes still missing: 30 for half of
    // the 30-byte tag, 34 for that tag plus a frame header, 421 for a 417-byte frame plus the next
    // header.
    EXPECT_EQ(d.needed, c.needed);
  }
}

// Every shorter head of a case either needs more, saying how many bytes at
// least, or already has the final answer; the answer never goes back to
// kNeedMore or changes. That is what lets the writer ask only at `needed`.
TEST(MpegAudio, EveryPrefixNeedsMoreOrAlreadyHasTheAnswer) {
  for (const Case& c : cases()) {
    // Partial cases have no final answer to compare with. Long heads are skipped because each
    // prefix is scanned from its start, so the cost grows with the square of the length.
    if (!c.whole || c.head.size() > 4000) continue;  // each prefix is scanned anew
    SCOPED_TRACE(c.name);
    // The answer with nothing more to come is what every decided prefix must already give.
    const MpegDetection final_answer = detect_mpeg_audio(c.head, true);
    bool decided = false;
    for (std::size_t n = 0; n <= c.head.size(); ++n) {
      // Prefixes are offered as partial, so a short one may answer kNeedMore.
      const MpegDetection d = detect_mpeg_audio(std::string_view(c.head).substr(0, n), false);
      if (d.verdict == MpegVerdict::kNeedMore) {
        ASSERT_FALSE(decided) << "undecided again at " << n;
        // needed must exceed the bytes given, so waiting for it always brings new input, and it
        // must never exceed kMostHeadBytes.
        ASSERT_GT(d.needed, n);
        ASSERT_LE(d.needed, kMostHeadBytes);
        continue;
      }
      // After the first verdict, every longer prefix must repeat it, with the same tag byte count.
      decided = true;
      ASSERT_EQ(d.verdict, final_answer.verdict) << "at " << n;
      ASSERT_EQ(d.incoming_tag_bytes, final_answer.incoming_tag_bytes) << "at " << n;
    }
  }
}

}  // namespace
}  // namespace orvendel

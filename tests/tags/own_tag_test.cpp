// Our tag without TagLib: rendered byte for byte as TagLib renders it, read
// back alike by the quick reader, by TagLib and by mutagen (Debian's
// python3-mutagen, which shares nothing with either), and every tag the
// quick reader does not take on left to TagLib.
#include "tags/own_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_platform/catalogue.h"
#include "support/temporary_folder.h"
#include "support/test_text.h"
#include "tags/mpeg_audio.h"
#include "tags/tagged_audio_writer.h"
#include "tests/tags/mutagen_lines.h"
#include "tests/tags/tag_bytes.h"

namespace orvendel {
namespace {

using namespace std::string_literals;
using testing::hex;
using testing::id3_frame;
using testing::id3_tag;
using testing::kOwner;
using testing::song;
using testing::text_body;
using testing::txxx_body;
using testing::utf16;
using testing::utf8;
using testing::v23_frames;
using testing::with_length;

// Zero-pads n to kAudioBytesDigits characters, the fixed width of the stored audio length: 42
// becomes kAudioBytesDigits − 2 zeros, then 42. n must have no more digits than that width.
std::string digits(std::uint64_t n) {
  const std::string text = std::to_string(n);
  return std::string(kAudioBytesDigits - text.size(), '0') + text;
}

// Lists frame ids in stored order with duplicates kept, so two TXXX frames give two entries.
std::vector<std::string> ids_of(std::string_view tag) {
  std::vector<std::string> ids;
  for (const auto& [id, body] : v23_frames(tag)) ids.push_back(id);
  return ids;
}

// What mutagen reads of a file of tag and audio: the lines mutagen_lines
// gives for a tag of read (the fields as they read back) recording
// audio_bytes.
std::vector<std::string> mutagen_expected(const TrackTag& read, std::size_t tag_bytes,
                                          std::uint64_t audio_bytes) {
  // These lines hold in every case: the tag's version and size, the first two bytes after the tag
  // (the sample audio's frame sync), the audio properties mutagen measures from that audio, and
  // the audio-length TXXX that every rendered tag carries.
  std::vector<std::string> lines = {"version 2.3.0", "size " + std::to_string(tag_bytes),
                                    "after the tag fffb", "audio 44100 64000 1",
                                    "TXXX ORVENDEL AUDIO BYTES " + digits(audio_bytes)};
  // Starts the ids for the frames line with the audio-length TXXX. Each field present adds its id
  // below, so TXXX can appear up to three times.
  std::vector<std::string> frames = {"TXXX"};
  // Text frames are expected with encoding 1, the UTF-16 form that the hand-made frames below also
  // use.
  if (!read.title.empty()) lines.push_back("TIT2 1 " + read.title), frames.push_back("TIT2");
  if (!read.album.empty()) lines.push_back("TALB 1 " + read.album), frames.push_back("TALB");
  // A track number of 0 gives no TRCK frame; otherwise track_position writes the number together
  // with the count.
  if (read.track_number > 0) {
    lines.push_back("TRCK 1 " + track_position(read.track_number, read.track_count));
    frames.push_back("TRCK");
  }
  // The script prints UFID data decoded as Latin-1 after the owner, so the track id is expected as
  // its plain bytes.
  if (!read.track_id.empty()) lines.push_back("UFID " + kOwner + " " + read.track_id);
  if (!read.track_id.empty()) frames.push_back("UFID");
  if (!read.quality.empty()) lines.push_back("TXXX ORVENDEL QUALITY " + read.quality);
  if (!read.quality.empty()) frames.push_back("TXXX");
  if (!read.album_address.empty()) lines.push_back("WOAS " + read.album_address);
  if (!read.album_address.empty()) frames.push_back("WOAS");
  if (!read.name_template.empty())
    lines.push_back("TXXX ORVENDEL NAME TEMPLATE " + read.name_template);
  if (!read.name_template.empty()) frames.push_back("TXXX");
  // Sorted to match the script, which sorts the frame ids before joining them.
  std::sort(frames.begin(), frames.end());
  std::string listed = "frames";
  for (const std::string& id : frames) listed += " " + id;
  lines.push_back(listed);
  // mutagen_lines sorts its output, so the expected lines are sorted the same way.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(OwnTag, RendersTagLibsBytesThatReadBackAsTheFields) {
  const testing::TemporaryFolder folder("orvendel-own-tag");
  // MPEG audio that arrived with no tag, for mutagen to find after ours.
  const std::string audio =
      sample::audio_bytes(*sample::catalogue().find_track("1001001"), sample::Quality::kHigh);
  // The audio must bring no tag of its own. Then the only tag mutagen finds is ours, and the two
  // bytes after it are the audio's first.
  ASSERT_EQ(detect_mpeg_audio(audio, true).incoming_tag_bytes, 0u);
  for (const testing::TagCase& row : testing::tag_cases()) {
    SCOPED_TRACE(row.name);
    const std::optional<RenderedTag> own = render_own_tag(row.fields);
    const std::optional<RenderedTag> taglib = render_track_tag(row.fields, "");
    ASSERT_TRUE(own);
    ASSERT_TRUE(taglib);
    // Compared as hex so a mismatch shows readable bytes. The audio-length placeholder must also
    // sit at the same offset in both renderings.
    EXPECT_EQ(hex(own->bytes), hex(taglib->bytes));
    EXPECT_EQ(own->audio_bytes_at, taglib->audio_bytes_at);

    // with_length fills the placeholder with row.audio_bytes; the tag's size stays the same.
    const std::string tag = with_length(*own, row.audio_bytes);
    const SavedTag expected{
        .fields = row.read, .tag_bytes = tag.size(), .audio_bytes = row.audio_bytes};
    // Both readers must return row.read, the fields as they read back, together with this tag's
    // size and the recorded length.
    EXPECT_EQ(read_own_tag(tag + audio, kOwner), expected);
    EXPECT_EQ(read_saved_tag_with_taglib(tag + audio, kOwner), expected);

    const std::filesystem::path file = folder / "track.mp3";
    // Tag then audio, written in binary so no byte is translated.
    std::ofstream(file, std::ios::binary) << tag << audio;
    EXPECT_EQ(testing::mutagen_lines(folder.path(), file),
              mutagen_expected(row.read, tag.size(), row.audio_bytes));
  }
}

TEST(OwnTag, ATagIsItsFramesThenTheFixedPadding) {
  const std::string long_title(3000, 'x');
  struct Row {
    const char* name;
    TrackTag fields;
    std::vector<std::string> ids;  // in the order they stand
  } rows[] = {
      {"every field", song(), {"TIT2", "TALB", "TRCK", "UFID", "TXXX", "TXXX"}},
      {"nothing but the length", {}, {"TXXX"}},
      {"a title of 3000 characters", {long_title, "", 0, 0, kOwner, "", ""}, {"TIT2", "TXXX"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<RenderedTag> tag = render_own_tag(row.fields);
    ASSERT_TRUE(tag);
    const std::string& bytes = tag->bytes;
    // After "ID3" come version 3 and revision 0, then the flags byte with every flag clear.
    EXPECT_EQ(bytes.substr(0, 6), "ID3\x03\0\0"s);  // v2.3.0, no flags
    // The size in the header must cover exactly the rendered bytes, padding included.
    EXPECT_EQ(id3v2_tag_length(bytes), bytes.size());
    EXPECT_EQ(ids_of(bytes), row.ids);
    std::size_t frames = 0;
    // Each v2.3 frame is a 10-byte header followed by its body.
    for (const auto& [id, body] : v23_frames(bytes)) frames += 10 + body.size();
    // A tag is therefore 10 header bytes, the frames, and kOwnTagPadding zeros, whatever the
    // fields. A 3000-character title grows the frames, never the padding.
    EXPECT_EQ(10 + frames + kOwnTagPadding, bytes.size());
    EXPECT_EQ(bytes.substr(bytes.size() - kOwnTagPadding), std::string(kOwnTagPadding, '\0'));
  }
}

TEST(OwnTag, TheAudioLengthIsWrittenInPlace) {
  const std::optional<RenderedTag> tag = render_own_tag(song());
  ASSERT_TRUE(tag);
  // Each digit takes two bytes in UTF-16, so the placeholder spans twice kAudioBytesDigits bytes
  // from audio_bytes_at.
  const std::size_t at = tag->audio_bytes_at, width = 2 * kAudioBytesDigits;
  for (const std::uint64_t length :
       {std::uint64_t{0}, std::uint64_t{417}, std::uint64_t{12345678901}, UINT64_MAX}) {
    SCOPED_TRACE(length);
    const std::string bytes = with_length(*tag, length);
    // Filling in the length never resizes the tag, so only the placeholder bytes may differ.
    ASSERT_EQ(bytes.size(), tag->bytes.size());
    EXPECT_EQ(bytes.substr(0, at), tag->bytes.substr(0, at));
    EXPECT_EQ(bytes.substr(at + width), tag->bytes.substr(at + width));
    // The digits in UTF-16, without utf16's first two bytes, which lie before audio_bytes_at.
    EXPECT_EQ(bytes.substr(at, width), utf16(digits(length)).substr(2));
    const std::optional<SavedTag> read = read_own_tag(bytes, kOwner);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->audio_bytes, length);
  }
}

// Fields TagLib has its own ways with are rendered by TagLib: the writer's
// tag is then the same as before.
TEST(OwnTag, FieldsItDoesNotRenderAreLeftToTagLib) {
  struct Row {
    const char* name;
    TrackTag fields;
  } rows[] = {
      {"a title that is not UTF-8", {"bad \xFF\xFE title", "a", 1, 2, kOwner, "1", "high"}},
      {"a lone lead byte at the album's end", {"t", "album \xE4\xB8", 1, 2, kOwner, "1", "high"}},
      {"a title with a NUL", {"a\0b"s, "a", 1, 2, kOwner, "1", "high"}},
      {"a quality that is not UTF-8", {"t", "a", 1, 2, kOwner, "1", "\xC3"}},
      {"an owner that is not ASCII", {"t", "a", 1, 2, utf8(u8"http://例子.com"), "1", "high"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // render_own_tag declines fields it would not render as TagLib does: bytes that are not UTF-8,
    // an embedded NUL, or an owner beyond ASCII.
    EXPECT_EQ(render_own_tag(row.fields), std::nullopt);
    // render_audio_tag must then produce exactly TagLib's bytes for the same fields.
    const std::optional<RenderedTag> chosen = render_audio_tag(row.fields, "");
    const std::optional<RenderedTag> taglib = render_track_tag(row.fields, "");
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(taglib);
    EXPECT_EQ(hex(chosen->bytes), hex(taglib->bytes));
  }
}

TEST(OwnTag, TheQuickReaderReadsWhatTagLibReadsOrLeavesItToIt) {
  // Our tag as rendered, with 42 recorded as the audio length.
  const std::string ours = with_length(*render_own_tag(song()), 42);
  // Our frames by hand, each as render_own_tag writes it.
  const std::string title = id3_frame(3, "TIT2", "\x01" + utf16("ABC Song"));
  const std::string album = id3_frame(3, "TALB", "\x01" + utf16("ABC Song Album"));
  const std::string place = id3_frame(3, "TRCK", "\x01" + utf16("1/2"));
  const std::string ufid = id3_frame(3, "UFID", kOwner + '\0' + "5001001");
  const auto our_txxx = [](std::string_view description, std::string_view value) {
    return id3_frame(3, "TXXX", "\x01" + utf16(description) + "\0\0"s + utf16(value));
  };
  const std::string quality = our_txxx("ORVENDEL QUALITY", "high");
  const std::string length = our_txxx("ORVENDEL AUDIO BYTES", digits(42));
  const std::string rest = album + place + ufid + quality + length;
  // Wraps frames in a v2.3 tag with 64 extra bytes after them.
  const auto v23 = [](const std::string& frames) { return id3_tag(3, frames, 64); };
  // Another program's tag, holding frames our reader has no field for, which render_track_tag
  // merges into ours.
  const std::string incoming =
      id3_tag(3, id3_frame(3, "TPE1", text_body("Singer")) +
                     id3_frame(3, "TXXX", txxx_body("SOURCE", "x")) +
                     id3_frame(3, "COMM", "\0eng\0sung slowly"s) +
                     id3_frame(3, "PRIV", "owner\0\x01\x02\xFF"s) +
                     id3_frame(3, "UFID", "http://musicbrainz.org\0mbid"s));
  const std::string incoming_v24 =
      id3_tag(4,
              id3_frame(4, "TPE1", text_body("Singer", '\x03')) +
                  id3_frame(4, "TXXX", txxx_body("SOURCE", "x", '\x03')) +
                  id3_frame(4, "TDRC", text_body("2021-06-01", '\x03')),
              10, true);
  // Byte 9 is a v2.3 frame's second flags byte: 0x80 marks compression and 0x40 encryption.
  std::string compressed = id3_frame(3, "TPE1", text_body("Singer"));
  compressed[9] = '\x80';
  std::string encrypted = id3_frame(3, "TPE1", text_body("Singer"));
  encrypted[9] = '\x40';
  std::string overrun = id3_frame(3, "TPE1", text_body("Singer"));
  // Byte 7 is the frame size's lowest byte. 0x7F makes this last frame claim more bytes than the
  // tag has left.
  overrun[7] = '\x7F';
  // Where quick is false but ours is true, the quick reader must leave the tag to TagLib. Examples
  // are Latin-1 or big-endian text, two strings, compression, encryption, unsynchronisation and
  // v2.4.
  struct Row {
    const char* name;
    std::string head;
    bool quick;  // the quick reader reads it
    bool ours;   // TagLib finds it ours
  } rows[] = {
      {"ours", ours, true, true},
      {"ours with another program's frames merged in",
       with_length(*render_track_tag(song(), incoming), 42), true, true},
      {"ours merged from a v2.4 tag", with_length(*render_track_tag(song(), incoming_v24), 42),
       true, true},
      {"ours by hand", v23(title + rest), true, true},
      {"ours with no padding, ending with its last frame", id3_tag(3, title + rest), true, true},
      {"a later TIT2 in Latin-1", v23(title + rest + id3_frame(3, "TIT2", text_body("x"))), true,
       true},
      {"a UFID of another owner before ours",
       v23(id3_frame(3, "UFID", "http://elsewhere.example\0x"s) + title + rest), true, true},
      {"a UFID of ours without a NUL first", v23(id3_frame(3, "UFID", kOwner) + title + rest), true,
       true},
      {"junk after the frames, less than a frame header",
       "ID3\x03\0\0"s + testing::syncsafe(static_cast<std::uint32_t>((title + rest).size() + 7)) +
           title + rest + "TPE1\0\0\x01"s,
       true, true},
      {"a Latin-1 TXXX of our quality first",
       v23(id3_frame(3, "TXXX", txxx_body("ORVENDEL QUALITY", "low")) + title + rest), false, true},
      {"a title in Latin-1", v23(id3_frame(3, "TIT2", text_body("ABC Song")) + rest), false, true},
      {"a title of two strings",
       v23(id3_frame(3, "TIT2", "\x01" + utf16("ABC") + "\0\0"s + utf16("Song")) + rest), false,
       true},
      {"a title with a lone surrogate",
       v23(id3_frame(3, "TIT2",
                     "\x01\xFF\xFE"
                     "A\0\x3D\xD8"s) +
           rest),
       false, true},
      {"a big-endian title", v23(id3_frame(3, "TIT2", "\x01\xFE\xFF\0A\0B"s) + rest), false, true},
      {"a compressed frame", v23(compressed + title + rest), false, true},
      {"an encrypted frame", v23(encrypted + title + rest), false, true},
      {"a frame of size 0", v23(title + id3_frame(3, "TPE1", "") + rest), false, false},
      {"a frame running past the tag", v23(title + rest + overrun), false, true},
      {"an id that is not capitals and digits",
       v23(id3_frame(3, "TT2\0"s, text_body("x")) + title + rest), false, true},
      {"unsynchronisation", "ID3\x03\0\x80"s + v23(title + rest).substr(6), false, true},
      {"v2.4",
       id3_tag(4, id3_frame(4, "TXXX", txxx_body("ORVENDEL AUDIO BYTES", digits(42), '\x03'))),
       false, true},
      {"a tag of another program",
       v23(id3_frame(3, "TIT2", text_body("Song")) + id3_frame(3, "TPE1", text_body("Singer"))),
       false, false},
      {"an audio length of 4 digits", v23(title + our_txxx("ORVENDEL AUDIO BYTES", "4200")), false,
       false},
      {"an audio length past 64 bits",
       v23(title + our_txxx("ORVENDEL AUDIO BYTES", "99999999999999999999")), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<SavedTag> quick = read_own_tag(row.head, kOwner);
    const std::optional<SavedTag> taglib = read_saved_tag_with_taglib(row.head, kOwner);
    // The quick reader may decline a tag that TagLib reads. Where it does read, it must agree with
    // TagLib exactly, and every such row holds song()'s fields.
    EXPECT_EQ(quick.has_value(), row.quick);
    EXPECT_EQ(taglib.has_value(), row.ours);
    if (quick) {
      EXPECT_EQ(quick, taglib);
      EXPECT_EQ(quick->fields, song());
    }
    // read_saved_tag must give TagLib's answer in every row, whether the quick reader read the tag
    // or not.
    EXPECT_EQ(read_saved_tag(row.head, kOwner), taglib);
  }
}

// The album's address and the name template as both readers read them,
// from frames made by hand: the quick reader reads what TagLib reads, or
// leaves the tag to it.
TEST(OwnTag, TheAlbumsAddressAndTemplateReadAlikeEitherWay) {
  const std::string title = id3_frame(3, "TIT2", "\x01" + utf16("t"));
  const auto our_txxx = [](std::string_view description, std::string_view value) {
    return id3_frame(3, "TXXX", "\x01" + utf16(description) + "\0\0"s + utf16(value));
  };
  const std::string length = our_txxx("ORVENDEL AUDIO BYTES", digits(42));
  const auto woas = [](std::string_view url) { return id3_frame(3, "WOAS", url); };
  // Each head has a UTF-16 title first and the audio-length TXXX last, so TagLib takes each as
  // ours; 16 extra bytes follow the frames.
  const auto v23 = [&](const std::string& frames) {
    return id3_tag(3, title + frames + length, 16);
  };
  // Rows with quick false carry a template that TagLib reads but the quick reader leaves to it:
  // Latin-1 text, or a value of two strings of which TagLib keeps the first.
  struct Row {
    const char* name;
    std::string head;
    std::string address;
    std::string names;
    bool quick;  // the quick reader reads it
  } rows[] = {
      {"an address and a template",
       v23(woas("http://h.t/album/1") + our_txxx("ORVENDEL NAME TEMPLATE", "{n} {title}")),
       "http://h.t/album/1", "{n} {title}", true},
      {"an address cut at a NUL", v23(woas("http://h.t/a\0junk"s)), "http://h.t/a", "", true},
      {"an address of nothing but a NUL", v23(woas("\0http://h.t/a"s)), "", "", true},
      {"Latin-1 beyond ASCII", v23(woas("\xE9t\xE9")), utf8(u8"été"), "", true},
      {"two addresses: the first", v23(woas("http://h.t/1") + woas("http://h.t/2")), "http://h.t/1",
       "", true},
      {"a template in Latin-1",
       v23(id3_frame(3, "TXXX", txxx_body("ORVENDEL NAME TEMPLATE", "{title}"))), "", "{title}",
       false},
      {"a template of two strings",
       v23(id3_frame(
           3, "TXXX",
           "\x01" + utf16("ORVENDEL NAME TEMPLATE") + "\0\0"s + utf16("a") + "\0\0"s + utf16("b"))),
       "", "a", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<SavedTag> quick = read_own_tag(row.head, kOwner);
    const std::optional<SavedTag> taglib = read_saved_tag_with_taglib(row.head, kOwner);
    ASSERT_TRUE(taglib);
    // WOAS reads as Latin-1 up to its first NUL, and only the first WOAS counts. A Latin-1 é
    // therefore reads back in UTF-8, and a leading NUL leaves the address empty.
    EXPECT_EQ(taglib->fields.album_address, row.address);
    EXPECT_EQ(taglib->fields.name_template, row.names);
    EXPECT_EQ(quick.has_value(), row.quick);
    if (quick) {
      EXPECT_EQ(quick, taglib);
    }
    EXPECT_EQ(read_saved_tag(row.head, kOwner), taglib);
  }
}

// The writer's own choice: audio with no tag of its own gets the tag
// render_own_tag renders, the same bytes TagLib would have written.
TEST(OwnTag, TheWriterSavesTheSameFileEitherWay) {
  // One catalogue track named plain and one named tagged; both must save byte-identical files
  // either way.
  const sample::Track& plain = *sample::catalogue().find_track("1001001");
  const sample::Track& tagged = *sample::catalogue().find_track("5001002");
  for (const sample::Track* track : {&plain, &tagged}) {
    SCOPED_TRACE(track->id);
    const std::string body = sample::audio_bytes(*track, sample::Quality::kHigh);
    testing::MemoryFile chosen, taglib;
    // The writer with its default renderer, set against one forced to render_track_tag.
    TaggedAudioWriter by_choice(chosen, song());
    TaggedAudioWriter by_taglib(taglib, song(), render_track_tag);
    ASSERT_TRUE(by_choice.write(body) && by_choice.finish());
    ASSERT_TRUE(by_taglib.write(body) && by_taglib.finish());
    // The default writer must report the file as tagged.
    EXPECT_EQ(by_choice.report().outcome, TagOutcome::kTagged);
    // EXPECT_TRUE on == reports just false on a mismatch, rather than printing both whole files.
    EXPECT_TRUE(chosen.bytes() == taglib.bytes());
  }
}

}  // namespace
}  // namespace orvendel

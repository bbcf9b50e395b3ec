/*
 * Tests of how the program writes and reads back its ID3 tag. Most tests render a tag with
 * render_track_tag, record an audio length in it with with_length, then read the bytes back with
 * read_saved_tag and inspect single frames through bodies and v23_frames. A tag passed as the
 * second argument of render_track_tag is merged in. The remaining tests check the pure helpers on
 * their own: track_position, read_track_position and url_frame_text. Every table row runs under
 * SCOPED_TRACE, so a failure names its row.
 */
#include "tags/id3_tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_text.h"
#include "tags/mpeg_audio.h"
#include "tests/tags/tag_bytes.h"

namespace orvendel {

namespace {

using namespace std::string_literals;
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

// The bodies of the frames of id in a v2.3 tag, in order.
std::vector<std::string> bodies(std::string_view tag, std::string_view id) {
  // Frames come back in tag order, and duplicates are kept, so the size of the result counts how
  // many frames of that id the tag holds; an id that is absent gives an empty vector.
  std::vector<std::string> found;
  for (const auto& [frame_id, body] : v23_frames(tag))
    if (frame_id == id) found.push_back(body);
  return found;
}

TEST(Id3Tag, TrackPositionIsNumberOverCount) {
  // The table pins the rule. A number of zero or less gives an empty text. The count is appended
  // only when it is positive and not below the number, so 13 of 12 is written as "13", and 1 of -1
  // as "1".
  struct Row {
    int number, count;
    const char* text;
  } rows[] = {{3, 12, "3/12"}, {12, 12, "12/12"}, {3, 0, "3"},  {13, 12, "13"},
              {1, -1, "1"},    {0, 12, ""},       {-2, 12, ""}, {250, 250, "250/250"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.number) + " of " + std::to_string(row.count));
    EXPECT_EQ(track_position(row.number, row.count), row.text);
  }
}

TEST(Id3Tag, ReadTrackPositionIsTheWayBack) {
  // Number and count are parsed on their own. A bad number leaves 0 but keeps a good count ("x/12"
  // gives 0 and 12). A number of ten digits is rejected ("1000000000/2" gives 0 and 2), while nine
  // digits pass. A second slash rejects only the count ("3/12/4" gives 3 and 0). A leading space
  // rejects the number.
  struct Row {
    const char* text;
    int number, count;
  } rows[] = {
      {"3/12", 3, 12},  {"3", 3, 0},      {"x/12", 0, 12},        {"3/", 3, 0},
      {"", 0, 0},       {"/", 0, 0},      {"1000000000/2", 0, 2}, {"999999999", 999999999, 0},
      {"3/12/4", 3, 0}, {" 3/12", 0, 12}, {"250/250", 250, 250}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const TrackPosition place = read_track_position(row.text);
    EXPECT_EQ(place.number, row.number);
    EXPECT_EQ(place.count, row.count);
  }
}

TEST(Id3Tag, ARenderedTagReadsBackAsItsFields) {
  for (const testing::TagCase& row : testing::tag_cases()) {
    SCOPED_TRACE(row.name);
    const std::optional<RenderedTag> tag = render_track_tag(row.fields, "");
    ASSERT_TRUE(tag);
    // A rendered tag always starts as version 2.3, revision 0. The next check shows that the
    // header's size covers the whole of bytes, with nothing after it.
    EXPECT_EQ(tag->bytes.substr(0, 5), "ID3\x03\0"s);  // v2.3.0
    EXPECT_EQ(id3v2_tag_length(tag->bytes), tag->bytes.size());
    const std::string bytes = with_length(*tag, row.audio_bytes);
    const std::optional<SavedTag> saved = read_saved_tag(bytes + "audio", kOwner);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->fields, row.read);
    EXPECT_EQ(saved->tag_bytes, tag->bytes.size());
    EXPECT_EQ(saved->audio_bytes, row.audio_bytes);
    // A frame for each field given, and none for the others.
    EXPECT_EQ(bodies(bytes, "TIT2").size(), row.read.title.empty() ? 0u : 1u);
    EXPECT_EQ(bodies(bytes, "TRCK").size(), row.read.track_number == 0 ? 0u : 1u);
    EXPECT_EQ(bodies(bytes, "UFID").size(), row.read.track_id.empty() ? 0u : 1u);
    EXPECT_EQ(bodies(bytes, "WOAS").size(), row.read.album_address.empty() ? 0u : 1u);
    // One TXXX always holds the audio length; quality and name template add one each when they are
    // given. With both given, that makes 3 TXXX frames.
    EXPECT_EQ(bodies(bytes, "TXXX").size(),
              1u + !row.fields.quality.empty() + !row.fields.name_template.empty());
  }
}

TEST(Id3Tag, OurFramesAreUtf16AndTheLengthHasFixedDigits) {
  const std::optional<RenderedTag> tag = render_track_tag(song(), "");
  ASSERT_TRUE(tag);
  const std::string bytes = with_length(*tag, 12345);
  // Text frames start with encoding byte 0x01 and then the text as utf16() gives it.
  EXPECT_EQ(bodies(bytes, "TIT2"), std::vector<std::string>{"\x01" + utf16("ABC Song")});
  EXPECT_EQ(bodies(bytes, "TALB"), std::vector<std::string>{"\x01" + utf16("ABC Song Album")});
  EXPECT_EQ(bodies(bytes, "TRCK"), std::vector<std::string>{"\x01" + utf16("1/2")});
  // The UFID body has no encoding byte: the owner, a NUL, then the track id in plain bytes.
  EXPECT_EQ(bodies(bytes, "UFID"), std::vector<std::string>{kOwner + '\0' + "5001001"});
  std::vector<std::string> txxx = bodies(bytes, "TXXX");
  std::sort(txxx.begin(), txxx.end());
  // The TXXX frames are sorted first, because the test fixes their content but not their order.
  // The length 12345 is written zero-padded to the full fixed width: "00000000000000012345".
  EXPECT_EQ(txxx,
            (std::vector<std::string>{
                "\x01" + utf16("ORVENDEL AUDIO BYTES") + "\0\0"s + utf16("00000000000000012345"),
                "\x01" + utf16("ORVENDEL QUALITY") + "\0\0"s + utf16("high")}));
  // Because the width is fixed, the digits always fill 2 * kAudioBytesDigits bytes starting at
  // audio_bytes_at, whatever the length is. The first two bytes that utf16() produces come before
  // the first digit, so substr(2) drops them.
  EXPECT_EQ(bytes.substr(tag->audio_bytes_at, 2 * kAudioBytesDigits),
            utf16("00000000000000012345").substr(2));
}

TEST(Id3Tag, MergingKeepsIncomingFramesAndReplacesOurs) {
  const std::string ours_quality = txxx_body("ORVENDEL QUALITY", "low");
  const std::string ours_length = txxx_body("ORVENDEL AUDIO BYTES", "99");
  // kept lists frames that must appear exactly once, byte for byte as they came. gone lists ids
  // that must not appear. present lists ids that must appear once after conversion: the v2.4 TDRC
  // becomes a TYER, and COMM is kept.
  struct Row {
    const char* name;
    std::string incoming;
    std::vector<std::pair<std::string, std::string>> kept;  // frames found as they were
    std::vector<std::string> gone;                          // ids found nowhere
    std::vector<std::string> present;                       // ids found, converted
  } rows[] = {
      {"v2.3",
       id3_tag(
           3,
           id3_frame(3, "TIT2", text_body("Old title")) +
               id3_frame(3, "TPE1", text_body("Singer")) +
               id3_frame(3, "TALB", text_body("Old album")) +
               id3_frame(3, "TRCK", text_body("7/9")) + id3_frame(3, "TYER", text_body("2020")) +
               id3_frame(3, "TXXX", txxx_body("SOURCE", "x")) + id3_frame(3, "TXXX", ours_quality) +
               id3_frame(3, "TXXX", ours_length) + id3_frame(3, "TXXX", ours_length) +
               id3_frame(3, "UFID", kOwner + '\0' + "old-id") +
               id3_frame(3, "UFID", "http://musicbrainz.org\0mbid"s) +
               id3_frame(3, "PRIV", "owner\0\x01\x02\xFF"s),
           100),
       {{"TPE1", text_body("Singer")},
        {"TYER", text_body("2020")},
        {"TXXX", txxx_body("SOURCE", "x")},
        {"UFID", "http://musicbrainz.org\0mbid"s},
        {"PRIV", "owner\0\x01\x02\xFF"s}},
       {},
       {}},
      {"v2.4 with a footer, UTF-8 text",
       id3_tag(4,
               id3_frame(4, "TIT2", text_body("Old title", '\x03')) +
                   id3_frame(4, "TPE1", text_body("Singer", '\x03')) +
                   id3_frame(4, "TDRC", text_body("2021", '\x03')) +
                   id3_frame(4, "TDRL", text_body("2021", '\x03')) +
                   id3_frame(4, "COMM", "\x03eng\0sung slowly"s) +
                   id3_frame(4, "TXXX", txxx_body("ORVENDEL QUALITY", "low", '\x03')),
               50, true),
       {{"TPE1", "\x01" + utf16("Singer")}},
       {"TDRC", "TDRL"},
       {"TYER", "COMM"}},
      {"v2.2",
       id3_tag(2, id3_frame(2, "TT2", text_body("Old title")) +
                      id3_frame(2, "TP1", text_body("Singer")) +
                      id3_frame(2, "TAL", text_body("Old album"))),
       {{"TPE1", text_body("Singer")}},
       {"TT2", "TP1", "TAL"},
       {}},
  };
  // The incoming tags share no test at the v2.3 level. One is v2.4 with a footer and UTF-8 text,
  // and one is v2.2 with three-letter ids. The merged result must still be one v2.3 tag.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(id3v2_tag_length(row.incoming), row.incoming.size());
    // The song's title, album and track frames replace the incoming ones, and both of our incoming
    // TXXX (quality and a duplicated length) are dropped.
    const std::optional<RenderedTag> tag = render_track_tag(song(), row.incoming);
    ASSERT_TRUE(tag);
    const std::string bytes = with_length(*tag, 777);
    // One v2.3 tag: no footer, nothing after its length.
    EXPECT_EQ(bytes.substr(0, 6), "ID3\x03\0\0"s);
    EXPECT_EQ(id3v2_tag_length(bytes), bytes.size());
    const std::optional<SavedTag> saved = read_saved_tag(bytes, kOwner);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->fields, song());
    EXPECT_EQ(saved->audio_bytes, 777u);
    EXPECT_EQ(bodies(bytes, "TIT2"), std::vector<std::string>{"\x01" + utf16("ABC Song")});
    EXPECT_EQ(bodies(bytes, "TALB"), std::vector<std::string>{"\x01" + utf16("ABC Song Album")});
    EXPECT_EQ(bodies(bytes, "TRCK"), std::vector<std::string>{"\x01" + utf16("1/2")});
    const std::vector<std::string> ufids = bodies(bytes, "UFID");
    // Exactly one UFID carries our owner, and it holds the new id. The old "old-id" UFID of our
    // owner is gone, while the MusicBrainz UFID stays, as the v2.3 row's kept list checks.
    EXPECT_EQ(std::count(ufids.begin(), ufids.end(), kOwner + '\0' + "5001001"), 1);
    EXPECT_EQ(std::count_if(ufids.begin(), ufids.end(),
                            [](const std::string& b) { return b.starts_with(kOwner + '\0'); }),
              1);
    const std::vector<std::pair<std::string, std::string>> frames = v23_frames(bytes);
    for (const auto& frame : row.kept) {
      SCOPED_TRACE("kept " + frame.first);
      EXPECT_EQ(std::count(frames.begin(), frames.end(), frame), 1);
    }
    for (const std::string& id : row.gone) EXPECT_TRUE(bodies(bytes, id).empty()) << id;
    // The v2.4 TPE1 is re-encoded to UTF-16 (encoding byte 0x01). The v2.2 TP1 reappears under the
    // id TPE1.
    for (const std::string& id : row.present) EXPECT_EQ(bodies(bytes, id).size(), 1u) << id;
    // Our two TXXX, each once, and the others kept.
    std::size_t ours = 0;
    // Counting only the bodies that start with UTF-16 "ORVENDEL" tells our two frames apart from
    // any kept TXXX such as SOURCE.
    for (const std::string& body : bodies(bytes, "TXXX"))
      ours += body.starts_with("\x01" + utf16("ORVENDEL"));
    EXPECT_EQ(ours, 2u);
  }
}

TEST(Id3Tag, AUrlFrameHoldsPlainAscii) {
  const struct {
    std::string address;
    std::string text;
  } rows[] = {
      {"http://h.t/album/1001", "http://h.t/album/1001"},
      {utf8(u8"http://h.t/专辑 1"), "http://h.t/%E4%B8%93%E8%BE%91%201"},
      {"http://h.t/a%20b", "http://h.t/a%20b"},  // encoded already: left as it is
      {"a\tb\x7F\x80~!", "a%09b%7F%80~!"},
      {"\xFF\xFE\x01", "%FF%FE%01"},
      {""s, ""},
      {"a\0b"s, "a%00b"},
  };
  // Printable ASCII stays as it is, including %, so an address that is already encoded passes
  // through unchanged. Every byte below 0x21, and from 0x7F up, becomes % followed by two
  // uppercase hex digits: UTF-8 "专" becomes %E4%B8%93, and a NUL becomes %00.
  for (const auto& r : rows) EXPECT_EQ(url_frame_text(r.address), r.text) << r.address;
}

// Our WOAS and name template replace an incoming tag's, as our other
// frames do; left empty, the incoming ones stay and read back.
TEST(Id3Tag, TheAlbumsFramesReplaceIncomingOnesOrLeaveThem) {
  // The incoming tag carries an album address, a name template and a TPE1. This lets one test show
  // both sides: when our fields are given they replace the first two, and when they are not, the
  // incoming ones survive.
  const std::string incoming =
      id3_tag(3, id3_frame(3, "WOAS", "http://old.t/album/9") +
                     id3_frame(3, "TXXX", txxx_body("ORVENDEL NAME TEMPLATE", "{id}")) +
                     id3_frame(3, "TPE1", text_body("Singer")));
  TrackTag ours = song();
  ours.album_address = kOwner + "/album/1001";
  ours.name_template = "{n} {title}";
  const struct {
    const char* name;
    TrackTag fields;
    std::string woas;
    std::string template_body;
    TrackTag read;
  } rows[] = {
      {"ours given", ours, kOwner + "/album/1001",
       "\x01" + utf16("ORVENDEL NAME TEMPLATE") + "\0\0"s + utf16("{n} {title}"), ours},
      {"none given", song(), "http://old.t/album/9", txxx_body("ORVENDEL NAME TEMPLATE", "{id}"),
       [] {
         TrackTag read = song();
         read.album_address = "http://old.t/album/9";
         read.name_template = "{id}";
         return read;
       }()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::optional<RenderedTag> tag = render_track_tag(r.fields, incoming);
    ASSERT_TRUE(tag);
    const std::string bytes = with_length(*tag, 5);
    // WOAS holds only the address text, with no encoding byte, so it compares directly with the
    // string given.
    EXPECT_EQ(bodies(bytes, "WOAS"), std::vector<std::string>{r.woas});
    std::vector<std::string> templates;
    for (const std::string& body : bodies(bytes, "TXXX"))
      if (body.find("NAME") != std::string::npos || body.find("N\0A\0M\0E"s) != std::string::npos)
        templates.push_back(body);
    EXPECT_EQ(templates, std::vector<std::string>{r.template_body});
    EXPECT_EQ(bodies(bytes, "TPE1").size(), 1u);
    const std::optional<SavedTag> saved = read_saved_tag(bytes, kOwner);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->fields, r.read);
  }
}

TEST(Id3Tag, AHostileIncomingTagLeavesOurFieldsWhole) {
  const std::string title = id3_frame(3, "TIT2", text_body("Old"));
  std::string oversized_frame = id3_frame(3, "TPE1", text_body("Singer"));
  // In a v2.3 frame header the size occupies bytes 4 to 7, so byte 7 is its lowest byte. Setting
  // it to 0x7F makes the frame claim 127 bytes, which the tag does not hold.
  oversized_frame[7] = '\x7F';  // claims more than the tag holds
  struct Row {
    const char* name;
    std::string incoming;
  } rows[] = {
      {"none", ""},
      {"not a tag", "hello"},
      {"a header claiming 200 MiB", "ID3\x04\0\0"s + testing::syncsafe(200u << 20)},
      {"a header only", id3_tag(3, "")},
      {"a frame larger than the tag", id3_tag(3, title + oversized_frame)},
      {"frames of zero size", id3_tag(3, id3_frame(3, "TPE1", "") + id3_frame(3, "TXXX", ""))},
      {"ids of junk", id3_tag(3, id3_frame(3, "\xFF\xFE\x01\x02", "junk") + title)},
      {"compressed with no data", id3_tag(3, "TPE1\0\0\0\x02\0\x80\x01\x02"s + title)},
      {"a UFID without owner", id3_tag(3, id3_frame(3, "UFID", "") + title)},
      {"an encrypted UFID of our owner",
       id3_tag(3, "UFID\0\0\0\x1B\0\x40"s + kOwner + "\0old"s + title)},
      {"an encrypted TXXX of our audio length",
       id3_tag(3, "TXXX\0\0\0\x18\0\x40\0ORVENDEL AUDIO BYTES\0\x39\x39"s + title)},
      {"a TXXX of ours without a value",
       id3_tag(4, id3_frame(4, "TXXX", "\x03ORVENDEL AUDIO BYTES"s))},
      {"unsynchronisation with nothing to undo",
       "ID3\x04\0\x80"s + testing::syncsafe(14) + id3_frame(4, "TPE1", "\x03\xFF\x00\xFF"s)},
      {"all 0xFF", "ID3\x03\0\0\0\0\x01\0"s + std::string(128, '\xFF')},
  };
  // Whatever the incoming bytes, rendering must succeed. The result must be a well-formed tag
  // holding our song's fields, with exactly one TIT2, one UFID and two TXXX. So an empty,
  // encrypted or compressed UFID or TXXX from the incoming tag is never carried over.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<RenderedTag> tag = render_track_tag(song(), row.incoming);
    ASSERT_TRUE(tag);
    const std::string bytes = with_length(*tag, 5);
    EXPECT_EQ(id3v2_tag_length(bytes), bytes.size());
    const std::optional<SavedTag> saved = read_saved_tag(bytes, kOwner);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->fields, song());
    EXPECT_EQ(bodies(bytes, "TIT2").size(), 1u);
    EXPECT_EQ(bodies(bytes, "UFID").size(), 1u);
    EXPECT_EQ(bodies(bytes, "TXXX").size(), 2u);
  }
}

TEST(Id3Tag, OnlyAWholeTagOfOursIsReadBack) {
  const std::optional<RenderedTag> tag = render_track_tag(song(), "");
  ASSERT_TRUE(tag);
  const std::string ours = with_length(*tag, 42);
  std::string letters = ours;
  // The first UTF-16 digit of the recorded length is overwritten with 'a', which leaves the tag
  // the same size but makes the length unreadable.
  letters.replace(tag->audio_bytes_at, 2, "a\0"s);
  struct Row {
    const char* name;
    std::string head;
  } rows[] = {
      {"nothing", ""},
      {"audio, no tag", "\xFF\xFB\x90\x00"s + std::string(500, '\0')},
      {"a tag of another program", id3_tag(3, id3_frame(3, "TIT2", text_body("Song")))},
      {"a TXXX of the length with 2 digits",
       id3_tag(3, id3_frame(3, "TXXX", txxx_body("ORVENDEL AUDIO BYTES", "42")))},
      {"a TXXX of the length past the largest 64-bit count",
       id3_tag(3, id3_frame(3, "TXXX", txxx_body("ORVENDEL AUDIO BYTES", "99999999999999999999")))},
      {"a letter among the digits", letters},
      {"ours, one byte short", ours.substr(0, ours.size() - 1)},
      {"a header claiming 200 MiB", "ID3\x03\0\0"s + testing::syncsafe(200u << 20)},
      {"a header over the largest saved tag",
       "ID3\x03\0\0"s + testing::syncsafe(static_cast<std::uint32_t>(kLargestSavedTag)) +
           std::string(kLargestSavedTag, '\0')},
  };
  // Each head must give nullopt. The length must have the full fixed width and fit in 64 bits, and
  // the tag must be complete. A header claiming more than the bytes present, or more than
  // kLargestSavedTag, is refused without reading further.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_saved_tag(row.head, kOwner), std::nullopt);
  }
  // Another owner's file: the fields, but no track id.
  const std::optional<SavedTag> other = read_saved_tag(ours, "http://elsewhere.example");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->fields.track_id, "");
  EXPECT_EQ(other->fields.owner, "");
  EXPECT_EQ(other->fields.title, "ABC Song");
}

}  // namespace
}  // namespace orvendel

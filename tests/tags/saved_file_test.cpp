// Files saved through the writer into a real temporary file, read back by
// the program's own reader and by mutagen (Debian's python3-mutagen), a
// reader that shares nothing with TagLib.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "sample_platform/catalogue.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/test_text.h"
#include "tags/id3_tag.h"
#include "tags/tagged_audio_writer.h"
#include "tests/tags/mutagen_lines.h"
#include "tests/tags/tag_bytes.h"
#include "text/file_system.h"

namespace orvendel {
namespace {

using namespace std::string_literals;
using sample::Quality;
using testing::mutagen_lines;
using testing::read_file;
using testing::TemporaryFolder;

using testing::kOwner;

// Builds the fields the writer is given for a catalogue track. The track number is the track's
// 1-based place, taken by pointer difference from the start of its album's tracks vector, so track
// must refer into that vector; the second track of an album gives 2. The count is the album's
// size, and quality is "high", matching the Quality::kHigh bodies saved here.
TrackTag fields_of(const sample::Track& track) {
  const sample::Album& album = *sample::catalogue().album_of(track);
  const int place = static_cast<int>(&track - album.tracks.data()) + 1;
  return {.title = track.title,
          .album = *album.title,
          .track_number = place,
          .track_count = static_cast<int>(album.tracks.size()),
          .owner = kOwner,
          .track_id = track.id,
          .quality = "high"};
}

// Saves body as path through the writer, in pieces of piece bytes.
TaggingReport save(const std::filesystem::path& path, std::string_view body, const TrackTag& fields,
                   std::size_t piece) {
  // The temporary file is created in path's folder, and the bytes reach path only through commit
  // after finish. Each failing write, finish or commit is recorded as a test failure, but the
  // report is still returned.
  TemporaryFile file(path.parent_path().string());
  TemporaryFileSink sink(file);
  TaggedAudioWriter writer(sink, fields);
  // Each piece is body.substr(at, piece); a 40000-byte body in 16384-byte pieces goes as 16384,
  // 16384 and 7232 bytes. An empty body makes no write at all.
  for (std::size_t at = 0; at < body.size(); at += piece)
    EXPECT_TRUE(writer.write(body.substr(at, piece)));
  EXPECT_TRUE(writer.finish());
  EXPECT_TRUE(file.commit(path.string()));
  return writer.report();
}

// Pads n with leading zeros to kAudioBytesDigits characters, the width of the audio-length field
// mutagen reports; with a width of 12, 31416 gives "000000031416".
std::string digits(std::size_t n) {
  std::string text = std::to_string(n);
  return std::string(kAudioBytesDigits - text.size(), '0') + text;
}

// Each row saves a served track, then checks mutagen's view of the tag line by line, the audio
// after the tag byte for byte, and the program's own reading of the file.
TEST(SavedFile, MutagenReadsOneV23TagOfUtf16TextWithTheIncomingFramesKept) {
  const TemporaryFolder folder("orvendel-tags");
  struct Row {
    std::string id;
    std::vector<std::string> incoming;  // the lines of incoming frames mutagen finds kept
  } rows[] = {
      {"1001001", {}},
      {"5001002",
       // TDRC made TYER and TDAT; frames v2.3 makes anew (TCON, TYER) are Latin-1.
       {"COMM sung slowly", "TCON 0 Children", "TPE1 1 Sample Singer 样例歌手",
        "TXXX SOURCE sample platform", "TYER 0 2021"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const sample::Track& track = *sample::catalogue().find_track(row.id);
    const std::string body = sample::audio_bytes(track, Quality::kHigh);
    // The size of the tag the served body starts with. That tag is dropped, so audio is what must
    // follow our tag.
    const std::size_t incoming = sample::served_tag_bytes(track, Quality::kHigh);
    const TrackTag fields = fields_of(track);
    const std::filesystem::path path = folder / (row.id + ".mp3");
    // Saves the body in 16 << 10 = 16384-byte pieces.
    const TaggingReport report = save(path, body, fields, 16 << 10);
    ASSERT_EQ(report.outcome, TagOutcome::kTagged);
    const std::string audio = body.substr(incoming);

    // The size line comes from the writer's report, so it checks that mutagen measures the same
    // tag size the writer reports.
    std::vector<std::string> expected = {
        "version 2.3.0",
        "size " + std::to_string(report.tag_bytes),
        "after the tag fffb",  // the first frame, right after one tag
        "TIT2 1 " + fields.title,
        "TALB 1 " + fields.album,
        "TRCK 1 " + track_position(fields.track_number, fields.track_count),
        "UFID " + kOwner + " " + row.id,
        "TXXX ORVENDEL QUALITY high",
        "TXXX ORVENDEL AUDIO BYTES " + digits(audio.size()),
        "audio 44100 64000 1",
    };
    // Frame ids are listed once per frame in sorted order. The row with incoming frames also
    // carries the frames kept from the served tag, among them TYER and TDAT made from its TDRC.
    std::string frames = "frames TALB TIT2 TRCK TXXX TXXX UFID";
    if (!row.incoming.empty())
      frames = "frames COMM TALB TCON TDAT TIT2 TPE1 TRCK TXXX TXXX TXXX TYER UFID";
    expected.push_back(frames);
    expected.insert(expected.end(), row.incoming.begin(), row.incoming.end());
    // Sorted so the comparison does not depend on the order the lines were added in.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mutagen_lines(folder.path(), path), expected);

    // The audio after our tag is the audio served, its own tag left out.
    const std::string saved = read_file(path);
    EXPECT_TRUE(saved.substr(static_cast<std::size_t>(report.tag_bytes)) == audio);
    // The program's reader must give back the fields written and the served audio's length, and
    // whole() must hold, since the file is exactly our tag plus that audio.
    const std::optional<SavedFile> read = read_saved_file(path.string(), kOwner);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->tag.fields, fields);
    EXPECT_EQ(read->tag.audio_bytes, audio.size());
    EXPECT_TRUE(read->whole());
  }
}

// A saved file, then variants of it and of other bodies, are written to one path and read; only
// copies whose tag is ours return a value, and whole() holds only for the bytes exactly as saved.
TEST(SavedFile, OnlyAWholeTaggedFileOfOursReadsAsWhole) {
  const TemporaryFolder folder("orvendel-tags");
  const sample::Track& track = *sample::catalogue().find_track("1001002");
  const std::string body = sample::audio_bytes(track, Quality::kHigh);
  const std::filesystem::path path = folder / "tagged.mp3";
  save(path, body, fields_of(track), 4096);
  const std::string tagged = read_file(path);

  const sample::Track& noise = *sample::catalogue().find_track("7001009");
  const std::string not_mpeg = sample::audio_bytes(noise, Quality::kHigh);
  const std::filesystem::path kept = folder / "kept.mp3";
  EXPECT_EQ(save(kept, not_mpeg, fields_of(noise), 4096).outcome, TagOutcome::kNotMpeg);
  // A body that is not MPEG must come back kNotMpeg and be stored byte for byte.
  EXPECT_TRUE(read_file(kept) == not_mpeg);  // as it came, its empty tag header too

  struct Row {
    const char* name;
    std::string bytes;
    bool ours;
    bool whole;
  } rows[] = {
      {"saved whole", tagged, true, true},
      {"cut short", tagged.substr(0, tagged.size() - 1), true, false},
      {"grown", tagged + "x", true, false},
      {"untagged audio", body, false, false},
      {"saved as it came", not_mpeg, false, false},
      {"a header claiming 200 MiB", "ID3\x04\0\0\x64\0\0\0"s + body, false, false},
      {"empty", "", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path copy = folder / "copy.mp3";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // read_saved_file opens the file. Each row overwrites the same copy.
    std::ofstream(copy, std::ios::binary) << row.bytes;
    const std::optional<SavedFile> read = read_saved_file(copy.string(), kOwner);
    ASSERT_EQ(read.has_value(), row.ours);
    if (read) {
      EXPECT_EQ(read->whole(), row.whole);
      // A copy cut short or grown at its end is still recognised from its tag, and file_bytes
      // follows the copy's real size, while whole() turns false.
      EXPECT_EQ(read->file_bytes, row.bytes.size());
      EXPECT_EQ(read->tag.fields, fields_of(track));
    }
  }
  // A missing path and a folder both give no value.
  EXPECT_FALSE(read_saved_file((folder / "missing.mp3").string(), kOwner));
  EXPECT_FALSE(read_saved_file(folder.path().string(), kOwner));  // a folder
}

// A tag longer than the first read of a file (kSavedFileHead) is read
// whole by a second read; a file cut inside it is not read as ours.
TEST(SavedFile, ATagLongerThanTheFirstReadIsReadWhole) {
  const TemporaryFolder folder("orvendel-tags");
  const sample::Track& track = *sample::catalogue().find_track("1001002");
  TrackTag fields = fields_of(track);
  // 3000 extra title characters make the tag longer than kSavedFileHead; the assertion below makes
  // sure the second read is really exercised.
  for (int i = 0; i < 3000; ++i) fields.title += testing::utf8(u8"第");
  const std::filesystem::path path = folder / "long.mp3";
  const TaggingReport report =
      save(path, sample::audio_bytes(track, Quality::kHigh), fields, 16 << 10);
  ASSERT_GT(report.tag_bytes, static_cast<std::int64_t>(kSavedFileHead));
  const std::string saved = read_file(path);
  struct Row {
    const char* name;
    std::string bytes;
    bool ours;
  } rows[] = {
      {"whole", saved, true},
      {"cut inside the tag, past the first read", saved.substr(0, kSavedFileHead + 10), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path copy = folder / "copy.mp3";
    std::ofstream(copy, std::ios::binary) << row.bytes;
    const std::optional<SavedFile> read = read_saved_file(copy.string(), kOwner);
    ASSERT_EQ(read.has_value(), row.ours);
    if (read) {
      EXPECT_EQ(read->tag.fields, fields);
      // The second read must measure the same tag size the writer reported.
      EXPECT_EQ(read->tag.tag_bytes, static_cast<std::uint64_t>(report.tag_bytes));
      EXPECT_TRUE(read->whole());
    }
  }
}

}  // namespace
}  // namespace orvendel

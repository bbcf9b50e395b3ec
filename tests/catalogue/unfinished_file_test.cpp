// A track's unfinished file across runs: its name, its side file's format
// (a table of damaged files), the side file on disk, how much of a part a
// record lets a run keep and the request that continues it, and which
// unfinished files of a folder go.
#include "catalogue/unfinished_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "text/gbk_literal.h"

namespace orvendel {
namespace {

using testing::TemporaryFolder;

// Both names have the form .orvendel-<id>-<quality> with .part or .resume. An id of 1 to 64 ASCII
// letters and digits is accepted. Each of these gives no name at all: 65 characters, an empty id,
// a dash, slash, space or dot, GBK text, or a byte above 0x7F.
TEST(UnfinishedFile, IsNamedForItsTrackAndQuality) {
  const struct {
    TrackAtQuality key;
    std::optional<Text> part;
    std::optional<Text> record;
  } rows[] = {
      {{"945003", AudioQuality::kHigh},
       ".orvendel-945003-high.part",
       ".orvendel-945003-high.resume"},
      {{"a9Z", AudioQuality::kNormal}, ".orvendel-a9Z-normal.part", ".orvendel-a9Z-normal.resume"},
      {{std::string(64, '7'), AudioQuality::kHigh},
       ".orvendel-" + std::string(64, '7') + "-high.part",
       ".orvendel-" + std::string(64, '7') + "-high.resume"},
      {{std::string(65, '7'), AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"", AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"94-5", AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"../x", AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"a b", AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"a.b", AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"第1"_gbk, AudioQuality::kHigh}, std::nullopt, std::nullopt},
      {{"\x80", AudioQuality::kHigh}, std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key.id);
    EXPECT_EQ(unfinished_file_name(r.key), r.part);
    EXPECT_EQ(resume_record_name(r.key), r.record);
  }
}

// certain_bytes is tag_bytes plus body_bytes: 1181 + 1048576 = 1049757. The validator keeps its
// quote marks.
const ResumeRecord kTagged{.version = {3145728, "\"5e1f-1a2b3c\""},
                           .tag = TagOutcome::kTagged,
                           .tag_bytes = 1181,
                           .audio_length_at = 1119,
                           .body_bytes = 1048576,
                           .certain_bytes = 1049757};
// A header line with the format number comes first. Then each line holds one key and its value and
// ends with a newline.
const std::string kTaggedFile =
    "orvendel-part 1\nvalidator \"5e1f-1a2b3c\"\nlength 3145728\ntag tagged\ntag-bytes 1181\n"
    "audio-length-at 1119\nbody 1048576\ncertain 1049757\n";

TEST(UnfinishedFile, ItsRecordIsWrittenAsTheExampleAndReadBack) {
  EXPECT_EQ(render_resume_record(kTagged), kTaggedFile);
  EXPECT_EQ(parse_resume_record(kTaggedFile), kTagged);

  // A date used as validator is written bare, spaces and all. Without a tag the record writes
  // tag-bytes 0 and leaves out audio-length-at.
  const ResumeRecord untagged{.version = {100, "Wed, 21 Oct 2015 07:28:00 GMT"},
                              .tag = TagOutcome::kNotMpeg,
                              .body_bytes = 60,
                              .certain_bytes = 60};
  EXPECT_EQ(render_resume_record(untagged),
            "orvendel-part 1\nvalidator Wed, 21 Oct 2015 07:28:00 GMT\nlength 100\ntag not-mpeg\n"
            "tag-bytes 0\nbody 60\ncertain 60\n");
  // The other untagged outcomes round-trip too, each with its own word on the tag line.
  for (const TagOutcome tag :
       {TagOutcome::kNotMpeg, TagOutcome::kIncomingTagTooLarge, TagOutcome::kTagNotRendered}) {
    ResumeRecord record = untagged;
    record.tag = tag;
    EXPECT_EQ(parse_resume_record(render_resume_record(record)), record);
  }
}

TEST(UnfinishedFile, ADamagedRecordReadsAsNone) {
  // Replaces the first occurrence of from. EXPECT_NE makes sure each edit applies, so no row can
  // pass by being the intact file.
  const auto with = [](const std::string& from, const std::string& to) {
    std::string file = kTaggedFile;
    const std::size_t at = file.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return file.replace(at, from.size(), to);
  };
  // Any damage rejects the whole record. That covers a missing, repeated, unknown or blank line,
  // another format number, and a missing final newline. It covers an empty validator, a non-ASCII
  // one, or one with a tab, and an unknown tag word. It covers a number with a leading zero, a
  // sign, too many digits, an exponent or a doubled space. The numbers must also agree. Body must
  // not exceed length and must be at least certain minus tag-bytes: 1048575 fails against 1048576.
  const std::string rows[] = {
      "",
      "orvendel-part 1\n",
      "orvendel-part 2" + kTaggedFile.substr(15),
      kTaggedFile.substr(0, kTaggedFile.size() - 1),  // cut inside its last line
      kTaggedFile + "certain 1049757\n",              // a line twice
      kTaggedFile + "more 1\n",
      kTaggedFile + "\n",
      with("validator \"5e1f-1a2b3c\"\n", ""),
      with("length 3145728\n", ""),
      with("tag tagged\n", ""),
      with("tag-bytes 1181\n", ""),
      with("audio-length-at 1119\n", ""),
      with("body 1048576\n", ""),
      with("certain 1049757\n", ""),
      with("validator \"5e1f-1a2b3c\"", "validator "),
      with("validator \"5e1f-1a2b3c\"", "validator \"\xE2\x82\xAC\""),
      with("validator \"5e1f-1a2b3c\"", "validator \"a\tb\""),
      with("tag tagged", "tag undecided"),
      with("tag tagged", "tag"),
      with("length 3145728", "length 03145728"),
      with("length 3145728", "length -1"),
      with("length 3145728", "length 1234567890123456789"),
      with("length 3145728", "length 3e6"),
      with("length 3145728", "length  3145728"),
      with("body 1048576", "body 3145729"),                  // more body than the whole
      with("body 1048576", "body 1048575"),                  // less body than the audio held
      with("certain 1049757", "certain 1180"),               // less than the tag
      with("tag-bytes 1181", "tag-bytes 0"),                 // tagged without a tag
      with("audio-length-at 1119", "audio-length-at 1142"),  // its digits past the tag
      with("audio-length-at 1119", "audio-length-at 9"),     // inside the tag's header
      with("tag tagged", "tag not-mpeg"),                    // untagged with a tag and its digits
      "<html>\n",
  };
  for (const std::string& file : rows) {
    SCOPED_TRACE(file);
    EXPECT_EQ(parse_resume_record(file), std::nullopt);
  }
  // An embedded NUL is rejected too. The explicit length makes the view keep it.
  EXPECT_EQ(parse_resume_record(std::string_view("orvendel-part 1\0\n", 17)), std::nullopt);
}

TEST(UnfinishedFile, ItsRecordIsWrittenBesideItWhole) {
  TemporaryFolder folder;
  const Text path = folder.path().string();
  const TrackAtQuality key{"945003", AudioQuality::kHigh};
  // No record yet reads as none rather than as an error.
  EXPECT_EQ(read_resume_record(path, key), std::nullopt);  // none yet

  // 0 means success. Failures come back as errno values, as the EINVAL and ENOENT checks show.
  ASSERT_EQ(write_resume_record(path, key, kTagged), 0);
  ResumeRecord later = kTagged;
  later.body_bytes += 4096;
  later.certain_bytes += 4096;
  // The second write replaces the first, and the record file is the only file left in the folder.
  ASSERT_EQ(write_resume_record(path, key, later), 0);
  EXPECT_EQ(read_resume_record(path, key), later);
  EXPECT_EQ(read_resume_record(path, {"945003", AudioQuality::kNormal}), std::nullopt);
  EXPECT_EQ(testing::files_under(folder.path()),
            std::set<std::string>{".orvendel-945003-high.resume"});

  // An id that yields no name gives EINVAL. A folder that does not exist gives ENOENT.
  EXPECT_EQ(write_resume_record(path, {"94/5", AudioQuality::kHigh}, kTagged), EINVAL);
  EXPECT_EQ(write_resume_record(path + "/missing", key, kTagged), ENOENT);
  // A damaged record on disk reads as none, the same as no record.
  std::ofstream(folder / ".orvendel-945003-high.resume") << "orvendel-part 1\nbody 1\n";
  EXPECT_EQ(read_resume_record(path, key), std::nullopt);
}

// The part must hold at least certain_bytes, 500 here. Bytes past that are cut back, so 730 keeps
// 500, while 499 or 0 keeps nothing. It needs some body but not the whole (body 1000 equals the
// length), a validator, and a length. Body must be at least the audio held, certain minus tag, 500
// - 100 = 400, so 300 fails. Body beyond that, 450 here, is accepted. When untagged, body may not
// pass certain, so 401 fails.
TEST(UnfinishedFile, IsKeptUpToWhatReachedTheDisk) {
  const ResumeRecord record{.version = {1000, "\"e\""},
                            .tag = TagOutcome::kTagged,
                            .tag_bytes = 100,
                            .audio_length_at = 40,
                            .body_bytes = 400,
                            .certain_bytes = 500};
  const auto changed = [&record](auto change) {
    ResumeRecord r = record;
    change(r);
    return r;
  };
  const ResumePoint keep{.version = {1000, "\"e\""},
                         .body_bytes = 400,
                         .file_bytes = 500,
                         .tag = TagOutcome::kTagged,
                         .tag_bytes = 100,
                         .audio_length_at = 40};
  const struct {
    const char* what;
    ResumeRecord record;
    std::int64_t part_size;
    std::optional<ResumePoint> want;
  } rows[] = {
      {"as recorded", record, 500, keep},
      {"written past the last sync: cut back", record, 730, keep},
      {"shorter than vouched for", record, 499, std::nullopt},
      {"nothing there", record, 0, std::nullopt},
      {"no body yet", changed([](ResumeRecord& r) {
         r.body_bytes = 0;
         r.certain_bytes = 100;
       }),
       100, std::nullopt},
      {"the whole body, never put in place", changed([](ResumeRecord& r) { r.body_bytes = 1000; }),
       1100, std::nullopt},
      {"no validator", changed([](ResumeRecord& r) { r.version.validator = ""; }), 500,
       std::nullopt},
      {"no length", changed([](ResumeRecord& r) { r.version.length.reset(); }), 500, std::nullopt},
      {"numbers that disagree", changed([](ResumeRecord& r) { r.body_bytes = 300; }), 500,
       std::nullopt},
      {"an incoming tag replaced: more body than audio",
       changed([](ResumeRecord& r) { r.body_bytes = 450; }), 500,
       ResumePoint{keep.version, 450, 500, TagOutcome::kTagged, 100, 40}},
      {"saved as it came",
       ResumeRecord{.version = {1000, "\"e\""},
                    .tag = TagOutcome::kNotMpeg,
                    .body_bytes = 400,
                    .certain_bytes = 400},
       400, ResumePoint{keep.version, 400, 400, TagOutcome::kNotMpeg, 0, 0}},
      {"saved as it came, with more body than it holds",
       ResumeRecord{.version = {1000, "\"e\""},
                    .tag = TagOutcome::kNotMpeg,
                    .body_bytes = 401,
                    .certain_bytes = 400},
       400, std::nullopt},
      {"more body replaced than the largest incoming tag", changed([](ResumeRecord& r) {
         // At 2 MiB of length the body stays under the whole. Only its excess over the 400 audio
         // bytes, 1 MiB plus one, rejects it.
         r.version.length = 2 << 20;
         r.body_bytes = 400 + (1 << 20) + 1;
       }),
       500, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(resume_point(r.record, r.part_size), r.want);
  }
}

// What is kept feeds the resume rule as a cut-off transfer's would: the
// next request asks for the rest of the body with the validator, and the
// server's answer to it is placed after what is kept.
TEST(UnfinishedFile, IsContinuedByTheResumeRule) {
  // A part of 2000000 bytes holds more than the 1049757 vouched for, so it is cut back and kept.
  const std::optional<ResumePoint> keep = resume_point(kTagged, 2000000);
  ASSERT_TRUE(keep.has_value());
  // The request resumes from body_bytes, 1048576, not from the 1049757 bytes on disk. The tag
  // bytes ahead of the body are not counted in it.
  const AudioRequest request =
      next_request({.url = "http://h.t/a.mp3"}, keep->version, keep->body_bytes);
  EXPECT_EQ(request.resume_from, 1048576);
  EXPECT_EQ(request.validator, "\"5e1f-1a2b3c\"");
  EXPECT_EQ(request.length, 3145728);
  // Range asks for everything from the kept body onward. Under standard HTTP, If-Range with the
  // validator has the server send the whole file instead if it has changed.
  EXPECT_EQ(resume_header_lines(request.resume_from, request.validator),
            "\r\nRange: bytes=1048576-\r\nIf-Range: \"5e1f-1a2b3c\"");
  // A 206 starting where asked and covering the remaining 3145728 - 1048576 = 2097152 bytes is
  // used as the rest, placed at 1048576 of the 3145728-byte whole.
  EXPECT_EQ(place_body(request.resume_from, request.length, 206, "bytes 1048576-3145727/3145728",
                       2097152),
            (BodyPlace{BodyUse::kRest, 1048576, 3145728}));
  // The file goes on rather than starting over, since the answer starts exactly where the kept
  // body ends.
  EXPECT_EQ(file_step(1048576, keep->body_bytes), FileStep::kContinue);
}

TEST(UnfinishedFile, ItsNamesAreToldFromEveryOtherFile) {
  const struct {
    Text name;
    bool unfinished;
  } rows[] = {
      {".orvendel-945003-high.part", true},
      {".orvendel-Ab12xZ.part", true},
      {".orvendel-1-normal.resume", true},
      {".orvendel-.part", true},
      {".orvendel-album", false},
      {"a.part", false},
      {".orvendel-5-high.part.mp3", false},
      {"orvendel-4-high.part", false},
      {".orvendel.part", false},
      {"第1集.mp3"_gbk, false},
  };
  for (const auto& r : rows) EXPECT_EQ(is_unfinished_file_name(r.name), r.unfinished) << r.name;
}

// Of a folder's parts, those a key asks for with a record that vouches for
// what the part holds.
TEST(UnfinishedFile, ThePartsAKilledRunLeftAreFoundWithTheirRecords) {
  TemporaryFolder folder;
  const Text path = folder.path().string();
  // Writes a part of the given size filled with 'a' bytes, and its record when one is given.
  const auto leave = [&](const std::string& id, std::size_t part_size,
                         std::optional<std::string> record) {
    std::ofstream(folder / (".orvendel-" + id + "-high.part")) << std::string(part_size, 'a');
    if (record) std::ofstream(folder / (".orvendel-" + id + "-high.resume")) << *record;
  };
  const std::string record = render_resume_record(kTagged);
  leave("1", 1049757, record);                                  // as recorded
  leave("2", 1049757 + 300, record);                            // written past its last sync
  leave("3", 1049756, record);                                  // shorter than vouched for
  leave("4", 1049757, "orvendel-part 1\n");                     // its record damaged
  leave("5", 1049757, std::nullopt);                            // no record
  std::ofstream(folder / ".orvendel-6-high.resume") << record;  // no part
  leave("7", 1049757, record);                                  // asked for by no key
  std::set<TrackAtQuality> keys;
  // Key 8 has no files. Key 7 is asked at normal quality while its files are high.
  for (const char* id : {"1", "2", "3", "4", "5", "6", "8"}) keys.insert({id, AudioQuality::kHigh});
  keys.insert({"7", AudioQuality::kNormal});
  // Parts 1 and 2 both give this point, since part 2's extra 300 bytes are cut back.
  const std::optional<ResumePoint> point = resume_point(kTagged, 1049757);
  ASSERT_TRUE(point.has_value());
  const std::map<TrackAtQuality, ResumePoint> want = {{{"1", AudioQuality::kHigh}, *point},
                                                      {{"2", AudioQuality::kHigh}, *point}};
  std::vector<Text> names;
  for (const std::string& name : testing::files_under(folder.path())) names.push_back(name);
  EXPECT_EQ(continuable_parts(path, names, keys), want);
  // Only the folder's names count: a part not among them is not looked at.
  EXPECT_EQ(continuable_parts(path, {}, keys), (std::map<TrackAtQuality, ResumePoint>{}));
}

// A file with an unfinished-file name goes unless some continued key matches its id and quality,
// whether it is a part or a record. Names of any other form are never returned. Ab12xZ and the
// empty middle fit no id-quality key, so they go even when every key is continued. Key 2-high
// keeps its part with no record. The key a/b changes nothing. Stale names come back in the order
// given.
TEST(UnfinishedFile, WhatNoTrackContinuesGoes) {
  const std::vector<Text> names = {
      ".orvendel-1-high.part",     ".orvendel-1-high.resume", ".orvendel-2-high.part",
      ".orvendel-Ab12xZ.part",     ".orvendel-album",         "第1集.mp3"_gbk,
      ".orvendel-1-normal.resume", ".orvendel-3-high.resume", "orvendel-4-high.part",
      ".orvendel-5-high.part.mp3", ".orvendel-.part"};
  const struct {
    std::set<TrackAtQuality> continued;
    std::vector<Text> stale;
  } rows[] = {
      {{{"1", AudioQuality::kHigh}},
       {".orvendel-2-high.part", ".orvendel-Ab12xZ.part", ".orvendel-1-normal.resume",
        ".orvendel-3-high.resume", ".orvendel-.part"}},
      {{},
       {".orvendel-1-high.part", ".orvendel-1-high.resume", ".orvendel-2-high.part",
        ".orvendel-Ab12xZ.part", ".orvendel-1-normal.resume", ".orvendel-3-high.resume",
        ".orvendel-.part"}},
      {{{"1", AudioQuality::kNormal},
        {"2", AudioQuality::kHigh},
        {"3", AudioQuality::kHigh},
        {"1", AudioQuality::kHigh},
        {"a/b", AudioQuality::kHigh}},
       {".orvendel-Ab12xZ.part", ".orvendel-.part"}},
  };
  for (const auto& r : rows) EXPECT_EQ(stale_unfinished_files(names, r.continued), r.stale);
}

}  // namespace
}  // namespace orvendel

/*
 * Drives TaggedAudioWriter over a MemoryFile with a table of bodies, each cut into pieces in
 * several ways, and checks that every finished file is either our tag followed by the body's audio
 * with any incoming tag dropped, or the body exactly as it came. bodies() gives the bodies and
 * their expected outcomes, splits() the cut points, and pieces() turns cut points into views of
 * the body. expect_written is the single check of a finished file against its report. Further
 * tests continue a cut body from the report's body_bytes, restart it, build a writer from an
 * earlier report, refuse impossible reports, and cover a failed render, a failing sink and a
 * repeated finish.
 */
#include "tags/tagged_audio_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sample_platform/catalogue.h"
#include "tests/tags/tag_bytes.h"

namespace orvendel {
namespace {

using namespace std::string_literals;
using testing::MemoryFile;
using Quality = sample::Quality;

using testing::kOwner;

// Every writer in these tests is given fields_of("1001001") whatever its body, so expect_written
// compares the tag it reads back against those fields.
TrackTag fields_of(const std::string& id) {
  return {.title = "Title " + id,
          .album = "Album",
          .track_number = 2,
          .track_count = 5,
          .owner = kOwner,
          .track_id = id,
          .quality = "high"};
}

// The track is dereferenced without a check, so id must be in the sample catalogue.
std::string served(const std::string& id) {
  return sample::audio_bytes(*sample::catalogue().find_track(id), Quality::kHigh);
}

// A body, what it must come to and how many bytes of tag it arrived with.
struct Body {
  const char* name;
  std::string bytes;
  TagOutcome outcome;
  // The bytes of the tag the body starts with, which the writer drops; 0 when there is none, so
  // the expected audio is the whole body.
  std::size_t incoming_tag_bytes = 0;
};

std::vector<Body> bodies() {
  const std::string audio = served("1001001");
  const std::string singer = testing::id3_frame(3, "TPE1", testing::text_body("Singer"));
  // An incoming tag of exactly the largest size taken apart, and one a byte larger.
  const auto tag_of = [&](std::size_t whole) {
    // Builds a v2.3 tag of exactly whole bytes: a 10-byte header, the one TPE1 frame, and NUL
    // padding for the rest. Given kLargestIncomingTag it is the largest tag still taken apart; one
    // byte more and the writer must refuse it as kIncomingTagTooLarge.
    return testing::id3_tag(3, singer, whole - 10 - singer.size());
  };
  const std::size_t largest = kLargestIncomingTag;
  // A v2.3 header whose syncsafe size bytes 0, 0, 1, 0 give 1 << 7 = 128, matching the 128 bytes
  // of 0xFF that follow. The size is sound but the frames are unreadable; the writer must still
  // drop all garbage.size() = 138 bytes and tag the audio.
  const std::string garbage = "ID3\x03\0\0\0\0\x01\0"s + std::string(128, '\xFF');
  const sample::Track& tagged = *sample::catalogue().find_track("5001002");
  return {
      {"MPEG", audio, TagOutcome::kTagged},
      {"MPEG after its own v2.4 tag", served("5001002"), TagOutcome::kTagged,
       sample::served_tag_bytes(tagged, Quality::kHigh)},
      {"not MPEG", served("7001009"), TagOutcome::kNotMpeg},
      {"a tag of 1 MiB", tag_of(largest) + audio, TagOutcome::kTagged, largest},
      {"a tag of 1 MiB and a byte", tag_of(largest + 1) + audio, TagOutcome::kIncomingTagTooLarge},
      {"a tag claiming 200 MiB", "ID3\x04\0\0"s + testing::syncsafe(200u << 20) + audio,
       TagOutcome::kIncomingTagTooLarge},
      {"a tag of garbage", garbage + audio, TagOutcome::kTagged, garbage.size()},
      {"frames past the window", std::string(kFrameSearchWindow, 'j') + audio,
       TagOutcome::kNotMpeg},
      {"two bytes", "ab", TagOutcome::kNotMpeg},
      {"nothing", "", TagOutcome::kNotMpeg},
  };
}

// Checks a file the writer finished against the body it was given.
void expect_written(const Body& body, const MemoryFile& file, const TaggingReport& report) {
  // A body left untagged must report no tag and count all of it as audio, and the file must hold
  // exactly the body.
  EXPECT_EQ(report.outcome, body.outcome);
  EXPECT_EQ(report.body_bytes, static_cast<std::int64_t>(body.bytes.size()));
  if (body.outcome != TagOutcome::kTagged) {
    EXPECT_EQ(report.tag_bytes, 0);
    EXPECT_EQ(report.audio_bytes, report.body_bytes);
    EXPECT_TRUE(file.bytes() == body.bytes) << "untagged: not the body as it came";
    return;
  }
  // The audio the writer must keep is the body with its incoming tag removed. The file must hold
  // our tag and then exactly these bytes.
  const std::string audio = body.bytes.substr(body.incoming_tag_bytes);
  const std::size_t tag_bytes = static_cast<std::size_t>(report.tag_bytes);
  EXPECT_EQ(report.audio_bytes, static_cast<std::int64_t>(audio.size()));
  ASSERT_EQ(file.bytes().size(), tag_bytes + audio.size());
  EXPECT_TRUE(file.bytes().substr(tag_bytes) == audio) << "the audio after our tag changed";
  // The program's own reader must find our tag at the file's start, with the same sizes as the
  // report and the fields given to the writer.
  const std::optional<SavedTag> saved = read_saved_tag(file.bytes(), kOwner);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->tag_bytes, tag_bytes);
  EXPECT_EQ(saved->audio_bytes, audio.size());
  EXPECT_EQ(saved->fields, fields_of("1001001"));
}

// Where a body is cut into pieces.
struct Split {
  const char* name;
  std::function<std::vector<std::size_t>(const Body&)> cuts;  // offsets, in any order
};

std::vector<Split> splits() {
  // Cuts at step, 2 * step, and so on, staying below both until and the body's size. With step 1
  // and until 700, a long body gets cuts 1 to 699, so its first 700 bytes arrive one at a time and
  // the rest in one piece.
  const auto every = [](std::size_t step, std::size_t until) {
    return [=](const Body& b) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = step; at < std::min(until, b.bytes.size()); at += step)
        cuts.push_back(at);
      return cuts;
    };
  };
  return {
      {"one piece", [](const Body&) { return std::vector<std::size_t>{}; }},
      {"inside the incoming tag, inside the first frame header, at 64 KiB",
       [](const Body& b) {
         const std::size_t tag = b.incoming_tag_bytes;
         // The cuts fall inside the incoming tag, at its end, two bytes into whatever follows, and
         // at kFrameSearchWindow. A body without an incoming tag gets cuts 3, 0 and 2; the cut at
         // 0 yields an empty first piece, which the writer must accept.
         return std::vector<std::size_t>{tag / 2 + 3, tag, tag + 2, kFrameSearchWindow};
       }},
      {"a byte a piece, then the rest", every(1, 700)},
      {"pieces of 1000 bytes", every(1000, std::size_t{4} << 20)},
      {"pieces of 256 KiB", every(256 << 10, std::size_t{4} << 20)},
  };
}

// Adds the body's end, sorts, drops duplicate cuts and cuts past the end, then slices between
// consecutive cuts. A 10-byte body with cuts {7, 3, 3, 20} gives {3, 7, 10}, so pieces of 3, 4 and
// 3 bytes. Removing duplicates keeps empty pieces out of the middle. An empty body gives one empty
// piece.
std::vector<std::string_view> pieces(std::string_view body, std::vector<std::size_t> cuts) {
  cuts.push_back(body.size());
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  cuts.erase(std::upper_bound(cuts.begin(), cuts.end(), body.size()), cuts.end());
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    out.push_back(body.substr(from, cut - from));
    from = cut;
  }
  return out;
}

TEST(TaggedAudioWriter, EachBodyIsTaggedOrKeptAsItCameWhereverItIsCut) {
  for (const Body& body : bodies()) {
    for (const Split& split : splits()) {
      SCOPED_TRACE(std::string(body.name) + ", " + split.name);
      MemoryFile file;
      TaggedAudioWriter writer(file, fields_of("1001001"));
      std::int64_t consumed = 0;
      for (const std::string_view piece : pieces(body.bytes, split.cuts(body))) {
        ASSERT_TRUE(writer.write(piece));
        consumed += static_cast<std::int64_t>(piece.size());
        // A continuation asks from the body's count, whatever the file holds.
        ASSERT_EQ(writer.report().body_bytes, consumed);
        // Whatever the cuts, the head the writer holds back must stay within kMostHeadBytes.
        ASSERT_LE(writer.held_capacity(), kMostHeadBytes);
      }
      ASSERT_TRUE(writer.finish());
      expect_written(body, file, writer.report());
    }
  }
}

// A transfer cut off and continued feeds the writer the rest from its body
// count; one whose server sends the whole body again restarts it. Both end
// as the body in one piece does.
TEST(TaggedAudioWriter, ContinuingOrRestartingACutBodyGivesTheSameFile) {
  for (const Body& body : bodies()) {
    for (const Split& split : splits()) {
      const std::vector<std::string_view> parts = pieces(body.bytes, split.cuts(body));
      // Cuts after pieces 1, 3, 7, 15 and so on, so splits with hundreds of pieces are sampled
      // rather than tried at every piece.
      for (std::size_t cut = 1; cut < parts.size(); cut = cut * 2 + 1) {
        SCOPED_TRACE(std::string(body.name) + ", " + split.name + ", cut after piece " +
                     std::to_string(cut));
        MemoryFile continued, restarted;
        TaggedAudioWriter resuming(continued, fields_of("1001001"));
        TaggedAudioWriter again(restarted, fields_of("1001001"));
        for (std::size_t i = 0; i < cut; ++i) {
          ASSERT_TRUE(resuming.write(parts[i]));
          ASSERT_TRUE(again.write(parts[i]));
        }
        // The continuation: "Range: bytes=<body_bytes>-", the rest in one piece.
        const auto from = static_cast<std::size_t>(resuming.report().body_bytes);
        // The file past our tag never holds more body than body_bytes counts, so continuing from
        // body_bytes never writes a byte twice.
        ASSERT_LE(continued.bytes().size() - static_cast<std::size_t>(resuming.report().tag_bytes),
                  from);
        ASSERT_TRUE(resuming.write(std::string_view(body.bytes).substr(from)));
        ASSERT_TRUE(resuming.finish());
        expect_written(body, continued, resuming.report());
        // The whole body anew, in the same pieces.
        ASSERT_TRUE(again.restart());
        EXPECT_EQ(again.report().body_bytes, 0);
        EXPECT_TRUE(restarted.bytes().empty());
        for (const std::string_view piece : parts) ASSERT_TRUE(again.write(piece));
        ASSERT_TRUE(again.finish());
        expect_written(body, restarted, again.report());
      }
    }
  }
}

// A process that ended in the middle of a body leaves the file and its
// writer's report (a part and its side file); a writer made from the
// report, on those bytes, takes the rest from the report's body count and
// ends as the body in one piece does, the audio length written at the
// digits the report names.
TEST(TaggedAudioWriter, AWriterMadeFromAnothersReportContinuesItsFile) {
  for (const Body& body : bodies()) {
    // splits()[3] is the split into pieces of 1000 bytes.
    const std::vector<std::string_view> parts = pieces(body.bytes, splits()[3].cuts(body));
    for (std::size_t cut = 1; cut < parts.size(); cut = cut * 2 + 1) {
      SCOPED_TRACE(std::string(body.name) + ", cut after piece " + std::to_string(cut));
      MemoryFile first;
      TaggedAudioWriter earlier(first, fields_of("1001001"));
      for (std::size_t i = 0; i < cut; ++i) ASSERT_TRUE(earlier.write(parts[i]));
      const TaggingReport left = earlier.report();
      // A report still kUndecided is skipped, because no side file records such a file.
      if (left.outcome == TagOutcome::kUndecided) continue;  // no side file records such a file
      MemoryFile found = first;                              // as the next process finds it
      TaggedAudioWriter later(found, fields_of("1001001"), left);
      // A writer built from a report must start out reporting exactly that report.
      EXPECT_EQ(later.report(), left);
      ASSERT_TRUE(later.write(
          std::string_view(body.bytes).substr(static_cast<std::size_t>(left.body_bytes))));
      ASSERT_TRUE(later.finish());
      expect_written(body, found, later.report());
      if (left.outcome == TagOutcome::kTagged) {
        // After finish, the audio-length field at audio_length_at must hold the final audio length
        // as RenderedTag renders it, 2 * kAudioBytesDigits bytes of it.
        EXPECT_EQ(found.bytes().substr(static_cast<std::size_t>(left.audio_length_at),
                                       2 * kAudioBytesDigits),
                  RenderedTag{}.audio_bytes_field(
                      static_cast<std::uint64_t>(later.report().audio_bytes)));
      }
    }
  }
}

TEST(TaggedAudioWriter, AReportNoWriterCouldHaveLeftFailsEveryCall) {
  // A consistent tagged report. Each row below changes one field so the report breaks a rule a
  // writer keeps: an outcome other than undecided, a tag when tagged and none otherwise, length
  // digits inside the tag and the file, body_bytes at least audio_bytes, and audio_bytes not
  // negative.
  const TaggingReport tagged{.outcome = TagOutcome::kTagged,
                             .body_bytes = 5000,
                             .audio_bytes = 4990,
                             .tag_bytes = 1181,
                             .audio_length_at = 1119};
  const auto with = [&tagged](auto change) {
    TaggingReport r = tagged;
    change(r);
    return r;
  };
  const struct {
    const char* name;
    TaggingReport report;
  } rows[] = {
      {"undecided", with([](TaggingReport& r) { r.outcome = TagOutcome::kUndecided; })},
      {"tagged without a tag", with([](TaggingReport& r) { r.tag_bytes = 0; })},
      {"the digits past the tag", with([](TaggingReport& r) { r.audio_length_at = 1142; })},
      {"the digits before the file", with([](TaggingReport& r) { r.audio_length_at = -1; })},
      {"untagged with a tag", with([](TaggingReport& r) { r.outcome = TagOutcome::kNotMpeg; })},
      {"less body than audio", with([](TaggingReport& r) { r.body_bytes = 4989; })},
      {"audio below nothing", with([](TaggingReport& r) { r.audio_bytes = -1; })},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MemoryFile file;
    ASSERT_TRUE(file.write("what the earlier process left"));
    // Given such a report, the writer must refuse write, finish and restart alike and leave the
    // earlier bytes untouched.
    TaggedAudioWriter writer(file, fields_of("1001001"), r.report);
    EXPECT_FALSE(writer.write("more"));
    EXPECT_FALSE(writer.finish());
    EXPECT_FALSE(writer.restart());
    EXPECT_EQ(file.bytes(), "what the earlier process left");
  }
}

TEST(TaggedAudioWriter, AHeldHeadIsCountedBeforeAnyOfItIsOnDisk) {
  // bodies()[1] starts with its own v2.4 tag. Feeding half of that tag leaves the writer
  // undecided, with the bytes counted but nothing written yet.
  const Body tagged = bodies()[1];
  MemoryFile file;
  TaggedAudioWriter writer(file, fields_of("1001001"));
  ASSERT_TRUE(
      writer.write(std::string_view(tagged.bytes).substr(0, tagged.incoming_tag_bytes / 2)));
  const TaggingReport cut = writer.report();
  EXPECT_EQ(cut.outcome, TagOutcome::kUndecided);
  EXPECT_EQ(cut.body_bytes, static_cast<std::int64_t>(tagged.incoming_tag_bytes / 2));
  EXPECT_EQ(cut.audio_bytes, 0);
  EXPECT_TRUE(file.bytes().empty());  // the resumption offset is not the file's size
}

TEST(TaggedAudioWriter, ATagThatCannotBeRenderedLeavesTheBodyAsItCame) {
  const std::string body = served("5001002");
  MemoryFile file;
  // A renderer that yields no tag makes the writer keep the body as it came, count all of it as
  // audio and report kTagNotRendered.
  TaggedAudioWriter writer(
      file, fields_of("1001001"),
      [](const TrackTag&, std::string_view) -> std::optional<RenderedTag> { return std::nullopt; });
  ASSERT_TRUE(writer.write(body));
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(writer.report().outcome, TagOutcome::kTagNotRendered);
  EXPECT_EQ(writer.report().audio_bytes, static_cast<std::int64_t>(body.size()));
  EXPECT_TRUE(file.bytes() == body);
}

TEST(TaggedAudioWriter, AFileThatFailsFailsEveryLaterCall) {
  const std::string body = served("5001002");
  // The body goes in three pieces: two thirds of body.size() / 3 bytes each, and the rest.
  const std::size_t third = body.size() / 3;
  struct Row {
    const char* name;
    int writes_that_work;  // -1: every one
    bool overwrite_works;
    int failing_call;  // 0 to 2: the piece whose write fails; 3: finish
  } rows[] = {
      {"the tag", 0, true, 0},
      {"the held audio after the tag", 1, true, 0},
      {"a later piece", 2, true, 1},
      {"the length written over", -1, false, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryFile file;
    // A sink allowing 0 writes fails on the tag within piece 0, one allowing 1 fails on the held
    // audio after it, still in piece 0, and one allowing 2 fails within piece 1. The row with
    // overwrite off fails only at finish, where the length is written over.
    file.fail_writes_after(row.writes_that_work);
    if (!row.overwrite_works) file.fail_overwrite();
    TaggedAudioWriter writer(file, fields_of("1001001"));
    const std::string_view parts[] = {std::string_view(body).substr(0, third),
                                      std::string_view(body).substr(third, third),
                                      std::string_view(body).substr(2 * third)};
    for (int call = 0; call < 3; ++call)
      EXPECT_EQ(writer.write(parts[call]), call < row.failing_call) << "piece " << call;
    EXPECT_EQ(writer.finish(), false);
    EXPECT_FALSE(writer.restart());
    EXPECT_FALSE(writer.write("more"));
  }
}

TEST(TaggedAudioWriter, FinishIsOnceAndTheBodyEndsThere) {
  const std::string body = served("1001001");
  MemoryFile file;
  TaggedAudioWriter writer(file, fields_of("1001001"));
  ASSERT_TRUE(writer.write(body));
  ASSERT_TRUE(writer.finish());
  const std::string finished = file.bytes();
  // A second finish succeeds without changing the file, and a write after finish is refused.
  EXPECT_TRUE(writer.finish());  // nothing more
  EXPECT_FALSE(writer.write("late"));
  EXPECT_TRUE(file.bytes() == finished);
}

}  // namespace
}  // namespace orvendel

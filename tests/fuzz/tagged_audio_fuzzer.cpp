// The streaming writer of tagged audio on any body a server could send, cut
// into pieces anywhere: it never holds more than its cap, counts every byte
// of the body, leaves a body it does not tag byte for byte as it came, and
// a body it tags is its tag followed by the body less the incoming tag, the
// tag recording that length. A continued and a restarted body end the same.
//
// Input: switches, then four bytes of piece lengths (each 1 to 256, used in
// turn; a zero byte: a piece of 64 KiB), then the body. Switch 0: the body
// is also cut after its first pieces, continued from its count and, with a
// second writer, restarted and written anew; both must equal the first
// file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3_tag.h"
#include "tags/mpeg_audio.h"
#include "tags/tagged_audio_writer.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/tags/tag_bytes.h"

namespace {

using namespace orvendel;

const TrackTag kFields{.title = "第001集 Title",
                       .album = "Album",
                       .track_number = 3,
                       .track_count = 12,
                       .owner = "http://www.orvendel.com",
                       .track_id = "1001003",
                       .quality = "normal",
                       // Every field given, as a run gives them: an incoming
                       // frame of a field left empty would be kept.
                       .album_address = "http://www.orvendel.com/album/1001",
                       .name_template = "{title}"};

std::vector<std::string_view> cut(std::string_view body, std::string_view lengths) {
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; !body.empty(); ++i) {
    const unsigned code =
        lengths.empty() ? 0 : static_cast<unsigned char>(lengths[i % lengths.size()]);
    const std::size_t length = std::min(body.size(), code == 0 ? std::size_t{64} << 10 : code);
    pieces.push_back(body.substr(0, length));
    body.remove_prefix(length);
  }
  return pieces;
}

// Writes pieces (the first `first` of them, or all), checking the counts and the cap on the way.
void feed(TaggedAudioWriter& writer, const std::vector<std::string_view>& pieces, std::size_t first,
          std::string_view body) {
  std::int64_t consumed = writer.report().body_bytes;
  for (std::size_t i = 0; i < first && i < pieces.size(); ++i) {
    fuzz::check(writer.write(pieces[i]), "a write to memory succeeds", body);
    consumed += static_cast<std::int64_t>(pieces[i].size());
    fuzz::check(writer.report().body_bytes == consumed, "every byte of the body is counted", body);
    fuzz::check(writer.held_capacity() <= kMostHeadBytes, "never more held than the cap", body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::check;
  fuzz::FuzzInput in(data, size);
  std::string_view rest = in.rest();
  const std::string_view lengths = rest.substr(0, 4);
  rest.remove_prefix(lengths.size());
  const std::string_view body = rest;
  const std::vector<std::string_view> pieces = cut(body, lengths);

  testing::MemoryFile file;
  TaggedAudioWriter writer(file, kFields);
  feed(writer, pieces, pieces.size(), body);
  check(writer.finish(), "finishing in memory succeeds", body);
  const TaggingReport report = writer.report();
  check(report.body_bytes == static_cast<std::int64_t>(body.size()), "the whole body counted",
        body);

  const MpegDetection detection =
      detect_mpeg_audio(body.substr(0, std::min(body.size(), kMostHeadBytes)), true);
  if (report.outcome != TagOutcome::kTagged) {
    check(detection.verdict != MpegVerdict::kMpeg, "MPEG audio is tagged", body);
    check(file.bytes() == body, "an untagged body is saved as it came", body);
    check(report.tag_bytes == 0 && report.audio_bytes == report.body_bytes,
          "an untagged body is all audio", body);
  } else {
    check(detection.verdict == MpegVerdict::kMpeg, "only MPEG audio is tagged", body);
    const std::string_view audio = body.substr(detection.incoming_tag_bytes);
    const auto tag_bytes = static_cast<std::size_t>(report.tag_bytes);
    check(file.bytes().size() == tag_bytes + audio.size() &&
              std::string_view(file.bytes()).substr(tag_bytes) == audio,
          "a tagged body is our tag, then the body less its incoming tag", body);
    check(report.audio_bytes == static_cast<std::int64_t>(audio.size()), "the audio counted", body);
    const std::optional<SavedTag> saved = read_saved_tag(file.bytes(), kFields.owner);
    check(saved && saved->tag_bytes == tag_bytes && saved->audio_bytes == audio.size() &&
              saved->fields == kFields,
          "the tag reads back with the audio's length", body);
  }

  if (in.on(0) && pieces.size() > 1) {
    const std::size_t first = 1 + static_cast<std::size_t>(data[1 % size]) % (pieces.size() - 1);
    testing::MemoryFile continued;
    TaggedAudioWriter resuming(continued, kFields);
    feed(resuming, pieces, first, body);
    const auto from = static_cast<std::size_t>(resuming.report().body_bytes);
    check(resuming.write(body.substr(from)) && resuming.finish(), "a continuation succeeds", body);
    check(continued.bytes() == file.bytes(), "a continued body ends as a whole one", body);

    testing::MemoryFile restarted;
    TaggedAudioWriter again(restarted, kFields);
    feed(again, pieces, first, body);
    check(again.restart(), "a restart in memory succeeds", body);
    feed(again, pieces, pieces.size(), body);
    check(again.finish() && restarted.bytes() == file.bytes(),
          "a restarted body ends as a whole one", body);
  }
  return 0;
}

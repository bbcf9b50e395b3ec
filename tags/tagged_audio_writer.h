#pragma once
// Tagging audio as it streams to disk: a writer between a transfer's body
// pieces and the file, so that a file in place is always whole and tagged,
// and the audio bytes are written once, never moved to make room for a tag.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3_tag.h"
#include "tags/mpeg_audio.h"
#include "tags/own_tag.h"
#include "text/file_system.h"

namespace orvendel {

// The file a TaggedAudioWriter writes: TemporaryFile's operations, so that
// tests can use a file in memory.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Appends bytes; false when it failed.
  virtual bool write(std::string_view bytes) = 0;
  // Writes bytes over bytes written before, at offset from the file's start.
  virtual bool overwrite(std::int64_t offset, std::string_view bytes) = 0;
  // Empties the file to write it anew.
  virtual bool restart() = 0;
};

// A TemporaryFile as an AudioSink.
class TemporaryFileSink final : public AudioSink {
 public:
  explicit TemporaryFileSink(TemporaryFile& file) : file_(file) {}
  bool write(std::string_view bytes) override { return file_.write(bytes); }
  bool overwrite(std::int64_t offset, std::string_view bytes) override {
    return file_.overwrite(offset, bytes);
  }
  bool restart() override { return file_.restart(); }

 private:
  TemporaryFile& file_;
};

// What became of the tag.
enum class TagOutcome {
  kUndecided,            // not enough of the body yet to know (before finish() only)
  kTagged,               // MPEG audio behind our tag (with the incoming tag's frames)
  kNotMpeg,              // saved as it came: not MPEG audio
  kIncomingTagTooLarge,  // saved as it came: an incoming tag over kLargestIncomingTag
  kTagNotRendered,       // saved as it came: MPEG audio, but no tag could be rendered
};

struct TaggingReport {
  TagOutcome outcome = TagOutcome::kUndecided;
  // The bytes of the body consumed, an incoming tag included, whether on
  // disk or still held: what a continuation asks the rest from
  // ("Range: bytes=<body_bytes>-"). Never the file's size, which differs
  // by the tags.
  std::int64_t body_bytes = 0;
  // The bytes written after our tag: the audio (tagged), or the body as it
  // came (untagged). Bytes still held are not counted until written.
  std::int64_t audio_bytes = 0;
  // The length of our tag at the file's start; 0 unless tagged.
  std::int64_t tag_bytes = 0;
  // Where in our tag the audio length's digits stand
  // (RenderedTag::audio_bytes_at), written over by finish(); 0 unless tagged.
  std::int64_t audio_length_at = 0;

  friend bool operator==(const TaggingReport&, const TaggingReport&) = default;
};

// The tag the writer puts before the audio by default: render_own_tag
// when the audio arrived with no tag of its own (incoming ""), as most
// does, for a fraction of TagLib's work; render_track_tag, which merges
// the incoming tag's frames, otherwise and for fields render_own_tag
// declines. Either gives the same bytes for the same fields.
std::optional<RenderedTag> render_audio_tag(const TrackTag& fields, std::string_view incoming);

// Writes one body into file, tagged with fields when it is MPEG audio.
//
// The first bytes are held in memory until detect_mpeg_audio can tell
// (at most kMostHeadBytes, 1 MiB + 64 KiB: an incoming tag and the window
// after it); a first piece that tells by itself is not held. Then
//   MPEG: the merged tag (rendered once), the held bytes after the incoming
//         tag, and every later piece straight through;
//   else: the held bytes as they came and every later piece untouched.
// finish() writes the audio's length into the tag, in place.
//
// A cut-off body is continued by writing the rest's pieces after what came:
// the writer keeps its decision, what it holds and its counts; the file
// keeps what was written. A body that comes anew from its start begins with
// restart(). The first failure of file makes every later call false
// (the track fails as for any write failure); the tag itself never fails a
// body: one that cannot be rendered leaves it untagged (kTagNotRendered).
//
// A file an earlier writer left (another process's, which ended before the
// body did) is continued by a writer made from that writer's report: its
// decision stands, our tag is already at the file's start and the rest's
// pieces go after what is there; finish() writes the audio length over the
// digits the report says where to find.
class TaggedAudioWriter {
 public:
  // How the tag is rendered: render_audio_tag, or a stand-in in tests.
  using TagRenderer = std::optional<RenderedTag> (*)(const TrackTag& fields,
                                                     std::string_view incoming);

  // file must outlive the writer.
  TaggedAudioWriter(AudioSink& file, TrackTag fields, TagRenderer render = render_audio_tag);
  // Goes on after written, the report of a writer whose decision was made
  // and nothing held, on a file that holds exactly written.tag_bytes +
  // written.audio_bytes bytes (and the sink appends after them). A report
  // that cannot be such a writer's (kUndecided; negative counts; tagged
  // without a tag, or with the digits outside it; untagged with a tag or
  // digits; body_bytes below audio_bytes) makes a writer whose every call
  // fails, restart() included: the file is then not to be trusted.
  //   {kTagged, body 5000, audio 4990, tag 1181, digits at 1119}: the next
  //   piece goes at byte 6171; finish() writes 4990 + what came at 1119.
  TaggedAudioWriter(AudioSink& file, TrackTag fields, const TaggingReport& written,
                    TagRenderer render = render_audio_tag);

  // Consumes the next piece of the body (may be empty). false when file
  // failed, now or before.
  bool write(std::string_view piece);
  // The body comes anew from its first byte: the file is emptied, and the
  // decision, held bytes and counts start over. false when file fails.
  bool restart();
  // The body is whole: decides on what came if still undecided (a body too
  // short to tell is not MPEG), writes what is held and, when tagged, writes
  // the audio's length over the tag's digits. false when file fails. Called
  // again, it does nothing more; later pieces are refused (false).
  bool finish();

  TaggingReport report() const;
  // The memory reserved for held bytes; never above kMostHeadBytes.
  std::size_t held_capacity() const { return held_.capacity(); }

 private:
  // Appends what the detection may still need of piece to held_; the rest
  // of piece is returned, for after the decision.
  std::string_view hold(std::string_view piece);
  // Asks the detection about the held bytes when it is worth asking, and
  // settles them once it answers.
  bool decide(bool whole);
  // Acts on the detection's answer about head, the body's first bytes: our
  // tag and head less its incoming tag (MPEG), or head as it came.
  bool settle(const MpegDetection& detection, std::string_view head);
  bool write_file(std::string_view bytes);
  bool fail();

  AudioSink& file_;
  TrackTag fields_;
  TagRenderer render_;
  std::vector<char> held_;
  std::size_t ask_at_ = 0;  // the held length at which the detection is asked again
  TagOutcome outcome_ = TagOutcome::kUndecided;
  std::optional<RenderedTag> tag_;  // its bytes dropped once written
  std::int64_t tag_bytes_ = 0;
  std::int64_t body_bytes_ = 0;
  std::int64_t audio_bytes_ = 0;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace orvendel

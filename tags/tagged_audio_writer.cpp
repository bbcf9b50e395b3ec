/*
 * Streams one body into an AudioSink, holding its first bytes until detect_mpeg_audio gives a
 * verdict. Then it writes either a rendered tag followed by the audio past any incoming tag, or
 * the body exactly as it came. write passes pieces through hold and decide until settle acts on a
 * verdict, and later pieces go straight to the sink. finish forces a verdict on whatever is held,
 * then writes the count of audio bytes over the tag's digits. Every method shares the outcome, the
 * counts, the held buffer and failed_, which fail sets and which makes every later call return
 * false.
 */
#include "tags/tagged_audio_writer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace orvendel {
namespace {

// The detection is asked again only once this many more bytes are held (or
// all it asked for, when more): a head full of false frame headers is then
// scanned a bounded number of times, however small the pieces.
constexpr std::size_t kAskStep = 4096;

}  // namespace

// Only audio with no incoming tag tries render_own_tag. Its nullopt falls through to
// render_track_tag, which also merges an incoming tag. A bad_alloc there returns nullopt, so
// settle leaves the body untagged (kTagNotRendered) instead of letting the exception escape.
std::optional<RenderedTag> render_audio_tag(const TrackTag& fields, std::string_view incoming) {
  if (incoming.empty()) {
    try {
      if (std::optional<RenderedTag> own = render_own_tag(fields)) return own;
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }
  return render_track_tag(fields, incoming);
}

TaggedAudioWriter::TaggedAudioWriter(AudioSink& file, TrackTag fields, TagRenderer render)
    : file_(file), fields_(std::move(fields)), render_(render) {}

TaggedAudioWriter::TaggedAudioWriter(AudioSink& file, TrackTag fields, const TaggingReport& written,
                                     TagRenderer render)
    : TaggedAudioWriter(file, std::move(fields), render) {
  const bool tagged = written.outcome == TagOutcome::kTagged;
  const auto digits = static_cast<std::int64_t>(2 * kAudioBytesDigits);
  // The 2 * kAudioBytesDigits bytes starting at audio_length_at must lie inside the tag for finish
  // to overwrite them. An untagged report must carry zero for both fields.
  const bool tag_fits = tagged ? written.tag_bytes > 0 && written.audio_length_at >= 0 &&
                                     written.audio_length_at <= written.tag_bytes - digits
                               : written.tag_bytes == 0 && written.audio_length_at == 0;
  // A rejected report sets failed_, so write, finish and even restart refuse from then on.
  if (written.outcome == TagOutcome::kUndecided || !tag_fits || written.audio_bytes < 0 ||
      written.body_bytes < written.audio_bytes) {
    failed_ = true;
    return;
  }
  outcome_ = written.outcome;
  body_bytes_ = written.body_bytes;
  audio_bytes_ = written.audio_bytes;
  tag_bytes_ = written.tag_bytes;
  // On disk already: only where its digits stand is needed now.
  if (tagged) {
    tag_.emplace();
    tag_->audio_bytes_at = static_cast<std::size_t>(written.audio_length_at);
  }
}

bool TaggedAudioWriter::write(std::string_view piece) {
  if (failed_ || finished_) return false;
  // Every piece is counted, held or not, so body_bytes_ is always where a continuation resumes.
  body_bytes_ += static_cast<std::int64_t>(piece.size());
  if (outcome_ == TagOutcome::kUndecided) {
    if (held_.empty()) {
      // Mostly the first piece tells: it is then settled where it lies,
      // and no copy of it is held.
      const MpegDetection detection = detect_mpeg_audio(piece.substr(0, kMostHeadBytes), false);
      // The first piece is judged on at most kMostHeadBytes of it, but settle writes the whole
      // piece. A 2 MiB first piece that tells is written in one go, with nothing copied into
      // held_.
      if (detection.verdict != MpegVerdict::kNeedMore) return settle(detection, piece);
    }
    piece = hold(piece);
    if (!decide(false)) return false;
    // Still undecided means hold took the whole piece. A remainder exists only once held_ is full,
    // and decide always settles when full.
    if (outcome_ == TagOutcome::kUndecided) return true;  // all of it held
  }
  if (!write_file(piece)) return false;
  audio_bytes_ += static_cast<std::int64_t>(piece.size());
  return true;
}

bool TaggedAudioWriter::restart() {
  if (failed_) return false;
  if (!file_.restart()) return fail();
  // Swapping with an empty vector releases held_'s memory; clear would keep the capacity.
  std::vector<char>().swap(held_);
  ask_at_ = 0;
  outcome_ = TagOutcome::kUndecided;
  tag_.reset();
  tag_bytes_ = body_bytes_ = audio_bytes_ = 0;
  finished_ = false;
  return true;
}

bool TaggedAudioWriter::finish() {
  if (failed_) return false;
  if (finished_) return true;
  // With whole set, a body too short to tell ends as not MPEG instead of staying undecided.
  if (outcome_ == TagOutcome::kUndecided && !decide(true)) return false;
  finished_ = true;
  if (outcome_ != TagOutcome::kTagged) return true;
  // The digits sit at audio_bytes_at from the file's start, because our tag is the first thing
  // written.
  return file_.overwrite(static_cast<std::int64_t>(tag_->audio_bytes_at),
                         tag_->audio_bytes_field(static_cast<std::uint64_t>(audio_bytes_))) ||
         fail();
}

TaggingReport TaggedAudioWriter::report() const {
  return {
      .outcome = outcome_,
      .body_bytes = body_bytes_,
      .audio_bytes = audio_bytes_,
      .tag_bytes = tag_bytes_,
      .audio_length_at = tag_ ? static_cast<std::int64_t>(tag_->audio_bytes_at) : std::int64_t{0}};
}

std::string_view TaggedAudioWriter::hold(std::string_view piece) {
  // taken stops at the room left below kMostHeadBytes, so held_ never exceeds the cap.
  const std::size_t taken = std::min(piece.size(), kMostHeadBytes - held_.size());
  const std::size_t size = held_.size() + taken;
  // Grown by hand: a vector's own growth could reserve twice the cap.
  if (size > held_.capacity())
    held_.reserve(std::min(kMostHeadBytes, std::max(size, 2 * held_.capacity())));
  held_.insert(held_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(taken));
  return piece.substr(taken);
}

bool TaggedAudioWriter::decide(bool whole) {
  const bool full = held_.size() >= kMostHeadBytes;
  // Below ask_at_, the detection is skipped unless the body is whole or held_ is full.
  if (!whole && !full && held_.size() < ask_at_) return true;
  const std::string_view held(held_.data(), held_.size());
  MpegDetection detection = detect_mpeg_audio(held, whole);
  if (detection.verdict == MpegVerdict::kNeedMore) {
    if (!full) {
      // For example, held 100 bytes and needed 200 give ask_at_ = max(200, 100 + 4096) = 4196.
      ask_at_ = std::max(detection.needed, held.size() + kAskStep);
      return true;
    }
    detection.verdict = MpegVerdict::kNotMpeg;  // the detection never needs more than this
  }
  if (!settle(detection, held)) return false;
  // settle has already written the held bytes, so their memory is freed.
  std::vector<char>().swap(held_);
  return true;
}

bool TaggedAudioWriter::settle(const MpegDetection& detection, std::string_view head) {
  std::string_view audio = head;
  switch (detection.verdict) {
    case MpegVerdict::kMpeg:
      // The renderer gets only the incoming tag's bytes, which it may merge into ours.
      tag_ = render_(fields_, head.substr(0, detection.incoming_tag_bytes));
      if (tag_) {
        outcome_ = TagOutcome::kTagged;
        tag_bytes_ = static_cast<std::int64_t>(tag_->bytes.size());
        // Our tag goes to the sink before any audio, so audio_bytes_at is a file offset.
        if (!write_file(tag_->bytes)) return false;
        std::string().swap(tag_->bytes);  // on disk: only where its digits stand is needed now
        // The incoming tag is dropped; only what follows it is audio.
        audio.remove_prefix(detection.incoming_tag_bytes);
      } else {
        outcome_ = TagOutcome::kTagNotRendered;
      }
      break;
    case MpegVerdict::kIncomingTagTooLarge:
      outcome_ = TagOutcome::kIncomingTagTooLarge;
      break;
    default:
      outcome_ = TagOutcome::kNotMpeg;
  }
  // On every untagged outcome, audio is still the whole head, written as it came.
  if (!write_file(audio)) return false;
  audio_bytes_ += static_cast<std::int64_t>(audio.size());
  return true;
}

bool TaggedAudioWriter::write_file(std::string_view bytes) {
  // Empty input never reaches the sink. A failed write sets failed_ through fail.
  return bytes.empty() || file_.write(bytes) || fail();
}

bool TaggedAudioWriter::fail() {
  failed_ = true;
  return false;
}

}  // namespace orvendel

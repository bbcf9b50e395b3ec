/*
 * Implements TaggedTemporaryFile and the two transfer helpers. A file is made either plain (a
 * folder and an optional tag) or, through part_of, as a part tied to a track and quality. When
 * writer_ is present, it sits between the download and the TemporaryFile through sink_.
 * transfer_audio drives download_audio: begin decides whether a body may be written, write streams
 * its pieces, and the results are gathered into an AudioTransfer. save_url_to_file wraps one such
 * transfer and commits the file under its target only when the file is whole.
 */
#include "catalogue/audio_file.h"

#include <utility>

#include "web/resume_rule.h"

namespace orvendel {

namespace {

// The name a part of key is made under; an empty one (refused by
// TemporaryFile) when key has none.
KnownName part_name(const TrackAtQuality& key, std::optional<std::int64_t> keep) {
  // keep is the size the part on disk is cut to when it is continued; nullopt makes the part anew.
  return {.name = unfinished_file_name(key).value_or(""),
          .side_name = resume_record_name(key).value_or(""),
          .keep = keep};
}

}  // namespace

TaggedTemporaryFile::TaggedTemporaryFile(const Text& folder, std::optional<TrackTag> tag)
    : file_(folder), sink_(file_) {
  // Without a tag, writer_ stays empty and write() sends pieces straight to the file.
  if (tag) writer_.emplace(sink_, std::move(*tag));
}

TaggedTemporaryFile::TaggedTemporaryFile(const Text& folder, const TrackAtQuality& key,
                                         const KnownName& name)
    : file_(folder, name), sink_(file_), folder_(folder), key_(key) {
  // key_ is already set here, so the public write_behind keeps write-behind on for a part whatever
  // it is passed.
  file_.write_behind(true);
}

std::unique_ptr<TaggedTemporaryFile> TaggedTemporaryFile::part_of(
    const Text& folder, const TrackAtQuality& key, TrackTag tag,
    const std::optional<ResumePoint>& from) {
  std::unique_ptr<TaggedTemporaryFile> part;
  if (from) {
    // If the recorded part cannot be kept, this object is dropped and a new part is made below.
    part.reset(new TaggedTemporaryFile(folder, key, part_name(key, from->file_bytes)));
    if (part->ok()) {
      // The writer resumes with its report rebuilt from the record. audio_bytes is the file's
      // bytes less the tag's: for example, 5,000,000 file bytes with a 4,096-byte tag give
      // 4,995,904.
      part->writer_.emplace(part->sink_, std::move(tag),
                            TaggingReport{.outcome = from->tag,
                                          .body_bytes = from->body_bytes,
                                          .audio_bytes = from->file_bytes - from->tag_bytes,
                                          .tag_bytes = from->tag_bytes,
                                          .audio_length_at = from->audio_length_at});
      // The recorded version lets the next request ask for the rest with the recorded validator.
      // The recorded body makes keep_record wait for kResumeRecordEvery more before it writes
      // again.
      part->version_ = from->version;
      part->recorded_body_ = from->body_bytes;
      return part;
    }
  }
  // tag is moved only in the branch that returns, so it is still intact here.
  part.reset(new TaggedTemporaryFile(folder, key, part_name(key, std::nullopt)));
  part->writer_.emplace(part->sink_, std::move(tag));
  return part;
}

bool TaggedTemporaryFile::begin(const BodyBegins& body, const AudioRequest& request) {
  switch (file_step(body.offset, body_bytes())) {
    case FileStep::kRestart:
      // version_ is set only after a restart that succeeded, so a failed one leaves the old
      // version in place.
      if (!restart()) return false;
      version_ = {body.length, body.validator};
      return true;
    case FileStep::kContinue:
      // A 206 may leave its validator out: the one it was asked with stands.
      version_ = {body.length, body.validator.empty() ? request.validator : body.validator};
      return true;
    case FileStep::kRefuse:
      break;
  }
  // kRefuse, and any value the switch does not list, return false and leave version_ untouched.
  return false;
}

bool TaggedTemporaryFile::write(std::string_view piece) {
  // Only a file with a writer can keep resume records; part_of always gives a part a writer.
  if (!writer_) return file_.write(piece);
  if (!writer_->write(piece)) return false;
  if (key_) keep_record();
  return true;
}

void TaggedTemporaryFile::keep_record() {
  const TaggingReport now = writer_->report();
  // A record is due only when the tag is decided, the body's length is known and at least
  // kShortestRecordedBody, a validator exists, and no record was written before or at least
  // kResumeRecordEvery more body has come since the last one.
  if (now.outcome == TagOutcome::kUndecided || !version_.length ||
      *version_.length < kShortestRecordedBody || version_.validator.empty() ||
      (recorded_body_ && now.body_bytes - *recorded_body_ < kResumeRecordEvery))
    return;
  // Not tried again before as much more body has come, whether it is
  // written or not: a record that fails costs a continuation, never the file.
  recorded_body_ = now.body_bytes;
  // The part is synced before its record is written, so a record never counts bytes that are not
  // yet on disk. If the sync fails, no record is written, but recorded_body_ has already moved on.
  if (!file_.sync()) return;
  // certain_bytes is the file's size after the sync, and that size includes the tag's bytes.
  write_resume_record(folder_, *key_,
                      {.version = version_,
                       .tag = now.outcome,
                       .tag_bytes = now.tag_bytes,
                       .audio_length_at = now.audio_length_at,
                       .body_bytes = now.body_bytes,
                       .certain_bytes = file_.size()});
}

bool TaggedTemporaryFile::restart() {
  // The last record is forgotten, so a restarted body is recorded again from the first threshold.
  recorded_body_.reset();
  return writer_ ? writer_->restart() : file_.restart();
}

// With no writer, finishing only checks that the file saw no error.
bool TaggedTemporaryFile::finish() { return writer_ ? writer_->finish() : file_.error() == 0; }

std::int64_t TaggedTemporaryFile::body_bytes() const {
  return writer_ ? writer_->report().body_bytes : file_.size();
}

TagOutcome TaggedTemporaryFile::tag() const {
  return writer_ ? writer_->report().outcome : TagOutcome::kUndecided;
}

AudioTransfer transfer_audio(TaggedTemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress) {
  AudioTransfer transfer;
  // A file that is not ok() fetches nothing, and its error is reported below.
  if (file.ok()) {
    bool begun = false;
    const AudioDownload download = download_audio(
        request, {.begin =
                      [&](const BodyBegins& body) {
                        begun = file.begin(body, request);
                        return begun;
                      },
                  .data = [&](std::string_view piece) { return !begun || file.write(piece); },
                  .progress = on_progress});
    transfer.result.outcome =
        transfer_outcome(download.status, download.failure, download.complete());
    transfer.result.transfer = download.failure;
    transfer.result.http_status = download.status;
    // received counts the body's bytes in the file, those from earlier continuations included.
    transfer.result.received = file.body_bytes();
    transfer.result.announced = download.length;
    transfer.validator = download.validator;
    transfer.length = download.length;
    transfer.retry_after = download.retry_after;
    // A file in place is always whole and tagged.
    if (transfer.result.whole() && file.finish()) transfer.tag = file.tag();
  }
  // A file that could not be made or written outweighs the transfer, which
  // it cut short.
  if (file.error() != 0) {
    // A write error replaces whatever outcome the transfer reported, and its code is kept in
    // system_error.
    transfer.result.outcome = write_failure_outcome(file.error());
    transfer.result.system_error = file.error();
  }
  return transfer;
}

FetchResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                             const TrackTag& tag, const AudioProgress& on_progress) {
  const std::optional<Text> target = join_name(folder, file_name);
  if (!target) return {.outcome = FetchOutcome::kRefusedName};  // not one file in folder
  TaggedTemporaryFile file(folder, tag);
  // Write-behind is switched on only when the file will replace one already at the target.
  file.write_behind(file_exists(*target));
  FetchResult result = transfer_audio(file, {.url = url}, on_progress).result;
  // A commit that fails turns a whole transfer into a write failure.
  if (result.whole() && !file.commit(*target)) {
    result.outcome = write_failure_outcome(file.error());
    result.system_error = file.error();
  }
  return result;
}

}  // namespace orvendel

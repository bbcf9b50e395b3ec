#pragma once
// Saving one audio file: one transfer into a temporary file, through the
// writer that tags it as it streams, and what it came to.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "catalogue/fetch_outcome.h"
#include "catalogue/unfinished_file.h"
#include "tags/tagged_audio_writer.h"
#include "text/file_system.h"
#include "text/text_types.h"
#include "web/audio_download.h"
#include "web/resume_rule.h"

namespace orvendel {

// Hears how many bytes of the file there are, and its whole length when
// announced, as they arrive.
using AudioProgress = std::function<void(std::int64_t have, std::optional<std::int64_t> length)>;

// A temporary file that an audio body is written into: through a
// TaggedAudioWriter (our tag before MPEG audio, the body as it came
// otherwise), or as it comes when no tag is asked for. It lives from a
// track's first transfer to its last, so that a continuation goes on where
// a cut-off body stopped: what counts for that is the body's bytes
// (body_bytes), never the file's size, which the tags change.
//
// A track's part (part_of) is named for the track and quality
// (unfinished_file.h), and keeps its side file for a later run: once the
// tag is settled, and again each kResumeRecordEvery more of the body, the
// part is flushed to disk (fdatasync) and then the side file written with
// what the part holds up to there. Only a body whose response told both
// its length and a validator is recorded, since no other can be continued,
// and only one of kShortestRecordedBody (1 MiB) or more. A restart removes
// the side file before the part is emptied; the side file goes with the
// part when it is put in place or removed (TemporaryFile's KnownName), so
// an orderly end leaves neither.
class TaggedTemporaryFile {
 public:
  // A new temporary file in folder (TemporaryFile); tag: the fields of the
  // tag, nullopt to write the body untouched.
  TaggedTemporaryFile(const Text& folder, std::optional<TrackTag> tag);
  TaggedTemporaryFile(const TaggedTemporaryFile&) = delete;
  TaggedTemporaryFile& operator=(const TaggedTemporaryFile&) = delete;

  // key's part in folder, tagged with tag: continued from `from` (the
  // part there cut to from->file_bytes, the tag's decision and counts as
  // its record says) when given and the part can be kept so far; made
  // anew otherwise (a file of its name there, and its side file, removed
  // first), also when the part there is missing, shorter or no regular
  // file. Not ok() when key has no part name (unfinished_file_name) or the
  // part cannot be made. For the run that holds folder's lock only.
  static std::unique_ptr<TaggedTemporaryFile> part_of(const Text& folder, const TrackAtQuality& key,
                                                      TrackTag tag,
                                                      const std::optional<ResumePoint>& from);

  bool ok() const { return file_.ok(); }
  // A body begins (AudioReceiver::begin) at offset, from a response that
  // told of the file what body says: its bytes go after the body_bytes()
  // there are (offset == body_bytes()), or anew (offset 0: restart()).
  // false, and nothing changed, for any other offset (file_step's kRefuse)
  // and when the file fails. request is the request it answers: a body
  // that continues keeps the request's validator when the response sent
  // none.
  bool begin(const BodyBegins& body, const AudioRequest& request);
  // The next piece of the body; false once the file failed.
  bool write(std::string_view piece);
  // The body comes anew from its first byte: the file is emptied.
  bool restart();
  // The body is whole: the tag is completed (its audio length written).
  bool finish();
  // The bytes of the body taken so far, those held to read its head
  // included: where a continuation asks the rest from.
  std::int64_t body_bytes() const;
  // What became of the tag; kUndecided before finish() and when no tag was asked for.
  TagOutcome tag() const;
  // The file the body is of, as the response that began it said (a part
  // continued: as its record says); {} before any body began.
  const FileVersion& version() const { return version_; }
  // TemporaryFile's: for a file expected to replace another, its bytes are
  // handed to the disk as they are written. A part always is: a long one
  // is flushed every kResumeRecordEvery, which then finds little left to do.
  void write_behind(bool on) { file_.write_behind(on || key_.has_value()); }
  // TemporaryFile's: puts the file in place under target.
  bool commit(const Text& target) { return file_.commit(target); }
  int error() const { return file_.error(); }

 private:
  TaggedTemporaryFile(const Text& folder, const TrackAtQuality& key, const KnownName& name);
  // Flushes the part and writes its side file when one is due.
  void keep_record();

  TemporaryFile file_;
  TemporaryFileSink sink_;
  std::optional<TaggedAudioWriter> writer_;
  FileVersion version_;
  // A part's: where its side file goes, and the body its last record (or
  // the record it was continued from) vouched for; nullopt before any.
  Text folder_;
  std::optional<TrackAtQuality> key_;
  std::optional<std::int64_t> recorded_body_;
};

// One transfer of audio into a temporary file, and what a transfer that
// continues it needs.
struct AudioTransfer {
  // kWhole: file holds the whole audio, 2xx and all of an announced length,
  // and is finished (tagged). received counts the body's bytes. A file that
  // could not be written outweighs the transfer it cut short.
  FetchResult result;
  // The response's validator and whole length (AudioDownload's), for a
  // continuation's If-Range and check.
  Text validator;
  std::optional<std::int64_t> length;
  std::optional<int> retry_after;           // the seconds the server's Retry-After asks for
  TagOutcome tag = TagOutcome::kUndecided;  // the file's, once whole
};

// Transfers request's audio into file. With request.resume_from equal to
// file.body_bytes() the body is continued when the server sends the rest,
// and written anew (restarted) when it sends the whole file (file.begin:
// file_step, resume_rule.h); an error page is never written. Once the body
// is whole, the file is finished. A file that is not ok() fails at once,
// fetching nothing.
AudioTransfer transfer_audio(TaggedTemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress = {});

// Downloads url into folder + "/" + file_name, tagged with tag, with one
// transfer_audio into a temporary file beside the target, which is put in
// place only when it is whole; otherwise it is removed and a file already
// at the target stays as it was. The result says whether the file is in
// place, and why not. Nothing is fetched when file_name is not exactly one
// path component (kRefusedName) or no file can be made in folder
// (write_failure_outcome, kFolderNotWritable for a missing folder).
FetchResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                             const TrackTag& tag = {}, const AudioProgress& on_progress = {});

}  // namespace orvendel

#pragma once
// Saving one audio file: one transfer into a temporary file, through the
// writer that tags it as it streams, and what it came to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "catalogue/fetch_outcome.h"
#include "tags/tagged_audio_writer.h"
#include "text/file_system.h"
#include "text/text_types.h"
#include "web/audio_download.h"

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
class TaggedTemporaryFile {
 public:
  // A new temporary file in folder (TemporaryFile); tag: the fields of the
  // tag, nullopt to write the body untouched.
  TaggedTemporaryFile(const Text& folder, std::optional<TrackTag> tag);
  TaggedTemporaryFile(const TaggedTemporaryFile&) = delete;
  TaggedTemporaryFile& operator=(const TaggedTemporaryFile&) = delete;

  bool ok() const { return file_.ok(); }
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
  // TemporaryFile's: for a file expected to replace another, its bytes are
  // handed to the disk as they are written.
  void write_behind(bool on) { file_.write_behind(on); }
  // TemporaryFile's: puts the file in place under target.
  bool commit(const Text& target) { return file_.commit(target); }
  int error() const { return file_.error(); }

 private:
  TemporaryFile file_;
  TemporaryFileSink sink_;
  std::optional<TaggedAudioWriter> writer_;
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
// and written anew (restarted) when it sends the whole file (file_step,
// resume_rule.h); an error page is never written. Once the body is whole,
// the file is finished. A file that is not ok() fails at once, fetching
// nothing.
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

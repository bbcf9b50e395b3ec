#pragma once
// Saving one audio file: one transfer into a temporary file, and what it
// came to.

#include <cstdint>
#include <functional>
#include <optional>

#include "catalogue/fetch_outcome.h"
#include "text/file_system.h"
#include "text/text_types.h"
#include "web/audio_download.h"

namespace orvendel {

// Hears how many bytes of the file there are, and its whole length when
// announced, as they arrive.
using AudioProgress = std::function<void(std::int64_t have, std::optional<std::int64_t> length)>;

// One transfer of audio into a temporary file, and what a transfer that
// continues it needs.
struct AudioTransfer {
  // kWhole: file holds the whole audio, 2xx and all of an announced length.
  // A file that could not be written outweighs the transfer it cut short.
  FetchResult result;
  // The response's validator and whole length (AudioDownload's), for a
  // continuation's If-Range and check.
  Text validator;
  std::optional<std::int64_t> length;
  std::optional<int> retry_after;  // the seconds the server's Retry-After asks for
};

// Transfers request's audio into file. With request.resume_from equal to
// file.size() the file is continued when the server sends the rest, and
// written anew (restarted) when it sends the whole file (file_step,
// resume_rule.h); an error page is never written. A file that is not ok() fails at once, fetching
// nothing.
AudioTransfer transfer_audio(TemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress = {});

// Downloads url into folder + "/" + file_name with one transfer_audio into
// a temporary file beside the target, which is put in place only when it is
// whole; otherwise it is removed and a file already at the target stays as
// it was. The result says whether the file is in place, and why not.
// Nothing is fetched when file_name is not exactly one path component
// (kRefusedName) or no file can be made in folder (write_failure_outcome,
// kFolderNotWritable for a missing folder).
FetchResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                             const AudioProgress& on_progress = {});

}  // namespace orvendel

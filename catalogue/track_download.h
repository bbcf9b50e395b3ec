#pragma once
// Saving one audio file: one transfer into a temporary file, and what it
// came to.

#include <cstdint>
#include <functional>
#include <optional>

#include "text/file_system.h"
#include "text/text_types.h"
#include "web/audio_download.h"
#include "web/http_transfer.h"
#include "web/web_request.h"

namespace orvendel {

// How saving one audio file ended.
enum class SaveOutcome {
  kSaved,
  // The file name is not exactly one path component on disk (join_name:
  // "a/b.mp3", ".."): refused before anything was fetched.
  kRefusedName,
  // The address is not an http or https URL ("ftp://h.t/a.mp3", ""), or a
  // redirect led to one that is not: refused without a connection.
  kRefusedAddress,
  // Nothing can be written into the folder: it is missing, not a folder, may
  // not be written, or is on a read-only file system.
  kFolderNotWritable,
  kDiskFull,     // no room left on the disk or in the user's quota
  kWriteFailed,  // the file could not be written for another reason
  // The server answered with a status other than 2xx (http_status says which).
  kHttpStatus,
  // No connection: the host name has no address, nothing listens, or none
  // was made within the connect time-out (transfer says which).
  kCouldNotConnect,
  kStalled,  // connected, then nothing for the stall time
  // The body broke off, or ended before its announced length (received and
  // announced say how far it got).
  kCutOff,
  kTlsFailed,  // the https handshake failed or the certificate was refused
  // Another failure of the transfer (transfer says which): a response that
  // is not HTTP, too many redirects, header lines past their bound.
  kTransferFailed,
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kSaved;
  // The transfer's own reason; kNone when it ended as the server signalled,
  // and when none was made.
  TransferFailure transfer = TransferFailure::kNone;
  int http_status = 0;  // status code of the final response, 0 when none arrived
  // Bytes of the file that arrived: this transfer's and those of the earlier
  // one it continued. (Of a document: its body bytes.)
  std::int64_t received = 0;
  // The whole file's length as the server announced it, if it did.
  std::optional<std::int64_t> announced = std::nullopt;
  int system_error = 0;  // errno of a kFolderNotWritable, kDiskFull or kWriteFailed

  bool saved() const { return outcome == SaveOutcome::kSaved; }
};

// How a transfer ended, as saving sees it: kHttpStatus when the final status
// is not 2xx, else kSaved when whole (a response arrived and its body ended,
// all of any announced length), else what failure means (kHostNotFound and
// kConnectionRefused are kCouldNotConnect; kNone short of its length is
// kCutOff; kAborted, kTooLarge and the like are kTransferFailed).
SaveOutcome transfer_outcome(int status, TransferFailure failure, bool whole);

// How a page's or document's fetch ended, as a transfer: transfer_outcome
// of its status and failure (whole when the failure is kNone), received its
// body bytes. A 200 page -> kSaved, a 404 page -> kHttpStatus 404, nothing
// listening -> kCouldNotConnect with status 0.
SaveResult fetch_result(const WebResponse& response);

// What a file that could not be made, written, flushed or put in place
// means for the user, from the system's error number: ENOSPC and EDQUOT are
// kDiskFull; ENOENT, ENOTDIR, EACCES, EPERM and EROFS kFolderNotWritable;
// any other (EIO, or EFBIG: a file over the file system's or the process's
// bound) kWriteFailed.
SaveOutcome write_failure_outcome(int system_error);

// Hears how many bytes of the file there are, and its whole length when
// announced, as they arrive.
using AudioProgress = std::function<void(std::int64_t have, std::optional<std::int64_t> length)>;

// One transfer of audio into a temporary file, and what a transfer that
// continues it needs.
struct AudioTransfer {
  // kSaved: file holds the whole audio, 2xx and all of an announced length.
  // A file that could not be written outweighs the transfer it cut short.
  SaveResult result;
  // The response's validator and whole length (AudioDownload's), for a
  // continuation's If-Range and check.
  Text validator;
  std::optional<std::int64_t> length;
  std::optional<int> retry_after;  // the seconds the server's Retry-After asks for
};

// Transfers request's audio into file. With request.resume_from equal to
// file.size() the file is continued when the server sends the rest, and
// written anew (restarted) when it sends the whole file; an error page is
// never written. A file that is not ok() fails at once, fetching nothing.
AudioTransfer transfer_audio(TemporaryFile& file, const AudioRequest& request,
                             const AudioProgress& on_progress = {});

// Downloads url into folder + "/" + file_name with one transfer_audio into
// a temporary file beside the target, which is put in place only when it is
// whole; otherwise it is removed and a file already at the target stays as
// it was. The result says whether the file is in place, and why not.
// Nothing is fetched when file_name is not exactly one path component
// (kRefusedName) or no file can be made in folder (write_failure_outcome,
// kFolderNotWritable for a missing folder).
SaveResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                            const AudioProgress& on_progress = {});

}  // namespace orvendel

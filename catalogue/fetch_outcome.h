#pragma once
// How a fetch ended, in the words every fetch shares: a page, a track's
// document and an audio file alike, and the file it was written into.

#include <cstdint>
#include <optional>

#include "text/text_types.h"
#include "web/http_transfer.h"
#include "web/web_request.h"

namespace orvendel {

// How a fetch ended: a page or document arrived whole, an audio file is whole
// on disk, or why not.
enum class FetchOutcome {
  kWhole,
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

struct FetchResult {
  FetchOutcome outcome = FetchOutcome::kWhole;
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

  bool whole() const { return outcome == FetchOutcome::kWhole; }
};

// How a transfer ended, as saving sees it: kHttpStatus when the final status
// is not 2xx, else kWhole when whole (a response arrived and its body ended,
// all of any announced length), else what failure means (kHostNotFound and
// kConnectionRefused are kCouldNotConnect; kNone short of its length is
// kCutOff; kAborted, kTooLarge and the like are kTransferFailed).
FetchOutcome transfer_outcome(int status, TransferFailure failure, bool whole);

// How a page's or document's fetch ended, as a transfer: transfer_outcome
// of its status and failure (whole when the failure is kNone), received its
// body bytes. A 200 page -> kWhole, a 404 page -> kHttpStatus 404, nothing
// listening -> kCouldNotConnect with status 0.
FetchResult fetch_result(const WebResponse& response);

// What a file that could not be made, written, flushed or put in place
// means for the user, from the system's error number: ENOSPC and EDQUOT are
// kDiskFull; ENOENT, ENOTDIR, EACCES, EPERM and EROFS kFolderNotWritable;
// any other (EIO, or EFBIG: a file over the file system's or the process's
// bound) kWriteFailed.
FetchOutcome write_failure_outcome(int system_error);

}  // namespace orvendel

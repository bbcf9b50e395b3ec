#pragma once
// Saving one audio file.

#include <cstdint>
#include <functional>
#include <optional>

#include "catalogue/controls.h"
#include "text/text_types.h"
#include "web/http_transfer.h"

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
  int http_status = 0;        // status code of the final response, 0 when none arrived
  std::int64_t received = 0;  // body bytes that arrived
  std::optional<std::int64_t> announced = std::nullopt;  // the response's Content-Length, if any
  int system_error = 0;  // errno of a kFolderNotWritable, kDiskFull or kWriteFailed

  bool saved() const { return outcome == SaveOutcome::kSaved; }
};

// What a file that could not be made, written, flushed or put in place
// means for the user, from the system's error number: ENOSPC and EDQUOT are
// kDiskFull; ENOENT, ENOTDIR, EACCES, EPERM and EROFS kFolderNotWritable;
// any other (EIO, or EFBIG: a file over the file system's or the process's
// bound) kWriteFailed.
SaveOutcome write_failure_outcome(int system_error);

// Downloads url into folder + "/" + file_name. The body streams into a
// temporary file beside the target, which is put in place only when the
// server answered 2xx and the whole body arrived (all of an announced
// length); otherwise it is removed and a file already at the target stays
// as it was. The result says whether the file is in place, and why not; a
// file that could not be written outweighs the transfer it cut short.
// Nothing is fetched when file_name is not exactly one path component
// (kRefusedName) or no file can be made in folder (write_failure_outcome,
// kFolderNotWritable for a missing folder). on_progress, when given, hears
// how much has arrived a few times a second at most.
SaveResult save_url_to_file(const Text& url, const Text& folder, const Text& file_name,
                            const std::function<void(Progress)>& on_progress = {});

}  // namespace orvendel

/*
 * Maps how a transfer or a file write ended onto the FetchOutcome the user sees. transfer_outcome
 * checks the HTTP status first and only then the transfer's own failure. fetch_result applies that
 * to a page or document response, taking the body size as the bytes received.
 * write_failure_outcome turns an errno from making or writing a file into a disk-full, folder or
 * generic write outcome.
 */
#include "catalogue/fetch_outcome.h"

#include <cerrno>

namespace orvendel {

FetchOutcome transfer_outcome(int status, TransferFailure failure, bool whole) {
  // A status of 0 means no response arrived, so the failure decides. Any other status outside
  // 200..299 wins over the failure, so a 404 whose body broke off still reports kHttpStatus.
  if (status != 0 && (status < 200 || status > 299)) return FetchOutcome::kHttpStatus;
  switch (failure) {
    case TransferFailure::kNone:
      // A length announced but not met ends the transfer with kCutOff as a rule.
      return whole ? FetchOutcome::kWhole : FetchOutcome::kCutOff;
    case TransferFailure::kRefusedAddress:
      return FetchOutcome::kRefusedAddress;
    case TransferFailure::kHostNotFound:
    case TransferFailure::kConnectionRefused:
    case TransferFailure::kCouldNotConnect:
      return FetchOutcome::kCouldNotConnect;
    case TransferFailure::kStalled:
      return FetchOutcome::kStalled;
    case TransferFailure::kCutOff:
      return FetchOutcome::kCutOff;
    case TransferFailure::kTls:
      return FetchOutcome::kTlsFailed;
    case TransferFailure::kNotStarted:
    case TransferFailure::kTooLarge:
    case TransferFailure::kAborted:
    case TransferFailure::kTooManyRedirects:
    case TransferFailure::kBadResponse:
    case TransferFailure::kOther:
      return FetchOutcome::kTransferFailed;
  }
  // Reached only for a failure value outside the enumerators listed above.
  return FetchOutcome::kTransferFailed;
}

FetchResult fetch_result(const WebResponse& response) {
  FetchResult result;
  result.outcome = transfer_outcome(response.status, response.failure,
                                    response.failure == TransferFailure::kNone);
  result.transfer = response.failure;
  result.http_status = response.status;
  result.received = static_cast<std::int64_t>(response.body.size());
  return result;
}

FetchOutcome write_failure_outcome(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
      return FetchOutcome::kDiskFull;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
      return FetchOutcome::kFolderNotWritable;
    default:
      return FetchOutcome::kWriteFailed;
  }
}

}  // namespace orvendel

#include "catalogue/retry_policy.h"

#include <algorithm>
#include <atomic>

namespace orvendel {
namespace {

std::atomic<std::chrono::milliseconds::rep> second_length{1000};

bool is_transient(const SaveResult& result) {
  switch (result.outcome) {
    case SaveOutcome::kCouldNotConnect:
    case SaveOutcome::kStalled:
    case SaveOutcome::kCutOff:
      return true;
    case SaveOutcome::kHttpStatus:
      return result.http_status == 408 || result.http_status == 429 ||
             (result.http_status >= 500 && result.http_status <= 599);
    case SaveOutcome::kSaved:
    case SaveOutcome::kRefusedName:
    case SaveOutcome::kRefusedAddress:
    case SaveOutcome::kFolderNotWritable:
    case SaveOutcome::kDiskFull:
    case SaveOutcome::kWriteFailed:
    case SaveOutcome::kTlsFailed:
    case SaveOutcome::kTransferFailed:
      return false;
  }
  return false;
}

}  // namespace

std::optional<int> retry_wait_seconds(const SaveResult& result, std::optional<int> retry_after,
                                      int attempts) {
  if (attempts < 1 || attempts > kMoreAttempts || !is_transient(result)) return std::nullopt;
  if (retry_after) return std::clamp(*retry_after, 0, kLongestRetryAfter);
  return 1 << (attempts - 1);
}

std::chrono::milliseconds retry_second() { return std::chrono::milliseconds(second_length.load()); }

void set_retry_second(std::chrono::milliseconds length) {
  second_length = std::max<std::chrono::milliseconds::rep>(0, length.count());
}

}  // namespace orvendel

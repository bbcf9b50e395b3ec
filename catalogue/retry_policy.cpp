/*
 * Decides whether and how long to wait before a fetch is tried again, and drives the attempt loop:
 * make_attempts asks retry_wait_seconds after each attempt, calls before_wait, then wait, and
 * stops on nullopt or a false wait. The real length of a waited second is one process-wide atomic
 * value, read through retry_second and changed by set_retry_second.
 */
#include "catalogue/retry_policy.h"

#include <algorithm>
#include <atomic>

namespace orvendel {
namespace {

// Milliseconds per second of waiting; atomic so that a set on one thread and a read on another do
// not race.
std::atomic<std::chrono::milliseconds::rep> second_length{1000};

bool is_transient(const FetchResult& result) {
  switch (result.outcome) {
    case FetchOutcome::kCouldNotConnect:
    case FetchOutcome::kStalled:
    case FetchOutcome::kCutOff:
      return true;
    case FetchOutcome::kHttpStatus:
      return result.http_status == 408 || result.http_status == 429 ||
             (result.http_status >= 500 && result.http_status <= 599);
    case FetchOutcome::kWhole:
    case FetchOutcome::kRefusedName:
    case FetchOutcome::kRefusedAddress:
    case FetchOutcome::kFolderNotWritable:
    case FetchOutcome::kDiskFull:
    case FetchOutcome::kWriteFailed:
    case FetchOutcome::kTlsFailed:
    case FetchOutcome::kTransferFailed:
      return false;
  }
  // Reached only for a value outside the enumerators, which counts as final.
  return false;
}

}  // namespace

std::optional<int> retry_wait_seconds(const FetchResult& result, std::optional<int> retry_after,
                                      int attempts) {
  if (attempts < 1 || attempts > kMoreAttempts || !is_transient(result)) return std::nullopt;
  if (retry_after) return std::clamp(*retry_after, 0, kLongestRetryAfter);
  // Doubles with each attempt: 1, 2 and 4 seconds for attempts 1 to 3.
  return 1 << (attempts - 1);
}

bool speaks_for_the_server(const FetchResult& result) {
  return is_transient(result) && (result.outcome == FetchOutcome::kHttpStatus ||
                                  result.outcome == FetchOutcome::kCouldNotConnect);
}

RetriesEnd make_attempts(const RetrySteps& steps, int made) {
  RetriesEnd end{.attempts = made};
  for (;;) {
    // Numbers go on after those made earlier: with made 1 the first attempt here is number 2.
    end.last = steps.attempt(++end.attempts);
    const std::optional<int> wait =
        retry_wait_seconds(end.last.result, end.last.retry_after, end.attempts);
    if (!wait) return end;
    if (steps.before_wait) steps.before_wait(end.attempts, end.last, *wait);
    if (!steps.wait(*wait, end.last)) {
      end.left_in_wait = *wait;
      return end;
    }
  }
}

std::chrono::milliseconds retry_second() { return std::chrono::milliseconds(second_length.load()); }

void set_retry_second(std::chrono::milliseconds length) {
  second_length = std::max<std::chrono::milliseconds::rep>(0, length.count());
}

}  // namespace orvendel

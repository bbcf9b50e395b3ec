#pragma once
// Whether a failed transfer is tried again, and after how long: the rule a
// download run follows for documents and audio alike.

#include <chrono>
#include <functional>
#include <optional>

#include "catalogue/fetch_outcome.h"

namespace orvendel {

// A transient failure is tried again this many more times.
inline constexpr int kMoreAttempts = 3;
// The longest wait a server's Retry-After obtains, in seconds.
inline constexpr int kLongestRetryAfter = 30;

// The seconds to wait before trying again a transfer that ended as result
// after attempts transfers (1 for the first), or nullopt when it is not
// tried again: when it did not fail transiently, or attempts is already
// 1 + kMoreAttempts.
//
// Transient: no connection (kCouldNotConnect), a stall (kStalled), a reset
// or cut-off body (kCutOff), and the statuses 408, 429 and 500-599
// (kHttpStatus). Everything else is final: kWhole, any other status (404),
// a refused name or address, a folder that may not be written, a full disk
// or another write error, a failed TLS handshake, a response that is not
// HTTP.
//
// The waits are 1, 2 and 4 seconds, except that a server's Retry-After
// (retry_after, in seconds) is waited for instead, up to kLongestRetryAfter:
//   ({kCutOff}, {}, 1) -> 1,  ({kCutOff}, {}, 3) -> 4,  ({kCutOff}, {}, 4) -> nullopt,
//   ({kHttpStatus 429}, 3, 1) -> 3,  ({kHttpStatus 503}, 120, 2) -> 30,
//   ({kHttpStatus 404}, 3, 1) -> nullopt.
std::optional<int> retry_wait_seconds(const FetchResult& result, std::optional<int> retry_after,
                                      int attempts);

// Whether a transient failure speaks for the whole server rather than for
// the one transfer: an answer of the server's (kHttpStatus: 5xx, 408, 429)
// or no connection at all (kCouldNotConnect). A transfer that waits after
// such a failure keeps its place among the transfers at once, so that a
// struggling server is not sent more requests meanwhile; one that was cut
// off or stalled (kCutOff, kStalled), and every other outcome, speaks for
// the transfer alone: false.
bool speaks_for_the_server(const FetchResult& result);

// How one attempt of a fetch ended, as its retries see it.
struct AttemptEnd {
  FetchResult result = {};
  std::optional<int> retry_after = {};  // the seconds the server's Retry-After asked for
};

// The steps of a fetch that is tried again.
struct RetrySteps {
  // Makes attempt number n (1 for the first) and says how it ended.
  std::function<AttemptEnd(int n)> attempt;
  // Told before each wait: the attempts made so far, how the last one ended
  // and the seconds about to be waited. May be left empty.
  std::function<void(int attempts, const AttemptEnd& last, int seconds)> before_wait = {};
  // Waits the seconds before the next attempt; false leaves the retries
  // there, with the wait not waited: a stop came, or the caller waits
  // elsewhere and goes on later (make_attempts with the attempts made).
  std::function<bool(int seconds, const AttemptEnd& last)> wait;
};

// How a fetch's attempts ended.
struct RetriesEnd {
  AttemptEnd last = {};
  int attempts = 0;  // made in all, those made before included
  // The seconds of the wait the retries were left in (wait said false);
  // nullopt when they ended: the last attempt needs no retry (whole, final,
  // or the last allowed).
  std::optional<int> left_in_wait = {};
};

// Makes attempts after made earlier ones, as retry_wait_seconds says: the
// next attempt, then before_wait and wait with the seconds it gives, then
// the next, until an attempt needs no retry or wait says false. So a fetch
// whose first attempt is cut off and whose second is whole makes attempt(1),
// before_wait(1, cut, 1), wait(1, cut), attempt(2): {whole, 2, nullopt}; the
// same with wait saying false ends {cut, 1, 1}, and make_attempts(steps, 1)
// then goes on with attempt(2).
RetriesEnd make_attempts(const RetrySteps& steps, int made = 0);

// The real time one second of a wait lasts: 1000 ms unless
// set_retry_second has shortened it.
std::chrono::milliseconds retry_second();

// Makes one second of every wait that begins afterwards, on any thread, last
// length (0 or more; below 0 counts as 0): tests shorten the waits so that
// nothing is slept for real.
void set_retry_second(std::chrono::milliseconds length);

}  // namespace orvendel

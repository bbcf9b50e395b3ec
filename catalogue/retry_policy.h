#pragma once
// Whether a failed transfer is tried again, and after how long: the rule a
// download run follows for documents and audio alike.

#include <chrono>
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

// The real time one second of a wait lasts: 1000 ms unless
// set_retry_second has shortened it.
std::chrono::milliseconds retry_second();

// Makes one second of every wait that begins afterwards, on any thread, last
// length (0 or more; below 0 counts as 0): tests shorten the waits so that
// nothing is slept for real.
void set_retry_second(std::chrono::milliseconds length);

}  // namespace orvendel

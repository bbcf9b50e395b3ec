// The retry rule as tables: the waits, which failures speak for the whole
// server, and the loop of attempts that both documents and audio go
// through, with its waits told and answered by the test.
#include "catalogue/retry_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvendel {
namespace {

// Only the outcome and HTTP status are set; every other field of FetchResult keeps its default, so
// the rows vary just these two.
FetchResult failed(FetchOutcome outcome, int status = 0) {
  return FetchResult{.outcome = outcome, .http_status = status};
}

// Each row gives the wait before the next attempt after this failure, this Retry-After and this
// many attempts made, or none if no attempt follows. Without a Retry-After the waits double: 1, 2,
// then 4 seconds after attempts 1 to 3. A fourth attempt ends the retries. A Retry-After is waited
// as told but kept within 0 to 30 seconds, so 120 gives 30 and -5 gives 0. Among statuses only
// 408, 429 and 500 to 599 are retried. Zero attempts made gives no wait.
TEST(RetryWait, Table) {
  const struct {
    FetchResult result;
    std::optional<int> retry_after;
    int attempts;
    std::optional<int> want;
  } rows[] = {
      {failed(FetchOutcome::kCutOff), std::nullopt, 1, 1},
      {failed(FetchOutcome::kCutOff), std::nullopt, 2, 2},
      {failed(FetchOutcome::kCutOff), std::nullopt, 3, 4},
      {failed(FetchOutcome::kCutOff), std::nullopt, 4, std::nullopt},  // three more, no more
      {failed(FetchOutcome::kStalled), std::nullopt, 1, 1},
      {failed(FetchOutcome::kCouldNotConnect), std::nullopt, 3, 4},
      {failed(FetchOutcome::kHttpStatus, 500), std::nullopt, 1, 1},
      {failed(FetchOutcome::kHttpStatus, 599), std::nullopt, 1, 1},
      {failed(FetchOutcome::kHttpStatus, 408), std::nullopt, 2, 2},
      {failed(FetchOutcome::kHttpStatus, 429), 3, 1, 3},
      {failed(FetchOutcome::kHttpStatus, 503), 120, 2, 30},  // up to 30 seconds
      {failed(FetchOutcome::kHttpStatus, 503), 0, 3, 0},
      {failed(FetchOutcome::kHttpStatus, 503), -5, 1, 0},
      {failed(FetchOutcome::kHttpStatus, 429), 3, 4, std::nullopt},
      {failed(FetchOutcome::kHttpStatus, 404), 3, 1, std::nullopt},
      {failed(FetchOutcome::kHttpStatus, 403), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kHttpStatus, 600), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kWhole, 200), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kDiskFull), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kFolderNotWritable), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kWriteFailed), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kRefusedName), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kRefusedAddress), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kTlsFailed), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kTransferFailed), std::nullopt, 1, std::nullopt},
      {failed(FetchOutcome::kCutOff), std::nullopt, 0, std::nullopt},
  };
  // On a mismatch the message names the outcome by its number, the status and the attempt count,
  // since these rows carry no label.
  for (const auto& r : rows) {
    EXPECT_EQ(retry_wait_seconds(r.result, r.retry_after, r.attempts), r.want)
        << static_cast<int>(r.result.outcome) << " " << r.result.http_status << " after "
        << r.attempts;
  }
}

// A 5xx, 429, 408 or failed connect counts for the whole server. A cut-off or stalled transfer, a
// 404 or a local failure concerns only the one fetch.
TEST(RetryWait, WhoseFailureItIs) {
  const struct {
    FetchResult result;
    bool server;
  } rows[] = {
      {failed(FetchOutcome::kHttpStatus, 503), true},
      {failed(FetchOutcome::kHttpStatus, 500), true},
      {failed(FetchOutcome::kHttpStatus, 429), true},
      {failed(FetchOutcome::kHttpStatus, 408), true},
      {failed(FetchOutcome::kCouldNotConnect), true},
      {failed(FetchOutcome::kCutOff), false},
      {failed(FetchOutcome::kStalled), false},
      {failed(FetchOutcome::kHttpStatus, 404), false},
      {failed(FetchOutcome::kWhole, 200), false},
      {failed(FetchOutcome::kTlsFailed), false},
      {failed(FetchOutcome::kDiskFull), false},
      {failed(FetchOutcome::kTransferFailed), false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(speaks_for_the_server(r.result), r.server)
        << static_cast<int>(r.result.outcome) << " " << r.result.http_status;
  }
}

TEST(RetryLoop, AttemptsWaitsAndWhereTheyStop) {
  // cut carries status 200, so a transfer cut off after the server answered is still retried.
  // busy's second field, 3, is the server's Retry-After, and the table's fifth row shows it waited
  // as told.
  const AttemptEnd whole{failed(FetchOutcome::kWhole, 200)},
      cut{failed(FetchOutcome::kCutOff, 200)}, missing{failed(FetchOutcome::kHttpStatus, 404)},
      busy{failed(FetchOutcome::kHttpStatus, 429), 3};
  // With made at 2, the numbering and the waits go on from there: the next attempt is a3 and its
  // wait is the third one, 4 seconds. With made at 3 only a4 remains, and no wait follows it.
  const struct {
    const char* what;
    int made;                         // attempts made before
    std::vector<AttemptEnd> answers;  // of each attempt, in turn
    std::vector<bool> waited;         // what each wait says, in turn
    std::string story;  // a<n>: attempt n, t<n>/<s>: told before waiting s, w<s>: waited
    FetchOutcome last;
    int attempts;
    // Set only when a wait refuses. In the row that shows it, it equals the refused wait's 1
    // second.
    std::optional<int> left_in_wait;
  } rows[] = {
      {"whole at once", 0, {whole}, {}, "a1", FetchOutcome::kWhole, 1, std::nullopt},
      {"cut twice, then whole",
       0,
       {cut, cut, whole},
       {true, true},
       "a1 t1/1 w1 a2 t2/2 w2 a3",
       FetchOutcome::kWhole,
       3,
       std::nullopt},
      {"cut for good: three more attempts, no more",
       0,
       {cut, cut, cut, cut},
       {true, true, true},
       "a1 t1/1 w1 a2 t2/2 w2 a3 t3/4 w4 a4",
       FetchOutcome::kCutOff,
       4,
       std::nullopt},
      {"a final failure is not tried again",
       0,
       {missing},
       {},
       "a1",
       FetchOutcome::kHttpStatus,
       1,
       std::nullopt},
      {"the server's Retry-After is waited",
       0,
       {busy, whole},
       {true},
       "a1 t1/3 w3 a2",
       FetchOutcome::kWhole,
       2,
       std::nullopt},
      {"a wait that says no leaves the retries in it",
       0,
       {cut},
       {false},
       "a1 t1/1 w1",
       FetchOutcome::kCutOff,
       1,
       1},
      {"going on after two attempts made elsewhere",
       2,
       {cut, whole},
       {true},
       "a3 t3/4 w4 a4",
       FetchOutcome::kWhole,
       4,
       std::nullopt},
      {"going on with the last attempt allowed",
       3,
       {cut},
       {},
       "a4",
       FetchOutcome::kCutOff,
       4,
       std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string story;
    // These count the answers and waits used so far. .at throws if make_attempts asks for more
    // than a row lists, and the row fails.
    std::size_t answered = 0, waits = 0;
    const auto note = [&](const std::string& step) { story += (story.empty() ? "" : " ") + step; };
    const RetriesEnd end = make_attempts(
        {.attempt =
             [&](int n) {
               note("a" + std::to_string(n));
               // The post-increment leaves answered equal to the number of attempts made.
               return r.answers.at(answered++);
             },
         .before_wait =
             [&](int attempts, const AttemptEnd& last, int seconds) {
               // The end handed to before_wait must be the answer of the attempt just made, at
               // answered - 1.
               EXPECT_EQ(last.result.outcome, r.answers.at(answered - 1).result.outcome);
               note("t" + std::to_string(attempts) + "/" + std::to_string(seconds));
             },
         .wait =
             [&](int seconds, const AttemptEnd&) {
               note("w" + std::to_string(seconds));
               // Returning false stops the loop inside the wait. The refusing row shows no attempt
               // after w1.
               return r.waited.at(waits++);
             }},
        r.made);
    EXPECT_EQ(story, r.story);
    // Every listed answer must have been used, so the loop made no fewer attempts than the row
    // expects.
    EXPECT_EQ(answered, r.answers.size());
    EXPECT_EQ(end.last.result.outcome, r.last);
    EXPECT_EQ(end.attempts, r.attempts);
    EXPECT_EQ(end.left_in_wait, r.left_in_wait);
  }
}

}  // namespace
}  // namespace orvendel

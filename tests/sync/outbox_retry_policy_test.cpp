/*
 * Decides what becomes of an outbox task after a failed attempt: back to pending for another try,
 * or failed for good. The outcome depends on the task type, the kind of error and the attempt
 * number together, so the main table pairs them row by row. The other tests bound the delay
 * between attempts and check that a failure saved as text can still be recognised as transient.
 */
#include "sync/outbox_retry_policy.h"

#include "cloud/cloud_exception.h"
#include "support/virtual_time.h"
#include "sync/versioned_sync_api.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using S = OutboxTaskStatus;
using T = OutboxTaskType;

std::exception_ptr cloud(const char *code) {
  return std::make_exception_ptr(CloudException("firestore", code, "x"));
}
// The code is kept beside the reason. With reason unknown and a message without a known phrase, it
// is the sole hint whether a retry makes sense.
std::exception_ptr versioned(VersionedSyncErrorReason reason, const char *message,
                             const char *code = "") {
  return std::make_exception_ptr(VersionedSyncException(reason, message, code));
}

TEST(OutboxRetryPolicyTest, StatusAfterAFailedAttemptByTypeErrorAndAttempt) {
  using R = VersionedSyncErrorReason;
  const struct {
    const char *name;
    T type;
    std::exception_ptr error;
    // Limited retries end at five: attempt 4 still gives pending and attempt 5 gives failed. Rows
    // with 9, 12 or 40 show the failures that wait without such a limit.
    int attempt;
    S expected;
  } cases[] = {
      {"socket-like failure of a measurement task waits forever", T::updateMeasurements,
       cloud("unavailable"), 40, S::pending},
      {"stale measurement task retries", T::updateMeasurements,
       versioned(R::staleVersion, "", "failed-precondition"), 4, S::pending},
      {"stale measurement task gives up at five", T::updateMeasurements,
       versioned(R::staleVersion, "", "failed-precondition"), 5, S::failed},
      {"network phrase in an unknown versioned error", T::setScale,
       versioned(R::unknown, "Failed host lookup: api"), 12, S::pending},
      // A transient function code without any known phrase: classified by the code it kept.
      {"injected unavailable on a measurement task", T::updateMeasurements,
       versioned(R::unknown, "Injected fault", "unavailable"), 9, S::pending},
      {"injected deadline on a page task", T::updatePage,
       versioned(R::unknown, "Injected fault", "deadline-exceeded"), 9, S::pending},
      {"injected resource-exhausted is retryable", T::updateMeasurements,
       versioned(R::unknown, "Injected fault", "resource-exhausted"), 2, S::pending},
      {"injected aborted fails after five", T::updateMeasurements,
       versioned(R::unknown, "Injected fault", "aborted"), 5, S::failed},
      {"unauthorized fails at once", T::updateMeasurements,
       versioned(R::unauthorized, "denied", "permission-denied"), 1, S::failed},
      {"ended session waits for the next sign-in", T::updateMeasurements,
       versioned(R::unauthorized, "expired", "unauthenticated"), 9, S::pending},
      {"ended session of a project task waits too", T::updateProject, cloud("unauthenticated"), 9,
       S::pending},
      {"project update refused", T::updateProject, cloud("permission-denied"), 1, S::failed},
      {"project update unavailable, fourth attempt", T::updateProject, cloud("unavailable"), 4,
       S::pending},
      {"project update unavailable, fifth attempt", T::updateProject, cloud("unavailable"), 5,
       S::failed},
      {"stale is not retryable for other types", T::updateProject,
       versioned(R::staleVersion, "", "failed-precondition"), 1, S::failed},
      {"a page the server does not have yet is tried again", T::updateMeasurements,
       versioned(R::notFound, "", "not-found"), 4, S::pending},
      {"a page the server does not have gives up at five", T::setScale,
       versioned(R::notFound, "", "not-found"), 5, S::failed},
      {"a missing project fails at once", T::updateProject, versioned(R::notFound, "", "not-found"),
       1, S::failed},
      {"plain error", T::addPage,
       std::make_exception_ptr(std::runtime_error("addPage: Missing source for g")), 1, S::failed},
  };
  // The same error can end differently by type. An unavailable server keeps a measurement task
  // pending at attempt 40 but fails a project update at 5, and a stale version is retried for
  // measurements but fails a project update at once.
  for (const auto &c : cases)
    EXPECT_EQ(statusAfterFailedAttempt(c.attempt, c.error, isRetryable(c.error), c.type),
              c.expected)
        << c.name;
}

TEST(OutboxRetryPolicyTest, BackoffStaysWithinItsBounds) {
  // A fixed seed makes the 200 draws per attempt the same on each run.
  SeededRandomSource random(42);
  const struct {
    int attempt;
    // Seconds. The bounds fit a delay that doubles from 1 with about a tenth of spread: attempt 4
    // is 8, so 7 to 9, and attempt 6 is 32, so 29 to 35. From attempt 7 on the top stays at 60.
    // Attempt 1000 checks that the doubling does not overflow.
    int low, high;
  } cases[] = {{0, 1, 1},   {1, 1, 1},   {2, 2, 2},    {3, 4, 4},     {4, 7, 9},
               {6, 29, 35}, {7, 54, 60}, {30, 54, 60}, {1000, 54, 60}};
  for (const auto &c : cases)
    for (int i = 0; i < 200; ++i) {
      const int64_t s = backoffFor(c.attempt, random).count();
      EXPECT_GE(s, c.low) << c.attempt;
      EXPECT_LE(s, c.high) << c.attempt;
    }
}

TEST(OutboxRetryPolicyTest, FailureTextKeepsTheCodeOfTransientFailures) {
  const QString text =
      failureText(versioned(VersionedSyncErrorReason::unknown, "Injected fault", "unavailable"));
  // The code goes in front in brackets because isTransientFailureText gets the text alone, and
  // "Injected fault" by itself says nothing of the cause.
  EXPECT_TRUE(text.startsWith("[unavailable] "));
  EXPECT_TRUE(isTransientFailureText(text));
  EXPECT_FALSE(isTransientFailureText(failureText(cloud("permission-denied"))));
  EXPECT_FALSE(isTransientFailureText("addPage: Missing source for g"));
}

} // namespace
} // namespace tavrin

// How the outbox treats a failed task: which errors are worth another attempt, which mean the
// network is away, what status a failed attempt leaves, and how long the next attempt waits.
#pragma once

#include "storage/stored_enums.h"
#include "support/clock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>

namespace tavrin {

// A failure that may pass by itself: a cloud error, or a versioned error mapped from one, whose
// code is "unavailable", "deadline-exceeded", "aborted", "cancelled", "resource-exhausted",
// "unknown" or "network-request-failed".
bool isRetryable(const std::exception_ptr &error);
// The network is away: "unavailable", "deadline-exceeded" or "network-request-failed", or an
// unknown versioned error whose message reads like a network failure.
bool isNetworkFailure(const std::exception_ptr &error);
// The cloud no longer accepts the session ("unauthenticated", "user-token-expired"): the work
// waits for the user's next sign-in.
bool isSessionEnded(const std::exception_ptr &error);
// A VersionedSyncException for a stale version.
bool isStaleVersion(const std::exception_ptr &error);
// An unknown versioned error whose message names a network failure (host lookup, reset, time-out).
bool shouldDeferUnknownVersionedSyncError(const std::exception_ptr &error);

// The cloud refused the task's write for want of what it writes into: a page, scale or
// measurement write answered "not found", or a calculator write below a page refused
// "not-found" (its project or page was deleted). While this device still holds the page it is
// not uploaded yet (after a failed add the back-fill uploads it) or its deletion is not pulled
// yet: another attempt reaches the uploaded page, or finds it gone here.
bool isMissingInCloud(const std::exception_ptr &error, OutboxTaskType type);

// Pending to try again, or failed. Every task waits out an ended session; page, scale and
// measurement tasks wait out any network failure and retry a stale version; every type gets
// five attempts for a retryable failure or one missing in the cloud.
OutboxTaskStatus statusAfterFailedAttempt(int64_t attemptCount, const std::exception_ptr &error,
                                          bool retryable, OutboxTaskType type);

// The wait after `attemptCount` failed attempts: min(2^(n-1), 60) s with ±10 % jitter, whole
// seconds, at least 1 s and at most 60 s.
std::chrono::seconds backoffFor(int64_t attemptCount, RandomSource &random);

// The text kept as a failed task's lastError: "[<code>] <message>" for coded errors, so a
// transient failure can be told apart later; the error's own text otherwise.
QString failureText(const std::exception_ptr &error);
// Whether a lastError written by failureText names a transient failure or an ended session.
bool isTransientFailureText(const QString &lastError);

} // namespace tavrin

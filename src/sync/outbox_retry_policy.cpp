/*
 * Sorts the errors of a failed outbox task and turns them into a status, a wait and a text to
 * keep. Each error arrives as an exception_ptr and is rethrown to learn its kind, code or reason;
 * short code lists and groups of task types then decide. statusAfterFailedAttempt brings these
 * answers together and asks about the ended session and the network before it looks at the attempt
 * count. No state is kept between calls, so the caller holds the count and the random source.
 */
#include "sync/outbox_retry_policy.h"

#include "cloud/cloud_exception.h"
#include "sync/versioned_sync_api.h"

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr int kMaxAttempts = 5;

const QStringList &retryableCodes() {
  static const QStringList codes = {
      "unavailable", "deadline-exceeded",     "aborted", "cancelled", "resource-exhausted",
      "unknown",     "network-request-failed"};
  return codes;
}

const QStringList &sessionEndedCodes() {
  static const QStringList codes = {"unauthenticated", "user-token-expired"};
  return codes;
}

// All three are retryable codes too, but these also let page and below-page tasks wait past the
// attempt limit; "aborted", say, does not.
const QStringList &networkCodes() {
  static const QStringList codes = {"unavailable", "deadline-exceeded", "network-request-failed"};
  return codes;
}

// The code of a cloud error, or the kept code of a versioned one; none for other errors.
std::optional<QString> codeOf(const std::exception_ptr &error) {
  // The pointer must hold an error, as rethrowing an empty one is undefined.
  try {
    std::rethrow_exception(error);
  } catch (const CloudException &e) {
    return e.code;
  } catch (const VersionedSyncException &e) {
    // May be empty; an empty code is in none of the lists, so it counts neither as retryable nor
    // as an ended session.
    return e.code;
  } catch (...) {
  }
  return std::nullopt;
}

bool isPageTask(OutboxTaskType type) {
  return type == OutboxTaskType::updateMeasurements || type == OutboxTaskType::setScale ||
         type == OutboxTaskType::updatePage;
}

// The reason of a versioned error; none for other errors.
std::optional<VersionedSyncErrorReason> versionedReasonOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const VersionedSyncException &e) {
    return e.reason;
  } catch (...) {
  }
  return std::nullopt;
}

// Tasks that write documents below a page: its calculators.
bool writesBelowPage(OutboxTaskType type) {
  return type == OutboxTaskType::updateCalculatorOverlay ||
         type == OutboxTaskType::updatePerimeterPricing;
}

} // namespace

// The same refusal looks different by task: page tasks go by the versioned reason, calculator
// writes by the plain cloud code. A CloudException "not-found" for a page task, or for a type in
// neither group, gives false.
bool isMissingInCloud(const std::exception_ptr &error, OutboxTaskType type) {
  if (isPageTask(type))
    return versionedReasonOf(error) == VersionedSyncErrorReason::notFound;
  if (writesBelowPage(type)) {
    try {
      std::rethrow_exception(error);
    } catch (const CloudException &e) {
      return e.code == "not-found";
    } catch (...) {
    }
  }
  return false;
}

bool shouldDeferUnknownVersionedSyncError(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const VersionedSyncException &e) {
    if (e.reason != VersionedSyncErrorReason::unknown)
      return false;
    // Lets one phrase match both spellings: "DEADLINE_EXCEEDED" becomes "deadline exceeded".
    const QString text = e.message.toLower().replace('_', ' ');
    if (text.isEmpty())
      return false;
    static const char *const phrases[] = {"hostname could not be found",
                                          "failed host lookup",
                                          "socketexception",
                                          "network is unreachable",
                                          "connection reset",
                                          "connection timed out",
                                          "timed out",
                                          "dns",
                                          "deadline exceeded",
                                          "unavailable",
                                          "could not connect to the server",
                                          "network connection was lost",
                                          "appears to be offline"};
    for (const char *phrase : phrases)
      if (text.contains(phrase))
        return true;
  } catch (...) {
  }
  return false;
}

bool isRetryable(const std::exception_ptr &error) {
  const auto code = codeOf(error);
  return code && retryableCodes().contains(*code);
}

bool isNetworkFailure(const std::exception_ptr &error) {
  const auto code = codeOf(error);
  return (code && networkCodes().contains(*code)) || shouldDeferUnknownVersionedSyncError(error);
}

bool isSessionEnded(const std::exception_ptr &error) {
  const auto code = codeOf(error);
  return code && sessionEndedCodes().contains(*code);
}

OutboxTaskStatus statusAfterFailedAttempt(int64_t attemptCount, const std::exception_ptr &error,
                                          bool retryable, OutboxTaskType type) {
  // Asked first because the ended-session codes are not in the retryable list, so the count rules
  // below could fail the task.
  if (isSessionEnded(error))
    return OutboxTaskStatus::pending;
  if (isPageTask(type)) {
    // Comes before the count, so a page edit that times out for the 40th time is still pending,
    // while one refused as stale at a count of 5 fails.
    if (isNetworkFailure(error))
      return OutboxTaskStatus::pending;
    return (retryable || isStaleVersion(error) || isMissingInCloud(error, type)) &&
                   attemptCount < kMaxAttempts
               ? OutboxTaskStatus::pending
               : OutboxTaskStatus::failed;
  }
  // Prices wait for the network however long it takes, as page edits do: a failed task would
  // hold a calculator edit back until the page's next one, and drop a perimeter edit for good.
  if (writesBelowPage(type) && isNetworkFailure(error))
    return OutboxTaskStatus::pending;
  return (retryable || isMissingInCloud(error, type)) && attemptCount < kMaxAttempts
             ? OutboxTaskStatus::pending
             : OutboxTaskStatus::failed;
}

std::chrono::seconds backoffFor(int64_t attemptCount, RandomSource &random) {
  // A count of 0 is treated as 1. The upper bound only keeps the power small, since the 60 below
  // already caps every count from 7 up.
  const int64_t n = std::clamp<int64_t>(attemptCount, 1, 30);
  const double base = std::min(std::pow(2.0, double(n - 1)), 60.0);
  // For a random value from 0 to 1, count 3 gives a base of 4, a delay of 3.6 to 4.4 and so 4 s;
  // count 5 gives 14 to 18 s. From count 7 on the range is 54 to 66, cut to 60.
  const double delay = std::clamp(base * 0.9 + random.nextDouble() * 0.2 * base, 1.0, 60.0);
  return std::chrono::seconds(std::lround(delay));
}

QString failureText(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudException &e) {
    return "[" + e.code + "] " + e.message;
  } catch (const VersionedSyncException &e) {
    return e.code.isEmpty() ? QString::fromUtf8(e.what())
                            : "[" + e.code + "] " + QString::fromUtf8(e.what());
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return "unknown error";
}

bool isTransientFailureText(const QString &lastError) {
  if (!lastError.startsWith('['))
    return false;
  // "[unavailable] no route" has its closing bracket at 12, so the 11 characters from 1 are the
  // code. The brackets must stay as failureText writes them.
  const QString code = lastError.mid(1, lastError.indexOf(']') - 1);
  return retryableCodes().contains(code) || sessionEndedCodes().contains(code);
}

bool isStaleVersion(const std::exception_ptr &error) {
  return versionedReasonOf(error) == VersionedSyncErrorReason::staleVersion;
}

} // namespace tavrin

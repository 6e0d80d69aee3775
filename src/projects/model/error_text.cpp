/*
 * Turns a held exception into text by rethrowing it and letting the catch clauses sort it by type.
 * userMessageOf falls back on errorTextOf for types it doesn't know, while deletedElsewhereMessage
 * answers none, so its caller can tell that case apart. Each needs a pointer that holds an
 * exception, since rethrowing a null one is undefined.
 */
#include "projects/model/error_text.h"

#include "cloud/cloud_exception.h"
#include "sync/project_repo.h"
#include "sync/versioned_sync_api.h"

namespace tavrin {

QString errorTextOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

QString userMessageOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const VersionedSyncException &e) {
    // The server's own message wins; the reason chooses a sentence only when that message is
    // empty.
    if (!e.message.isEmpty())
      return e.message;
    switch (e.reason) {
    case VersionedSyncErrorReason::staleVersion:
      return QStringLiteral("It was changed on another device");
    case VersionedSyncErrorReason::notFound:
      return QStringLiteral("It no longer exists on the server");
    case VersionedSyncErrorReason::alreadyExists:
      return QStringLiteral("It already exists on the server");
    case VersionedSyncErrorReason::unauthorized:
      return QStringLiteral("Permission denied");
    case VersionedSyncErrorReason::unknown:
      break;
    }
    return QStringLiteral("The server could not make the change");
  } catch (const CloudException &e) {
    return e.message;
  } catch (...) {
  }
  // Reached only from the empty catch-all above, as the other clauses return.
  return errorTextOf(error);
}

std::optional<QString> deletedElsewhereMessage(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const DeletedElsewhere &deleted) {
    return deleted.message();
  } catch (const MeasurementsDeletedElsewhere &deleted) {
    return deleted.message;
  } catch (...) {
  }
  return std::nullopt;
}

} // namespace tavrin

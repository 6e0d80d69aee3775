#include "projects/model/error_text.h"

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

bool isStaleVersion(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const VersionedSyncException &e) {
    return e.reason == VersionedSyncErrorReason::staleVersion;
  } catch (...) {
    return false;
  }
}

} // namespace tavrin

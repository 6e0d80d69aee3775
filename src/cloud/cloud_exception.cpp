/*
 * Builds the cloud error with its log text and sorts codes into passing and lasting failures. The
 * base class is initialised first, so what() is composed before the parameters are moved into the
 * members.
 */
#include "cloud/cloud_exception.h"

namespace tavrin {

CloudException::CloudException(QString plugin_, QString code_, QString message_, Map details_)
    : std::runtime_error(("[" + plugin_ + "/" + code_ + "] " + message_).toStdString()),
      plugin(std::move(plugin_)), code(std::move(code_)), message(std::move(message_)),
      details(std::move(details_)) {}

bool isTransientCloudCode(const QString &code) {
  return code == kUnavailable || code == kDeadlineExceeded || code == kNetworkRequestFailed ||
         code == "resource-exhausted" || code == "aborted" || code == "internal" ||
         code == "unknown" || code == "cancelled";
}

} // namespace tavrin

// The error of every cloud call: the service that raised it ("firestore", "auth", "functions",
// "storage"), a code from the wire API's list and a message for people and logs.
#pragma once

#include "support/json_map.h"

#include <QString>

#include <stdexcept>

namespace tavrin {

class CloudException : public std::runtime_error {
public:
  CloudException(QString plugin, QString code, QString message, Map details = nullptr);

  QString plugin;
  QString code;
  QString message;
  // What the server sent beside the code for the caller to act on; null when nothing.
  Map details;
};

// Codes a network failure of each service is reported with. The outbox's retry rules know
// both; the auth screens tell an offline check from a rejected session by the first.
inline constexpr const char *kNetworkRequestFailed = "network-request-failed";
inline constexpr const char *kUnavailable = "unavailable";
inline constexpr const char *kDeadlineExceeded = "deadline-exceeded";

// A failure that may pass by itself (network, time-out, server busy): worth sending again.
bool isTransientCloudCode(const QString &code);

} // namespace tavrin

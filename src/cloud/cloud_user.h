// The signed-in user as the authentication service reports it.
#pragma once

#include "support/date_time.h"
#include "support/json_map.h"

#include <QString>

#include <optional>

namespace tavrin {

struct CloudUser {
  QString uid;
  QString email;
  bool emailVerified = false;
  std::optional<QString> displayName;
  std::optional<DateTime> creationTime;
  std::optional<DateTime> lastSignInTime;

  static CloudUser fromMap(const Map &map);
  Map toMap() const;
  bool operator==(const CloudUser &) const = default;
};

} // namespace tavrin

// The message shown when a perimeter-pricing change was not applied: its task failed, or a
// wall operation became a no-op because the wall changed on another device.
#pragma once

#include "support/json_map.h"

#include <QString>

#include <optional>

namespace tavrin {

struct PricingNotice {
  std::optional<QString> partId;
  // The operation's kind; empty when it had none.
  QString kind;
  bool isWall = false;
  // The no-op reason.
  std::optional<QString> reason;
  // The task failed instead of ending as a no-op.
  bool failed = false;

  static PricingNotice fromOperation(const Map &operation, bool failed,
                                     const std::optional<QString> &reason);
  QString message() const;

  bool operator==(const PricingNotice &) const = default;
};

} // namespace tavrin

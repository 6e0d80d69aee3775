#include "accounts/ui/verify_email_screen.h"

#include <algorithm>

namespace tavrin {

QString formatCountdown(int seconds) {
  const int clamped = std::max(seconds, 0);
  return QString("%1:%2").arg(clamped / 60).arg(clamped % 60, 2, 10, QChar('0'));
}

} // namespace tavrin

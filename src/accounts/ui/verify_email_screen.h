// The check-your-e-mail screen shown after a password-reset request.
#pragma once

#include <QString>

namespace tavrin {

// Seconds left as minutes, a colon and two-digit seconds: 60 → "1:00", 9 → "0:09".
QString formatCountdown(int seconds);

} // namespace tavrin

// The accounts feature's log category: sign-in, the user record, preferences, configuration and
// help.
#pragma once

#include <QLoggingCategory>

namespace tavrin {
Q_DECLARE_LOGGING_CATEGORY(lcAccounts) // tavrin.accounts
} // namespace tavrin

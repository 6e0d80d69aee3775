/*
 * Defines lcAccounts, which logging rules switch by the name tavrin.accounts.
 */
#include "accounts/model/accounts_log.h"

namespace tavrin {
Q_LOGGING_CATEGORY(lcAccounts, "tavrin.accounts")
} // namespace tavrin

// Accounts of the back end: e-mail and password sign-up and sign-in (argon2id hashes), opaque
// bearer tokens kept only as hashes, refresh, e-mail verification and password reset by mailed
// single-use codes, reload, deletion that needs a recent sign-in, and sign-out.
#pragma once

#include "cloud_server/cloud_database.h"
#include "cloud_server/mail_drop.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tavrin {

// The argon2id cost of password hashes.
struct PasswordCost {
  unsigned long long opsLimit;
  size_t memLimit;

  // libsodium's interactive cost: what a real server uses.
  static PasswordCost interactive();
  // The lowest cost libsodium allows: for test suites only.
  static PasswordCost minimum();
};

class Accounts {
public:
  using Clock = std::function<DateTime()>;

  Accounts(CloudDatabase &db, MailDrop &mail, PasswordCost cost, Clock clock);

  // Session maps {"user", "idToken", "refreshToken", "expiresIn"}. Errors are CloudError with the
  // accounts codes of the wire API.
  Map signUp(const std::string &email, const std::string &password,
             const std::optional<std::string> &displayName);
  // signUp in two steps, for a caller that adds writes of its own to the new account's
  // transaction: the checked e-mail and the password's hash (slow: before taking the lock), then
  // the account and its first session (the caller holds the lock and runs this inside the
  // transaction).
  struct NewAccount {
    std::string email, passwordHash;
    std::optional<std::string> displayName;
  };
  NewAccount prepareSignUp(const std::string &email, const std::string &password,
                           const std::optional<std::string> &displayName) const;
  Map createAccount(const NewAccount &account);
  Map signIn(const std::string &email, const std::string &password);
  Map refresh(const std::string &refreshToken);

  // The uid of a valid, unexpired id token; none otherwise.
  std::optional<std::string> uidForToken(const std::string &idToken);
  // {"user": ...} of an existing account.
  Map reload(const std::string &uid);

  // Mails carry links under `baseUrl` (scheme, host and port of the server).
  void sendEmailVerification(const std::string &uid, const std::string &baseUrl);
  void sendPasswordReset(const std::string &email, const std::string &baseUrl);
  void verifyEmail(const std::string &code);
  // Whether `code` would still reset a password: issued for that, not used, not expired. Spends
  // nothing, so opening a link does not use it up.
  bool resetCodeUsable(const std::string &code);
  void resetPassword(const std::string &code, const std::string &newPassword);

  // Removes action codes past their expiry.
  void purgeExpired();

  // Deletes the account of the session of `idToken` with all its sessions and answers its uid.
  // The caller holds the database lock and runs this inside the transaction that also removes
  // the account's documents and files.
  std::string deleteAccount(const std::string &idToken);
  // Ends the session of `idToken`.
  void signOut(const std::string &idToken);

private:
  struct Account {
    std::string uid, email, passwordHash;
    std::optional<std::string> displayName;
    bool emailVerified = false;
    int64_t createdAt = 0, lastSignInAt = 0;
  };
  std::optional<Account> accountBy(const char *column, const std::string &value);
  Map startSession(const Account &account);
  Map userMap(const Account &account) const;
  std::string hashPassword(const std::string &password) const;
  std::string issueActionCode(const std::string &uid, const char *kind);
  std::optional<std::string> consumeActionCode(const std::string &code, const char *kind);
  // After a change of sessions that ends tokens (the caller holds the lock): once it is
  // committed, the remembered tokens are forgotten.
  void endingTokens();

  CloudDatabase &m_db;
  MailDrop &m_mail;
  PasswordCost m_cost;
  Clock m_clock;

  // Valid tokens seen lately, by hash: uid and expiry. An entry is added only when no session
  // change ended since its read began (`generation` unchanged), so a token ended is never
  // remembered after its end is committed.
  struct KnownToken {
    std::string uid;
    int64_t expiresAt = 0;
  };
  std::mutex m_tokensMutex;
  uint64_t m_tokensGeneration = 0;
  std::unordered_map<std::string, KnownToken> m_tokens;
};

} // namespace tavrin

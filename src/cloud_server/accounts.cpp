/*
 * Keeps email and password accounts, their sessions and mailed one-time codes in three tables, and
 * answers with maps holding the user and, for a session, its tokens. Tokens and codes are stored
 * only as hashes; the plain values leave in the returned session or the mailed link. refresh()
 * replaces a session's id token and keeps its refresh token. uidForToken() answers from an
 * in-memory map where it can, so code that ends or replaces id tokens must also call
 * endingTokens(). Passwords are hashed and verified without holding the database lock.
 */
#include "cloud_server/accounts.h"

#include "cloud_server/cloud_error.h"
#include "cloud_server/secure_token.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavrin {

namespace {

// Stored times are microseconds since the epoch, so lifetimes are multiplied before they are
// added: 3600 * 1,000,000 = 3,600,000,000, which does not fit in 32 bits.
constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kIdTokenSeconds = 3600;
constexpr int64_t kRecentLoginSeconds = 5 * 60;
constexpr int64_t kActionCodeSeconds = 3600;
constexpr size_t kMinPasswordLength = 6;
constexpr size_t kMaxPasswordLength = 1024;

// The uid columns of sessions and action_codes have no foreign key, so nothing cascades:
// deleteAccount() has to clear each table itself.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  display_name TEXT,
  email_verified INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  last_sign_in_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
  id INTEGER PRIMARY KEY,
  uid TEXT NOT NULL,
  id_token_hash TEXT NOT NULL UNIQUE,
  id_expires_at INTEGER NOT NULL,
  refresh_token_hash TEXT NOT NULL UNIQUE,
  signed_in_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_by_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS action_codes (
  code_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  kind TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql";

std::string normalisedEmail(const std::string &email) {
  const auto first = email.find_first_not_of(" \t\r\n");
  const auto last = email.find_last_not_of(" \t\r\n");
  std::string out = first == std::string::npos ? "" : email.substr(first, last - first + 1);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto at = out.find('@');
  const bool shaped =
      at != std::string::npos && at > 0 && out.find('@', at + 1) == std::string::npos &&
      out.find('.', at) != std::string::npos && out.back() != '.' && out.size() <= 254;
  // Trimming took only the outer whitespace; this refuses spaces and control characters inside,
  // and the characters that separate or enclose addresses in a mail header.
  const bool clean = std::none_of(out.begin(), out.end(), [](unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == ';';
  });
  if (!shaped || !clean)
    throw CloudError("invalid-email", "The email address is badly formatted.");
  return out;
}

// Lengths are counted in bytes and both limits are allowed: 6 and 1024 pass, 5 and 1025 do not.
void checkPassword(const std::string &password) {
  if (password.size() < kMinPasswordLength)
    throw CloudError("weak-password", "Password should be at least 6 characters");
  if (password.size() > kMaxPasswordLength)
    throw CloudError("invalid-argument", "Password is too long");
}

std::string newUid() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string uid;
  // The -1 leaves out the literal's terminating zero, so the index runs from 0 to 61.
  // randombytes_uniform gives each character the same chance, which a plain remainder would not.
  for (int i = 0; i < 28; ++i)
    uid += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return uid;
}

[[noreturn]] void invalidCode() {
  throw CloudError("invalid-action-code", "The link is invalid, expired or already used.");
}

} // namespace

PasswordCost PasswordCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::minimum() {
  return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

Accounts::Accounts(CloudDatabase &db, MailDrop &mail, PasswordCost cost, Clock clock)
    : m_db(db), m_mail(mail), m_cost(cost), m_clock(std::move(clock)) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0)
    throw std::runtime_error("libsodium cannot start");
  auto lock = m_db.lock();
  m_db.exec(kSchema);
}

// The returned string carries its own algorithm, salt and cost. signIn() therefore verifies
// without m_cost, and hashes made at another cost stay valid when m_cost changes.
std::string Accounts::hashPassword(const std::string &password) const {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), m_cost.opsLimit,
                            m_cost.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return hash;
}

// A column name cannot be a bound parameter, so it is joined into the SQL text: pass only literals
// such as "uid" or "email", never input.
std::optional<Accounts::Account> Accounts::accountBy(const char *column, const std::string &value) {
  SqlStatement stmt(m_db, std::string("SELECT uid, email, password_hash, display_name, "
                                      "email_verified, created_at, last_sign_in_at "
                                      "FROM accounts WHERE ") +
                              column + " = ?1");
  stmt.bind(1, value);
  if (!stmt.step())
    return std::nullopt;
  Account account{stmt.text(0), stmt.text(1), stmt.text(2)};
  if (!stmt.isNull(3))
    account.displayName = stmt.text(3);
  account.emailVerified = stmt.integer(4) != 0;
  account.createdAt = stmt.integer(5);
  account.lastSignInAt = stmt.integer(6);
  return account;
}

Map Accounts::userMap(const Account &account) const {
  Map user = Map::object();
  user["uid"] = account.uid;
  user["email"] = account.email;
  user["emailVerified"] = account.emailVerified;
  user["displayName"] = account.displayName ? Map(*account.displayName) : Map();
  user["creationTime"] = timestampValue(DateTime::fromMicrosecondsSinceEpoch(account.createdAt));
  user["lastSignInTime"] =
      timestampValue(DateTime::fromMicrosecondsSinceEpoch(account.lastSignInAt));
  return user;
}

// Caller holds the lock.
Map Accounts::startSession(const Account &account) {
  // The plain tokens exist only here and in the returned map; once that map is lost they cannot be
  // recovered from the table.
  const std::string idToken = newSecureToken();
  const std::string refreshToken = newSecureToken();
  // The session starts at the account's last sign-in, so callers set lastSignInAt to the current
  // time first. A stale value would shorten the id token's life and count against the recent-login
  // limit in deleteAccount().
  const int64_t now = account.lastSignInAt;
  SqlStatement stmt(m_db,
                    "INSERT INTO sessions(uid, id_token_hash, id_expires_at, refresh_token_hash, "
                    "signed_in_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  stmt.bind(1, account.uid).bind(2, tokenHash(idToken));
  stmt.bind(3, now + kIdTokenSeconds * kMicrosPerSecond).bind(4, tokenHash(refreshToken));
  stmt.bind(5, now).run();
  Map session = Map::object();
  session["user"] = userMap(account);
  session["idToken"] = idToken;
  session["refreshToken"] = refreshToken;
  session["expiresIn"] = kIdTokenSeconds;
  return session;
}

Map Accounts::signUp(const std::string &email, const std::string &password,
                     const std::optional<std::string> &displayName) {
  // Validation and the slow hashing come before the lock, so other database users do not wait for
  // them.
  const NewAccount account = prepareSignUp(email, password, displayName);
  auto lock = m_db.lock();
  return m_db.inTransaction([&] { return createAccount(account); });
}

Accounts::NewAccount Accounts::prepareSignUp(const std::string &email, const std::string &password,
                                             const std::optional<std::string> &displayName) const {
  std::string normalised = normalisedEmail(email);
  checkPassword(password);
  return {std::move(normalised), hashPassword(password), displayName};
}

// Expects the caller to hold the lock and an open transaction, as signUp() does, so that the check
// for a taken address, the new account and its first session stay together.
Map Accounts::createAccount(const NewAccount &newAccount) {
  if (accountBy("email", newAccount.email))
    throw CloudError("email-already-in-use",
                     "The email address is already in use by another account.");
  const int64_t now = m_clock().microsecondsSinceEpoch;
  const Account account{
      newUid(), newAccount.email, newAccount.passwordHash, newAccount.displayName, false, now, now};
  SqlStatement stmt(m_db, "INSERT INTO accounts(uid, email, password_hash, display_name, "
                          "email_verified, created_at, last_sign_in_at) "
                          "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?5)");
  stmt.bind(1, account.uid).bind(2, account.email).bind(3, account.passwordHash);
  if (account.displayName)
    stmt.bind(4, *account.displayName);
  else
    stmt.bindNull(4);
  stmt.bind(5, now).run();
  return startSession(account);
}

// Works in three steps: read the account under the lock, verify the password without it, then lock
// again to record the sign-in and start a session.
Map Accounts::signIn(const std::string &email, const std::string &password) {
  const std::string normalised = normalisedEmail(email);
  std::optional<Account> account;
  {
    auto lock = m_db.lock();
    account = accountBy("email", normalised);
  }
  if (!account)
    throw CloudError("user-not-found", "There is no user record corresponding to this identifier.");
  if (crypto_pwhash_str_verify(account->passwordHash.c_str(), password.data(), password.size()) !=
      0)
    throw CloudError("wrong-password", "The password is invalid.");
  auto lock = m_db.lock();
  account->lastSignInAt = m_clock().microsecondsSinceEpoch;
  return m_db.inTransaction([&] {
    SqlStatement stmt(m_db, "UPDATE accounts SET last_sign_in_at = ?1 WHERE uid = ?2");
    stmt.bind(1, account->lastSignInAt).bind(2, account->uid).run();
    // Without this check a session would be inserted for a uid that no longer has an account.
    if (m_db.changes() == 0) // deleted meanwhile
      throw CloudError("user-not-found",
                       "There is no user record corresponding to this identifier.");
    return startSession(*account);
  });
}

// Overwrites the id token hash in the session's own row, so the previous id token stops matching
// at once. signed_in_at stays as it was: refreshing does not count as a recent login for
// deleteAccount().
Map Accounts::refresh(const std::string &refreshToken) {
  auto lock = m_db.lock();
  SqlStatement find(m_db, "SELECT id, uid FROM sessions WHERE refresh_token_hash = ?1");
  find.bind(1, tokenHash(refreshToken));
  if (!find.step())
    throw CloudError("invalid-refresh-token", "The refresh token is invalid or revoked.");
  const int64_t sessionId = find.integer(0);
  const auto account = accountBy("uid", find.text(1));
  if (!account)
    throw CloudError("invalid-refresh-token", "The refresh token is invalid or revoked.");
  const std::string idToken = newSecureToken();
  SqlStatement update(m_db,
                      "UPDATE sessions SET id_token_hash = ?1, id_expires_at = ?2 WHERE id = ?3");
  update.bind(1, tokenHash(idToken))
      .bind(2, m_clock().microsecondsSinceEpoch + kIdTokenSeconds * kMicrosPerSecond)
      .bind(3, sessionId)
      .run();
  // The replaced token may still be in m_tokens, where it would be accepted until its old expiry.
  endingTokens();
  Map session = Map::object();
  session["user"] = userMap(*account);
  session["idToken"] = idToken;
  session["refreshToken"] = refreshToken;
  session["expiresIn"] = kIdTokenSeconds;
  return session;
}

// Looks in m_tokens first and in the sessions table only on a miss. A token is valid strictly
// before its expiry: one issued at time 0 is refused from 3,600,000,000 on. Unknown tokens are not
// remembered, so each of their lookups reads the table.
std::optional<std::string> Accounts::uidForToken(const std::string &idToken) {
  const std::string hash = tokenHash(idToken);
  const int64_t now = m_clock().microsecondsSinceEpoch;
  uint64_t generation = 0;
  {
    std::lock_guard lock(m_tokensMutex);
    if (const auto it = m_tokens.find(hash); it != m_tokens.end()) {
      if (it->second.expiresAt > now)
        return it->second.uid;
      m_tokens.erase(it);
      return std::nullopt;
    }
    // Noted before the table is read, so that a clearing of the map during the read can be noticed
    // below.
    generation = m_tokensGeneration;
  }
  KnownToken token;
  {
    auto read = m_db.read();
    SqlStatement stmt(read.connection(),
                      "SELECT uid, id_expires_at FROM sessions WHERE id_token_hash = ?1");
    stmt.bind(1, hash);
    if (!stmt.step() || stmt.integer(1) <= now)
      return std::nullopt;
    token = {stmt.text(0), stmt.integer(1)};
  }
  constexpr size_t kKnownTokens = 4096;
  std::lock_guard lock(m_tokensMutex);
  // If the generation moved, the row just read may describe a session that has since ended. It
  // still answers this call, but storing it would keep the token accepted until its expiry.
  if (generation == m_tokensGeneration) {
    // A full map is emptied rather than trimmed; the tokens dropped are simply read from the table
    // again.
    if (m_tokens.size() >= kKnownTokens)
      m_tokens.clear();
    m_tokens.emplace(hash, token);
  }
  return token.uid;
}

// The clearing waits for the end of the batch: done at once, a concurrent uidForToken() could
// still read the old rows and put them back. The counter and the map change under one mutex, so a
// lookup sees both changes or neither.
void Accounts::endingTokens() {
  m_db.onBatchEnd([this] {
    std::lock_guard lock(m_tokensMutex);
    ++m_tokensGeneration;
    m_tokens.clear();
  });
}

Map Accounts::reload(const std::string &uid) {
  auto lock = m_db.lock();
  const auto account = accountBy("uid", uid);
  if (!account)
    throw CloudError("user-not-found", "The account no longer exists.");
  Map out = Map::object();
  out["user"] = userMap(*account);
  return out;
}

// Caller holds the lock.
std::string Accounts::issueActionCode(const std::string &uid, const char *kind) {
  // Codes issued earlier are left in place, so several may be valid for one account at a time.
  const std::string code = newSecureToken();
  SqlStatement stmt(m_db, "INSERT INTO action_codes(code_hash, uid, kind, expires_at) "
                          "VALUES (?1, ?2, ?3, ?4)");
  stmt.bind(1, tokenHash(code)).bind(2, uid).bind(3, kind);
  stmt.bind(4, m_clock().microsecondsSinceEpoch + kActionCodeSeconds * kMicrosPerSecond).run();
  return code;
}

// Caller holds the lock. A code is spent by its first use, valid or expired.
std::optional<std::string> Accounts::consumeActionCode(const std::string &code, const char *kind) {
  // One statement finds and removes the row, so two calls cannot both obtain the same code. The
  // kind must match as well: a verification code neither resets a password nor is used up by
  // trying.
  SqlStatement stmt(m_db, "DELETE FROM action_codes WHERE code_hash = ?1 AND kind = ?2 "
                          "RETURNING uid, expires_at");
  stmt.bind(1, tokenHash(code)).bind(2, kind);
  if (!stmt.step())
    return std::nullopt;
  std::string uid = stmt.text(0);
  const bool expired = stmt.integer(1) <= m_clock().microsecondsSinceEpoch;
  stmt.run();
  if (expired)
    return std::nullopt;
  return uid;
}

void Accounts::sendEmailVerification(const std::string &uid, const std::string &baseUrl) {
  auto lock = m_db.lock();
  const auto account = accountBy("uid", uid);
  if (!account)
    throw CloudError("user-not-found", "The account no longer exists.");
  const std::string code = issueActionCode(uid, "verifyEmail");
  m_mail.send(account->email, "Verify your email for Tavrin",
              "Follow this link to verify your email address.",
              baseUrl + "/v1/accounts/action?mode=verifyEmail&code=" + code);
}

void Accounts::sendPasswordReset(const std::string &email, const std::string &baseUrl) {
  const std::string normalised = normalisedEmail(email);
  auto lock = m_db.lock();
  const auto account = accountBy("email", normalised);
  if (!account)
    throw CloudError("user-not-found", "There is no user record corresponding to this identifier.");
  // The code goes to the stored address of the account that was found, and the uid kept with it
  // decides whose password resetPassword() changes.
  const std::string code = issueActionCode(account->uid, "resetPassword");
  m_mail.send(account->email, "Reset your password for Tavrin",
              "Follow this link to reset your Tavrin password for your " + account->email +
                  " account.",
              baseUrl + "/v1/accounts/action?mode=resetPassword&code=" + code);
}

// Sessions are left alone: one whose id token has expired can still be renewed through its refresh
// token.
void Accounts::purgeExpired() {
  auto lock = m_db.lock();
  SqlStatement stmt(m_db, "DELETE FROM action_codes WHERE expires_at <= ?1");
  stmt.bind(1, m_clock().microsecondsSinceEpoch).run();
}

void Accounts::verifyEmail(const std::string &code) {
  auto lock = m_db.lock();
  m_db.inTransaction([&] {
    const auto uid = consumeActionCode(code, "verifyEmail");
    if (!uid)
      invalidCode();
    SqlStatement stmt(m_db, "UPDATE accounts SET email_verified = 1 WHERE uid = ?1");
    stmt.bind(1, *uid).run();
  });
}

// Only looks at the code and does not use it up, so it can be asked repeatedly. A true answer is
// no promise: the code can expire or be used before resetPassword() runs.
bool Accounts::resetCodeUsable(const std::string &code) {
  auto lock = m_db.lock();
  SqlStatement stmt(m_db, "SELECT expires_at FROM action_codes WHERE code_hash = ?1 AND kind = ?2");
  stmt.bind(1, tokenHash(code)).bind(2, "resetPassword");
  return stmt.step() && stmt.integer(0) > m_clock().microsecondsSinceEpoch;
}

void Accounts::resetPassword(const std::string &code, const std::string &newPassword) {
  // A refused password throws before the code is touched, so the same link can be tried again with
  // another one.
  checkPassword(newPassword);
  const std::string hash = hashPassword(newPassword);
  auto lock = m_db.lock();
  m_db.inTransaction([&] {
    const auto uid = consumeActionCode(code, "resetPassword");
    if (!uid)
      invalidCode();
    SqlStatement update(m_db, "UPDATE accounts SET password_hash = ?1 WHERE uid = ?2");
    update.bind(1, hash).bind(2, *uid).run();
    // Ends all the account's sessions, so refresh tokens handed out under the old password stop
    // working and every device has to sign in again.
    SqlStatement end(m_db, "DELETE FROM sessions WHERE uid = ?1");
    end.bind(1, *uid).run();
    endingTokens();
  });
}

std::string Accounts::deleteAccount(const std::string &idToken) {
  SqlStatement find(
      m_db, "SELECT uid, signed_in_at, id_expires_at FROM sessions WHERE id_token_hash = ?1");
  find.bind(1, tokenHash(idToken));
  const int64_t now = m_clock().microsecondsSinceEpoch;
  if (!find.step() || find.integer(2) <= now)
    throw CloudError("unauthenticated", "Sign in first.");
  // The age is that of the sign-in, not of the id token. The limit is 300,000,000 microseconds: a
  // sign-in 299 seconds old passes, one 301 seconds old is refused even with a freshly refreshed
  // token.
  if (now - find.integer(1) > kRecentLoginSeconds * kMicrosPerSecond)
    throw CloudError("requires-recent-login",
                     "This operation is sensitive and requires recent authentication. Log in "
                     "again before retrying this request.");
  const std::string uid = find.text(0);
  endingTokens();
  // One transaction covers the three tables, so a failure part way leaves no account without its
  // sessions and no rows of a deleted account.
  m_db.inTransaction([&] {
    for (const char *sql :
         {"DELETE FROM sessions WHERE uid = ?1", "DELETE FROM action_codes WHERE uid = ?1",
          "DELETE FROM accounts WHERE uid = ?1"}) {
      SqlStatement stmt(m_db, sql);
      stmt.bind(1, uid).run();
    }
  });
  return uid;
}

// Removes only the session holding this token, its refresh token included; the user's other
// sessions go on. An unknown token deletes nothing and raises no error.
void Accounts::signOut(const std::string &idToken) {
  auto lock = m_db.lock();
  SqlStatement stmt(m_db, "DELETE FROM sessions WHERE id_token_hash = ?1");
  stmt.bind(1, tokenHash(idToken)).run();
  endingTokens();
}

} // namespace tavrin

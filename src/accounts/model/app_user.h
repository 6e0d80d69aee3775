// The signed-in person's record, the document users/{uid}: value records with their document
// form, the application-wide holder of the record, the field edits and the controller the
// account screens use.
#pragma once

#include "cloud/cloud_document_snapshot.h"
#include "support/date_time.h"
#include "support/json_map.h"
#include "support/state_holder.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <optional>

namespace tavrin {

class CloudApp;
class AuthRepository;

struct UserPhoneNumber {
  QString countryISOCode; // two letters, "US"
  QString countryCode;    // the dial code as the phone field gives it
  QString number;         // the national number

  // Absent or null keys give ""; a value of another kind raises TypeError.
  static UserPhoneNumber fromMap(const Map &map);
  Map toMap() const;
  QString toString() const;
  bool operator==(const UserPhoneNumber &) const = default;
};

struct AppUser {
  QString uid;
  QString name;
  QString email;
  std::optional<QString> organization;
  std::optional<UserPhoneNumber> phone;
  DateTime createdAt = DateTime::now();
  bool notification = true;

  // A value of the wrong kind (a "createdAt" that is no timestamp, a "phone" that is no map)
  // raises TypeError.
  static AppUser fromMap(const Map &map);
  // std::logic_error for a missing document or data that is not a map.
  static AppUser fromSnapshot(const CloudDocumentSnapshot &snapshot);
  // "phone" and "organization" only when set, so a merged write keeps stored ones.
  Map toMap() const;
  struct Changes {
    std::optional<QString> name;
    std::optional<UserPhoneNumber> phone;
  };
  AppUser copyWith(const Changes &changes) const;
  QString toString() const;
  bool operator==(const AppUser &) const = default;
};

// The signed-in user's record, or none; set by the sign-in sequence and the live document.
class AppUserNotifier : public StateHolder<std::optional<AppUser>> {
public:
  using StateHolder::StateHolder;
};

// Single-field edits of users/{uid}; a missing document fails with the store's "not-found".
class UserRepository {
public:
  explicit UserRepository(CloudApp &cloud) : m_cloud(cloud) {}
  // A cloud failure becomes a CustomException carrying its message.
  QCoro::Task<void> updateUserName(QString uid, QString name);
  QCoro::Task<void> updateUserPhoneNumber(QString uid, UserPhoneNumber phone);

private:
  QCoro::Task<void> updateField(QString uid, const char *field, Map value, QString operation);
  CloudApp &m_cloud;
};

struct AppUserState {
  enum class Kind { idle, inprogress, error, success };
  Kind kind = Kind::idle;
  QString errorText;             // error
  std::optional<AppUser> appUser; // success

  static AppUserState idle() { return {}; }
  static AppUserState inprogress() { return {Kind::inprogress, {}, {}}; }
  static AppUserState error(QString text) { return {Kind::error, std::move(text), {}}; }
  static AppUserState success(AppUser user) { return {Kind::success, {}, std::move(user)}; }
  QString toString() const;
  bool operator==(const AppUserState &) const = default;
};

} // namespace tavrin

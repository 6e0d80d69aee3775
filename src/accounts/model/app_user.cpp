/*
 * Converts the user record between its cloud document and typed values, and sends single-field
 * edits back. Reading rejects values of the wrong kind but fills in absent ones, while writing
 * leaves out optional fields that are not set. Both edits go through one helper, which turns cloud
 * errors into the exception type that the controller shows as text.
 */
#include "accounts/model/app_user.h"

#include "accounts/model/accounts_log.h"
#include "cloud/cloud_app.h"
#include "domain/custom_exception.h"
#include "support/map_read.h"
#include "sync/firebase_paths.h"

#include <QDebug>

namespace tavrin {

UserPhoneNumber UserPhoneNumber::fromMap(const Map &map) {
  // The values follow the declaration order of the fields. All three are strings, so a swapped
  // pair would still compile.
  return {readText(map, "countryISOCode"), readText(map, "countryCode"), readText(map, "number")};
}

Map UserPhoneNumber::toMap() const {
  return Map{{"countryISOCode", countryISOCode.toStdString()},
             {"countryCode", countryCode.toStdString()},
             {"number", number.toStdString()}};
}

QString UserPhoneNumber::toString() const {
  return "UserPhoneNumber(countryISOCode: " + countryISOCode + ", countryCode: " + countryCode +
         ", number: " + number + ")";
}

AppUser AppUser::fromMap(const Map &map) {
  AppUser user;
  user.uid = readText(map, "uid");
  user.name = readText(map, "name");
  user.email = readText(map, "email");
  user.organization = readOptionalText(map, "organization");
  if (const Map *phone = valueAt(map, "phone")) {
    if (!phone->is_object())
      throw TypeError("phone: expected a map");
    user.phone = UserPhoneNumber::fromMap(*phone);
  }
  // Without a "createdAt" the field keeps its default, the moment this object was made, so two
  // reads of the same document can compare unequal.
  if (const Map *created = valueAt(map, "createdAt")) {
    // Two checks in one: a value that is no timestamp and a timestamp that cannot be converted
    // both end in the same error.
    const auto at = isTimestamp(*created) ? timestampOf(*created) : std::nullopt;
    if (!at)
      throw TypeError("createdAt: expected a timestamp");
    user.createdAt = at->toLocal();
  }
  user.notification = readBool(map, "notification", true);
  return user;
}

AppUser AppUser::fromSnapshot(const CloudDocumentSnapshot &snapshot) {
  // Checked before the type, so that a missing document and one of the wrong shape give different
  // messages. Parsing errors from fromMap pass through as TypeError.
  if (!snapshot.exists || snapshot.data.is_null())
    throw std::logic_error("AppUser document is missing for uid=" + snapshot.id.toStdString());
  if (!snapshot.data.is_object())
    throw std::logic_error("AppUser document has unexpected type for uid=" +
                           snapshot.id.toStdString());
  return fromMap(snapshot.data);
}

Map AppUser::toMap() const {
  Map map = Map::object();
  map["uid"] = uid.toStdString();
  map["name"] = name.toStdString();
  map["email"] = email.toStdString();
  if (phone)
    map["phone"] = phone->toMap();
  if (organization)
    map["organization"] = organization->toStdString();
  map["notification"] = notification;
  map["createdAt"] = timestampValue(createdAt);
  return map;
}

// An empty optional means "leave as it is": changes with only a name keep the phone. A stored
// phone can therefore be replaced here but not removed.
AppUser AppUser::copyWith(const Changes &changes) const {
  AppUser copy = *this;
  copy.name = changes.name.value_or(name);
  if (changes.phone)
    copy.phone = changes.phone;
  return copy;
}

QString AppUser::toString() const {
  return "AppUser(uid: " + uid + ", name: " + name + ", email: " + email +
         ", organization: " + organization.value_or("null") +
         ", phone: " + (phone ? phone->toString() : "null") +
         ", createdAt: " + QString::fromStdString(createdAt.toIso8601String()) +
         ", notification: " + (notification ? "true" : "false") + ")";
}

QString AppUserState::toString() const {
  switch (kind) {
  case Kind::idle:
    return "AppUserState.idle()";
  case Kind::inprogress:
    return "AppUserState.inprogress()";
  case Kind::error:
    return "AppUserState.error(errorText: " + errorText + ")";
  case Kind::success:
    // Relies on `appUser` being set for this kind, which the success() factory ensures.
    return "AppUserState.success(appUser: " + appUser->toString() + ")";
  }
  return {};
}

// The strings and the value are taken by value because the coroutine can outlive the caller's
// arguments. `field` is a bare pointer, so pass a literal.
QCoro::Task<void> UserRepository::updateField(QString uid, const char *field, Map value,
                                              QString operation) {
  try {
    co_await m_cloud.documents().update(FirebasePaths::userDoc(uid), Map{{field, value}});
  } catch (const CloudException &error) {
    qCDebug(lcAccounts).noquote() << operation + ": " + QString::fromUtf8(error.what());
    // Only cloud errors are translated; any other exception reaches the caller unchanged.
    throw CustomException(error.message);
  }
}

QCoro::Task<void> UserRepository::updateUserName(QString uid, QString name) {
  return updateField(uid, "name", name.toStdString(), "updateUserName");
}

QCoro::Task<void> UserRepository::updateUserPhoneNumber(QString uid, UserPhoneNumber phone) {
  return updateField(uid, "phone", phone.toMap(), "updateUserPhoneNumber");
}

} // namespace tavrin

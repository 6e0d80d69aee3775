/*
 * Converts a CloudUser to and from its map form. Both directions use the same six keys, so a new
 * field has to be added to both.
 */
#include "cloud/cloud_user.h"

#include "support/map_read.h"

namespace tavrin {

CloudUser CloudUser::fromMap(const Map &map) {
  CloudUser user;
  user.uid = readRequiredText(map, "uid");
  user.email = readText(map, "email");
  user.emailVerified = readBool(map, "emailVerified");
  user.displayName = readOptionalText(map, "displayName");
  if (const auto at = readTimestamp(map, "creationTime"))
    user.creationTime = at->toUtc();
  if (const auto at = readTimestamp(map, "lastSignInTime"))
    user.lastSignInTime = at->toUtc();
  return user;
}

Map CloudUser::toMap() const {
  Map map = Map::object();
  map["uid"] = toStd(uid);
  map["email"] = toStd(email);
  map["emailVerified"] = emailVerified;
  // An absent optional is written as a null value, so its key is still in the map.
  map["displayName"] = displayName ? Map(toStd(*displayName)) : Map();
  map["creationTime"] = creationTime ? timestampValue(*creationTime) : Map();
  map["lastSignInTime"] = lastSignInTime ? timestampValue(*lastSignInTime) : Map();
  return map;
}

} // namespace tavrin

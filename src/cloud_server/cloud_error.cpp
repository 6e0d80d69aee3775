#include "cloud_server/cloud_error.h"

#include <map>

namespace tavrin {

int httpStatusForCode(const std::string &code) {
  static const std::map<std::string, int> statuses = {
      {"invalid-argument", 400}, {"failed-precondition", 412},
      {"aborted", 409},          {"already-exists", 409},
      {"not-found", 404},        {"permission-denied", 403},
      {"unauthenticated", 401},  {"resource-exhausted", 429},
      {"unavailable", 503},      {"deadline-exceeded", 504},
      {"internal", 500},         {"unimplemented", 501},
      {"cancelled", 499},        {"unknown", 500},
      {"data-loss", 500},        {"out-of-range", 400},
  };
  const auto it = statuses.find(code);
  // Everything else is an accounts code, answered like a bad request.
  return it == statuses.end() ? 400 : it->second;
}

} // namespace tavrin

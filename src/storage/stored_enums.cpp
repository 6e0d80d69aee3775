/*
 * Gives the byte-coded enums of the local database their names, by using the value as an index
 * into a table. The tables must follow the declaration order of the enums, and a new value needs a
 * name here as well as a higher `enumValueCount`. A value past the end of its table makes `at`
 * throw `std::out_of_range`.
 */
#include "storage/stored_enums.h"

#include <array>

namespace tavrin {

QString syncStateName(SyncState value) {
  static const std::array<const char *, 4> names{"synced", "pending", "error", "missingSource"};
  return QString::fromLatin1(names.at(static_cast<size_t>(value)));
}

QString outboxTaskStatusName(OutboxTaskStatus value) {
  static const std::array<const char *, 4> names{"pending", "processing", "done", "failed"};
  return QString::fromLatin1(names.at(static_cast<size_t>(value)));
}

QString outboxTaskTypeName(OutboxTaskType value) {
  // Position decides the name: `deletePage` has the value 5 and finds the sixth entry. The array
  // size matches the enum's value count.
  static const std::array<const char *, 13> names{"createProject",
                                                  "updateProject",
                                                  "deleteProject",
                                                  "addPage",
                                                  "updatePage",
                                                  "deletePage",
                                                  "updateMeasurements",
                                                  "setScale",
                                                  "uploadOriginal",
                                                  "incrementStats",
                                                  "updatePreferences",
                                                  "updateCalculatorOverlay",
                                                  "updatePerimeterPricing"};
  return QString::fromLatin1(names.at(static_cast<size_t>(value)));
}

} // namespace tavrin

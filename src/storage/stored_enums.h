// Byte-coded enums of the local database: sync state of a row and the outbox task's status and
// type. The byte is the value's position; the order is fixed because stored bytes depend on it.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tavrin {

enum class SyncState : uint8_t { synced, pending, error, missingSource };
enum class OutboxTaskStatus : uint8_t { pending, processing, done, failed };
enum class OutboxTaskType : uint8_t {
  createProject,
  updateProject,
  deleteProject,
  addPage,
  updatePage,
  deletePage,
  updateMeasurements,
  setScale,
  uploadOriginal,
  incrementStats,
  updatePreferences,
  updateCalculatorOverlay,
  updatePerimeterPricing,
};

// A stored row that cannot be read as its record (an enum byte naming no value, a corrupt
// embedded record). The row stays as it is; the caller decides what to do.
class CorruptRecordError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

QString syncStateName(SyncState value);
QString outboxTaskStatusName(OutboxTaskStatus value);
QString outboxTaskTypeName(OutboxTaskType value);

// Number of values of each enum; a stored byte at or above it names no value.
template <typename E> constexpr int enumValueCount();
template <> constexpr int enumValueCount<SyncState>() { return 4; }
template <> constexpr int enumValueCount<OutboxTaskStatus>() { return 4; }
template <> constexpr int enumValueCount<OutboxTaskType>() { return 13; }

} // namespace tavrin

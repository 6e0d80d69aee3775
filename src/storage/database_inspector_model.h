// What the database inspector shows: every section's rows read afresh from the database, and
// the texts and colours of its tiles. The screen itself only lays these out.
#pragma once

#include "storage/local_database.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin::inspector {

// Material palette (shade 700) and the light backgrounds the tiles use.
inline const QColor kGreen{0x38, 0x8E, 0x3C};
inline const QColor kOrange{0xF5, 0x7C, 0x00};
inline const QColor kRed{0xD3, 0x2F, 0x2F};
inline const QColor kGrey{0x61, 0x61, 0x61};
inline const QColor kBlueGrey{0x45, 0x5A, 0x64};
inline const QColor kBlue{0x19, 0x76, 0xD2};
inline const QColor kTeal{0x00, 0x79, 0x6B};
inline const QColor kIndigo{0x30, 0x3F, 0x9F};
inline const QColor kPurple{0x7B, 0x1F, 0xA2};
inline const QColor kDeepOrange{0xE6, 0x4A, 0x19};
inline const QColor kRed50{0xFF, 0xEB, 0xEE};
inline const QColor kYellow50{0xFF, 0xFD, 0xE7};
inline const QColor kGrey50{0xFA, 0xFA, 0xFA};
inline const QColor kGrey300{0xE0, 0xE0, 0xE0};

// A project and its live pages in stored order; no pages when their query failed.
struct ProjectSection {
  ProjectEntity project;
  std::optional<std::vector<PageEntity>> pages;
};

// Every section's rows; a section whose query failed is absent (the screen keeps waiting).
struct Snapshot {
  std::optional<std::vector<ProjectSection>> projects;       // newest created first
  std::optional<std::vector<PreferencesEntity>> preferences; // newest updated first
  std::optional<std::vector<UserStatsEntity>> stats;         // newest updated first
  std::optional<std::vector<OutboxTaskEntity>> outbox;       // newest created first
};

// Reads the sections; only reads.
Snapshot loadSnapshot(LocalDatabase &db);

// Bytes as "1023 B", "0.00 MB" (no kilobyte step) or "1.00 GB".
QString fmtBytes(double bytes);
// The first 12 characters and "…" for longer texts.
QString shortHash(const QString &hash);
QColor statusColor(const QString &status);
QColor syncStateColor(SyncState state);

struct PageSourceCounts {
  int synced = 0;  // uploaded: a server path
  int pending = 0; // not uploaded but with local data
  int missing = 0; // neither
  bool operator==(const PageSourceCounts &) const = default;
};
PageSourceCounts pageSourceCounts(const std::vector<PageEntity> &pages);
bool hasLocalData(const PageEntity &page);
// The hint under a page: what its paths mean for upload.
QString pageHint(const PageEntity &page);

// "yes (exists)", "yes (missing)" or "no" for the project's imported original.
QString originalLocalText(const ProjectEntity &project);

// The measurement's length (else its area) with three decimals, as key and text; none when the
// value is 0.
std::optional<std::pair<QString, QString>> measurementValue(const MeasurementEmb &m);

// Payloads longer than this show only their start, so any payload shows at once.
inline constexpr size_t kPayloadShownBytes = 64 * 1024;
// The payload as JSON indented by two spaces; none when it is empty or cannot be read. A longer
// payload than kPayloadShownBytes shows that much of it indented, then how much more there is.
std::optional<QString> payloadText(const OutboxTaskEntity &task);

} // namespace tavrin::inspector

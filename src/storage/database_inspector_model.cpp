#include "storage/database_inspector_model.h"

#include "storage/local_queries.h"
#include "support/number_format.h"

#include <QFileInfo>

namespace tavrin::inspector {

namespace {

template <typename F> auto attempt(F &&query) -> std::optional<decltype(query())> {
  try {
    return query();
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString fixed(double value, int digits) {
  return QString::fromStdString(toStringAsFixed(value, digits));
}

} // namespace

Snapshot loadSnapshot(LocalDatabase &db) {
  Snapshot s;
  s.projects = attempt([&] {
    std::vector<ProjectSection> sections;
    for (ProjectEntity &p :
         db.projectEntitys().query().sortBy("created", Sort::descending).findAll()) {
      ProjectSection section{std::move(p), std::nullopt};
      section.pages = attempt([&] {
        return pagesOfProject(db, section.project.uid)
            .filter(boolEqualTo("isDeleted", false))
            .findAll();
      });
      sections.push_back(std::move(section));
    }
    return sections;
  });
  s.preferences = attempt([&] {
    return db.preferencesEntitys().query().sortBy("updatedAt", Sort::descending).findAll();
  });
  s.stats = attempt([&] {
    return db.userStatsEntitys().query().sortBy("updatedAt", Sort::descending).findAll();
  });
  s.outbox = attempt([&] {
    return db.outboxTaskEntitys().query().sortBy("createdAt", Sort::descending).findAll();
  });
  return s;
}

QString fmtBytes(double bytes) {
  if (bytes < 1024)
    return fixed(bytes, 0) + " B";
  const double mb = bytes / 1048576.0;
  if (mb < 1024)
    return fixed(mb, 2) + " MB";
  return fixed(mb / 1024, 2) + " GB";
}

QString shortHash(const QString &hash) {
  return hash.size() <= 12 ? hash : hash.left(12) + QStringLiteral("…");
}

QColor statusColor(const QString &status) {
  const QString s = status.toLower();
  if (s == QLatin1String("completed") || s == QLatin1String("done"))
    return kGreen;
  if (s == QLatin1String("archived"))
    return kBlueGrey;
  return kBlue;
}

QColor syncStateColor(SyncState state) {
  switch (state) {
  case SyncState::synced:
    return kGreen;
  case SyncState::pending:
    return kOrange;
  case SyncState::error:
    return kRed;
  case SyncState::missingSource:
    return kGrey;
  }
  return kBlueGrey;
}

bool hasLocalData(const PageEntity &page) {
  return !page.localPath.isEmpty() || !page.localSourcePath.value_or(QString()).isEmpty();
}

PageSourceCounts pageSourceCounts(const std::vector<PageEntity> &pages) {
  PageSourceCounts counts;
  for (const PageEntity &page : pages) {
    if (!page.serverPath.isEmpty())
      ++counts.synced;
    else if (hasLocalData(page))
      ++counts.pending;
  }
  counts.missing = static_cast<int>(pages.size()) - counts.synced - counts.pending;
  return counts;
}

QString pageHint(const PageEntity &page) {
  return hasLocalData(page)
             ? QStringLiteral("Has local data → if serverPath empty this page is PENDING upload")
             : QStringLiteral("No local data & no serverPath → MISSING SOURCE");
}

QString originalLocalText(const ProjectEntity &project) {
  const QString path = project.originalLocalPath.value_or(QString());
  if (path.isEmpty())
    return QStringLiteral("no");
  return QFileInfo::exists(path) ? QStringLiteral("yes (exists)") : QStringLiteral("yes (missing)");
}

std::optional<std::pair<QString, QString>> measurementValue(const MeasurementEmb &m) {
  const double value = m.linearDistance.value_or(m.area.value_or(0));
  if (value == 0)
    return std::nullopt;
  // A value of 0 is left out, so the value is a length or an area.
  return std::pair{m.linearDistance ? QStringLiteral("length") : QStringLiteral("area"),
                   fixed(value, 3)};
}

std::optional<QString> payloadText(const OutboxTaskEntity &task) {
  try {
    const Map payload = task.payloadMap();
    if (payload.empty())
      return std::nullopt;
    return QString::fromStdString(payload.dump(2));
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace tavrin::inspector

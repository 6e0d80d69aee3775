// The sync engine's delta pull: the preferences and statistics documents, then the project and
// page delta feeds from their cursors, read by one paginator; private to the engine.
#pragma once

#include "sync/sync_engine.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>

#include <functional>

namespace tavrin {

class SyncEngine::DeltaPull {
public:
  explicit DeltaPull(SyncEngine &engine);

  QCoro::Task<void> pull(bool force, int generation);
  QCoro::Task<ProjectDeltaSummary> projectDeltas(int limit, bool force, int generation);
  QCoro::Task<PageDeltaSummary> pageDeltas(QString projectId, bool force, int generation);

private:
  // One delta feed read page by page: each page's items and its cursor in one transaction.
  struct DeltaFeed {
    QMessageLogger::CategoryFunction category = nullptr; // of every trace line
    QString prefix;
    QString readWord; // before "since=" on the line of each page read
    QString stallNote;
    int limit = 0;
    std::function<QCoro::Task<DeltaResult>(int64_t since)> fetch;
    std::function<void(const DeltaResult &)> apply; // inside the write transaction
  };
  enum class ItemOutcome { none, updated, deleted, kept };

  QCoro::Task<void> pullPreferences(QString uid, int generation);
  // Reads from `since` until a page falls short of the limit or a full page does not advance
  // the version; answers whether any page had items.
  QCoro::Task<bool> paginate(DeltaFeed feed, int64_t since, QString uid, int generation);
  ItemOutcome applyProjectItem(const DeltaItem &item, const QString &uid, bool force,
                               ProjectDeltaSummary &summary);
  void applyPageItem(const QString &projectId, const DeltaItem &item, const QString &system,
                     const QSet<QString> &banned, PageDeltaSummary &summary);
  void updateProjectPageCount(const QString &projectId, int generation);
  // The pages of a project read from their documents, for a project whose pages the delta feed
  // did not bring. Throws only OwnerGone.
  QCoro::Task<void> pageFallback(QString uid, QString projectId, int generation);

  SyncEngine &m_engine;
  const TaskScope &m_tasks; // the engine's
  LocalDatabase &m_db;
  CloudApp &m_app;
  ConnectivityCheck &m_connectivity;
  Clock &m_clock;
  VersionedSyncApi &m_api;
};

} // namespace tavrin

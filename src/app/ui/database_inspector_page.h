// A read-only debug screen of what the local database holds: projects with their pages and
// measurements, preferences, statistics and the outbox with its payloads and errors.
#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace tavrin {

class LocalDatabase;
class LocalDatabaseProvider;

class DatabaseInspectorPage : public QWidget {
  Q_OBJECT
public:
  explicit DatabaseInspectorPage(LocalDatabaseProvider &provider, QWidget *parent = nullptr);

  int reloadCount() const { return m_reloads; }

public slots:
  // Reads every section again.
  void reload();

private:
  QCoro::Task<void> open(LocalDatabaseProvider *provider);
  void rebuild();

  LocalDatabase *m_db = nullptr;
  int m_reloads = 0;
  QVBoxLayout *m_body;
};

} // namespace tavrin

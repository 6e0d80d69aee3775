// The tutorial videos of appdata/configs/app_tutorials, read newest first in pages of 12 and
// accumulated for the life of the process.
#pragma once

#include "cloud/cloud_document_snapshot.h"
#include "support/date_time.h"
#include "support/json_map.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <optional>
#include <vector>

namespace tavrin {

class CloudApp;

struct Tutorial {
  QString id; // the document's own "id" field
  QString title;
  QString subtitle;
  std::optional<QString> thumbnail;
  QString url;
  DateTime date = DateTime::now(); // the time of reading when the document has none

  static Tutorial fromMap(const Map &map);
  static Tutorial fromSnapshot(const CloudDocumentSnapshot &snapshot) {
    return fromMap(snapshot.data);
  }
  Map toMap() const;
  bool operator==(const Tutorial &) const = default;
};

enum class TutorialsViewLayout { grid, list };

class TutorialNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr int kPageSize = 12;

  struct State {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    std::vector<Tutorial> tutorials; // all read so far (data)
    QString error;
  };

  explicit TutorialNotifier(CloudApp &cloud, QObject *parent = nullptr);

  const State &state() const { return m_state; }
  bool hasMore() const { return m_hasMore; }
  // Reads the next page; a request made while one reads waits for it and then reads the page
  // after it, so no page is read twice.
  QCoro::Task<void> loadTutorials();

signals:
  void stateChanged();
  void pageRead();

private:
  QCoro::Task<void> readPage();

  CloudApp &m_cloud;
  State m_state;
  std::optional<CloudDocumentSnapshot> m_lastDocument;
  bool m_hasMore = true;
  bool m_reading = false;
  std::vector<Tutorial> m_tutorials;
};

} // namespace tavrin

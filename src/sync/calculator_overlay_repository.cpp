#include "sync/calculator_overlay_repository.h"

#include "cloud/cloud_app.h"
#include "support/map_read.h"
#include "sync/document_watch.h"
#include "sync/firebase_paths.h"

namespace tavrin {

template <typename Row>
QString OverlayRepository<Row>::path(const QString &pageId, const QString &projectId,
                                     const QString &uid) {
  if constexpr (std::is_same_v<Row, CalculatorRow>)
    return FirebasePaths::userProjectFileCalculatorMain(uid, projectId, pageId);
  else
    return FirebasePaths::userProjectFileCalculatorVolume(uid, projectId, pageId);
}

template <typename Row>
std::optional<typename OverlayRepository<Row>::Doc>
OverlayRepository<Row>::docOf(const CloudDocumentSnapshot &snapshot) {
  if (!snapshot.exists || snapshot.data.empty())
    return std::nullopt;
  return Doc::fromMap(snapshot.data);
}

template <typename Row>
std::unique_ptr<DocumentListener>
OverlayRepository<Row>::watchOverlay(const QString &pageId, const QString &projectId,
                                     const QString &uid,
                                     std::function<void(std::optional<Doc>)> onDoc) {
  return watchDocument(m_app.documents(), path(pageId, projectId, uid), false,
                       [onDoc = std::move(onDoc)](const CloudDocumentSnapshot &snapshot) {
                         onDoc(docOf(snapshot));
                       });
}

template <typename Row>
QCoro::Task<std::optional<typename OverlayRepository<Row>::Doc>>
OverlayRepository<Row>::fetchOverlay(QString pageId, QString projectId, QString uid) {
  const CloudDocumentSnapshot snapshot =
      co_await m_app.documents().get(path(pageId, projectId, uid));
  co_return docOf(snapshot);
}

template <typename Row>
Map OverlayRepository<Row>::entriesAndOrder(const OrderedMap<Row> &entries,
                                            const std::vector<QString> &rowOrder) {
  Map rows = Map::object();
  for (const auto &[id, row] : entries)
    rows[id.toStdString()] = row.toMap();
  Map order = Map::array();
  for (const QString &id : rowOrder)
    order.push_back(id.toStdString());
  return {{"entries", std::move(rows)}, {"rowOrder", std::move(order)}};
}

template <typename Row>
QCoro::Task<void>
OverlayRepository<Row>::upsertEntries(OrderedMap<Row> entries, QString pageId, QString projectId,
                                      std::vector<QString> rowOrder, QString uid) {
  Map doc = entriesAndOrder(entries, rowOrder);
  doc["version"] = incrementValue(1);
  doc["lastEdited"] = timestampValue(m_clock.now());
  doc["lastServerEditedAt"] = serverTimestampValue();
  co_await m_app.documents().set(path(pageId, projectId, uid), std::move(doc), false);
}

template <typename Row>
typename OverlayRepository<Row>::Doc
OverlayRepository<Row>::withChanges(const Map &map, const OverlayChanges &changes) {
  const Map defaultRow = Row{}.toMap();
  try {
    return Doc::fromMap(withOverlayChanges(map, changes, defaultRow));
  } catch (const std::exception &) {
    // A document no reader can take is not kept: the changes start it afresh.
    return Doc::fromMap(withOverlayChanges(Map::object(), changes, defaultRow));
  }
}

template <typename Row>
QCoro::Task<void> OverlayRepository<Row>::applyChanges(OverlayChanges changes, QString pageId,
                                                       QString projectId, QString uid) {
  const QString documentPath = path(pageId, projectId, uid);
  co_await m_app.documents().runTransaction<void>([&](Transaction &txn) -> QCoro::Task<void> {
    const CloudDocumentSnapshot current = co_await txn.get(documentPath);
    const Map held = current.exists ? current.data : Map::object();
    const Doc next = withChanges(held, changes);
    Map written = entriesAndOrder(next);
    if (current.exists) {
      try {
        if (entriesAndOrder(Doc::fromMap(held)) == written)
          co_return;
      } catch (const std::exception &) {
      }
    }
    int64_t version = 0;
    try {
      version = readTruncatedInt(held, "version");
    } catch (const std::exception &) {
    }
    written["version"] = version + 1;
    written["lastEdited"] = timestampValue(m_clock.now());
    written["lastServerEditedAt"] = serverTimestampValue();
    txn.set(documentPath, std::move(written));
  });
}

template class OverlayRepository<CalculatorRow>;
template class OverlayRepository<VolumeCalculatorRow>;

} // namespace tavrin

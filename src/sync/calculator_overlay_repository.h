// The cloud side of a page's two calculator documents: read, watch and write the pricing
// document (files/<page>/calculator/main) or the volume document (.../calculator/volume). A
// device's edits land on the document as the cloud holds it, field by field in one transaction;
// every write that changes it raises its "version" by one.
#pragma once

#include "cloud/cloud_document_store.h"
#include "domain/calculator_doc.h"
#include "support/clock.h"
#include "sync/calculator_overlay_changes.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class CloudApp;

template <typename Row> class OverlayRepository {
public:
  using Doc = CalculatorDocument<Row>;

  explicit OverlayRepository(CloudApp &app, Clock &clock = Clock::system())
      : m_app(app), m_clock(clock) {}

  // The document path of the page's document of this kind.
  static QString path(const QString &pageId, const QString &projectId, const QString &uid);

  // Calls `onDoc` with every snapshot: none for a missing or empty document. A document that
  // cannot be read is skipped. Snapshots stop when the listener is destroyed.
  std::unique_ptr<DocumentListener> watchOverlay(const QString &pageId, const QString &projectId,
                                                 const QString &uid,
                                                 std::function<void(std::optional<Doc>)> onDoc);
  QCoro::Task<std::optional<Doc>> fetchOverlay(QString pageId, QString projectId, QString uid);
  // Lays a device's unsent edits over the document as the server holds it, in one transaction
  // (see withOverlayChanges); writes nothing when they change nothing. Needs the server.
  QCoro::Task<void> applyChanges(OverlayChanges changes, QString pageId, QString projectId,
                                 QString uid);
  // Replaces the whole document; completes when the server has accepted the write.
  QCoro::Task<void> upsertEntries(OrderedMap<Row> entries, QString pageId, QString projectId,
                                  std::vector<QString> rowOrder, QString uid);

  // The document map of a snapshot's data; none for a missing or empty document.
  static std::optional<Doc> docOf(const CloudDocumentSnapshot &snapshot);
  // {"entries": row id to the row's map, "rowOrder": the ids}, as written and as queued.
  static Map entriesAndOrder(const OrderedMap<Row> &entries, const std::vector<QString> &rowOrder);
  static Map entriesAndOrder(const Doc &doc) { return entriesAndOrder(doc.entries, doc.rowOrder); }
  // The document of `map` (the form above) with the changes laid over it, read as this kind
  // reads it; a document that cannot be read counts as empty.
  static Doc withChanges(const Map &map, const OverlayChanges &changes);

private:
  CloudApp &m_app;
  Clock &m_clock;
};

using CalculatorOverlayRepository = OverlayRepository<CalculatorRow>;
using VolumeCalculatorOverlayRepository = OverlayRepository<VolumeCalculatorRow>;

extern template class OverlayRepository<CalculatorRow>;
extern template class OverlayRepository<VolumeCalculatorRow>;

} // namespace tavrin

/*
 * Applies edits to a page's perimeter pricing document in the cloud and watches it for changes.
 * Each edit runs in one transaction that looks for a record under its operationId, reads the page
 * and the current pricing, and then writes the new pricing and the record together. An edit sent
 * twice therefore counts once.
 */
#include "sync/perimeter_pricing_repository.h"

#include "cloud/cloud_app.h"
#include "sync/document_watch.h"
#include "sync/firebase_paths.h"

namespace tavrin {
namespace {

// The page document a perimeter document belongs to: its path without "/calculator/perimeter".
QString pageOf(const QString &documentPath) { return documentPath.section('/', 0, -3); }

} // namespace

// The transaction body refers to `documentPath` and `operation` across its waits; both are taken
// by value, so they live in this coroutine's frame until it ends.
QCoro::Task<PricingOutcome> applyPerimeterOperation(CloudDocumentStore &store, QString documentPath,
                                                    Map operation) {
  const Map *opId = operation.contains("operationId") ? &operation["operationId"] : nullptr;
  if (opId == nullptr || !opId->is_string() || opId->get<std::string>().empty())
    throw std::invalid_argument("A perimeter pricing operation needs a text operationId");
  const QString opPath =
      documentPath + "/operations/" + QString::fromStdString(opId->get<std::string>());
  co_return co_await store.runTransaction<PricingOutcome>(
      [&](Transaction &txn) -> QCoro::Task<PricingOutcome> {
        const CloudDocumentSnapshot recorded = co_await txn.get(opPath);
        // The edit was committed by an earlier attempt, whose answer may have been lost; its
        // outcome is returned and nothing is written.
        if (recorded.exists)
          co_return PricingOutcome::fromMap(&recorded.data);
        const CloudDocumentSnapshot page = co_await txn.get(pageOf(documentPath));
        // The retry policy takes "unavailable" for a network failure, so the task stays pending
        // past five attempts while the page is not uploaded.
        if (!page.exists)
          throw CloudException("perimeter", "unavailable",
                               "The page must sync before its perimeter pricing");
        const CloudDocumentSnapshot current = co_await txn.get(documentPath);
        const auto [next, outcome] = applyPerimeterPricingOperationWithOutcome(
            perimeterPricingFromMap(current.exists ? &current.data : nullptr), operation);
        // An outcome that is not applied leaves the pricing alone but is still recorded below, so
        // a repeat gets the same answer.
        if (outcome.applied)
          txn.set(documentPath, perimeterPricingMap(next));
        Map record = {{"appliedAt", serverTimestampValue()}};
        record.update(outcome.toMap());
        txn.set(opPath, std::move(record));
        co_return outcome;
      });
}

QString PerimeterPricingRepository::reference(const QString &uid, const QString &projectId,
                                              const QString &pageId) {
  // pageOf() drops the last two of these eight parts to reach the page, so a change to the path
  // must be matched there.
  return QStringList{"users", uid,    "projects",   projectId,
                     "files", pageId, "calculator", "perimeter"}
      .join('/');
}

std::unique_ptr<DocumentListener>
PerimeterPricingRepository::watch(const QString &uid, const QString &projectId,
                                  const QString &pageId,
                                  std::function<void(PerimeterPricingDoc)> onDoc) {
  return watchDocument(m_app.documents(), reference(uid, projectId, pageId), true,
                       [onDoc = std::move(onDoc)](const CloudDocumentSnapshot &snapshot) {
                         // A document missing from the cache may still exist in the cloud, so only
                         // the server's answer is passed on as no document.
                         if (!snapshot.exists && snapshot.metadata.isFromCache)
                           return;
                         onDoc(perimeterPricingFromMap(snapshot.exists ? &snapshot.data : nullptr));
                       });
}

QCoro::Task<PricingOutcome> PerimeterPricingRepository::apply(QString uid, QString projectId,
                                                              QString pageId, Map operation) {
  co_return co_await applyPerimeterOperation(m_app.documents(), reference(uid, projectId, pageId),
                                             std::move(operation));
}

} // namespace tavrin

// The cloud side of a page's perimeter pricing: the document at
// files/<page>/calculator/perimeter changes only through operations, each applied once in a
// transaction under its operation id, with its outcome recorded in the collection "operations".
#pragma once

#include "cloud/cloud_document_store.h"
#include "domain/perimeter_pricing_operations.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tavrin {

class CloudApp;

// Applies `operation` (which carries a text "operationId") to the perimeter document at
// `documentPath` in one transaction of `store`: an operation recorded before gives its recorded
// outcome and writes nothing; otherwise the page document must exist (else CloudException
// "perimeter"/"unavailable"), the document is replaced when the operation applies, and the
// outcome is recorded with the server's time. Retried by the store when a read changed meanwhile.
QCoro::Task<PricingOutcome> applyPerimeterOperation(CloudDocumentStore &store, QString documentPath,
                                                    Map operation);

class PerimeterPricingRepository {
public:
  explicit PerimeterPricingRepository(CloudApp &app) : m_app(app) {}

  static QString reference(const QString &uid, const QString &projectId, const QString &pageId);

  // Calls `onDoc` with every snapshot, metadata changes included; a missing document known only
  // from the cache is skipped, one the server reports missing is the empty document. A document
  // that cannot be read is skipped.
  std::unique_ptr<DocumentListener> watch(const QString &uid, const QString &projectId,
                                          const QString &pageId,
                                          std::function<void(PerimeterPricingDoc)> onDoc);

  QCoro::Task<PricingOutcome> apply(QString uid, QString projectId, QString pageId, Map operation);

private:
  CloudApp &m_app;
};

} // namespace tavrin

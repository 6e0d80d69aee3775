// The user's build-item catalogue in one cloud document, users/<uid>/build_items/main: no local
// copy and no outbox. Every write replaces the whole document and stamps "lastServerEditedAt".
#pragma once

#include "cloud/cloud_document_store.h"
#include "domain/build_item_doc.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tavrin {

class CloudApp;

class BuildItemsRepository {
public:
  explicit BuildItemsRepository(CloudApp &app) : m_app(app) {}

  // Calls `onDoc` with every snapshot; a missing or empty document gives the empty catalogue
  // (and is not created). A document that cannot be read is skipped.
  std::unique_ptr<DocumentListener> watchBuildItems(const QString &uid,
                                                    std::function<void(BuildItemDoc)> onDoc);
  // Creates the empty catalogue when the user has none; fails when that write fails.
  QCoro::Task<BuildItemDoc> fetchBuildItems(QString uid);
  QCoro::Task<void> upsertBuildItems(QString uid, BuildItemDoc doc);

private:
  QCoro::Task<void> writeDoc(QString path, const BuildItemDoc &doc);

  CloudApp &m_app;
};

} // namespace tavrin

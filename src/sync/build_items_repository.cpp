#include "sync/build_items_repository.h"

#include "cloud/cloud_app.h"
#include "sync/document_watch.h"
#include "sync/firebase_paths.h"

namespace tavrin {

std::unique_ptr<DocumentListener>
BuildItemsRepository::watchBuildItems(const QString &uid, std::function<void(BuildItemDoc)> onDoc) {
  return watchDocument(m_app.documents(), FirebasePaths::userBuildItemsDoc(uid), false,
                       [onDoc = std::move(onDoc)](const CloudDocumentSnapshot &snapshot) {
                         onDoc(snapshot.exists && !snapshot.data.empty()
                                   ? BuildItemDoc::fromMap(snapshot.data)
                                   : BuildItemDoc::empty());
                       });
}

QCoro::Task<BuildItemDoc> BuildItemsRepository::fetchBuildItems(QString uid) {
  const QString path = FirebasePaths::userBuildItemsDoc(uid);
  const CloudDocumentSnapshot snapshot = co_await m_app.documents().get(path);
  if (snapshot.exists && !snapshot.data.empty())
    co_return BuildItemDoc::fromMap(snapshot.data);
  BuildItemDoc doc = BuildItemDoc::empty();
  co_await writeDoc(path, doc);
  co_return doc;
}

QCoro::Task<void> BuildItemsRepository::upsertBuildItems(QString uid, BuildItemDoc doc) {
  co_await writeDoc(FirebasePaths::userBuildItemsDoc(uid), doc);
}

QCoro::Task<void> BuildItemsRepository::writeDoc(QString path, const BuildItemDoc &doc) {
  Map map = doc.toMap();
  map["lastServerEditedAt"] = serverTimestampValue();
  co_await m_app.documents().set(std::move(path), std::move(map), false);
}

} // namespace tavrin

/*
 * Connects a handler to a document's snapshots and hands the listener to the caller, whose
 * ownership sets how long the handler is called.
 */
#include "sync/document_watch.h"

#include "sync/sync_log.h"

namespace tavrin {

std::unique_ptr<DocumentListener>
watchDocument(CloudDocumentStore &store, const QString &path, bool includeMetadataChanges,
              std::function<void(const CloudDocumentSnapshot &)> handle) {
  auto listener = store.listen(path, includeMetadataChanges);
  // The listener is also the context object, so the connection and the moved-in handler go with
  // it.
  QObject::connect(listener.get(), &DocumentListener::snapshot, listener.get(),
                   [handle = std::move(handle)](const CloudDocumentSnapshot &snapshot) {
                     // Qt does not support exceptions leaving a slot.
                     try {
                       handle(snapshot);
                     } catch (const std::exception &error) {
                       qCDebug(lcSync).noquote() << "[Watch] skipped a snapshot of " +
                                                        snapshot.path + ": " + error.what();
                     }
                   });
  return listener;
}

} // namespace tavrin

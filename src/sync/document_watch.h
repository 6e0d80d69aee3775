// Listening to one cloud document from the sync code's stores.
#pragma once

#include "cloud/cloud_document_store.h"

#include <functional>
#include <memory>

namespace tavrin {

// A listener of `path` that passes each snapshot to `handle`; an exception of `handle` (a
// document that cannot be read) is logged and that snapshot skipped.
std::unique_ptr<DocumentListener>
watchDocument(CloudDocumentStore &store, const QString &path, bool includeMetadataChanges,
              std::function<void(const CloudDocumentSnapshot &)> handle);

} // namespace tavrin

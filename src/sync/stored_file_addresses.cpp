/*
 * Replaces cloud download addresses in page and project rows with storage references, inside one
 * write transaction, and logs how many rows changed. Pages are narrowed down by a query on their
 * path, while all projects are read, because their previews sit inside the row.
 */
#include "sync/stored_file_addresses.h"

#include "cloud/cloud_storage.h"
#include "storage/local_database.h"
#include "sync/sync_log.h"

#include <QDebug>

namespace tavrin {
namespace {

// True when `address` changed.
bool repair(QString &address) {
  const QString reference = storageReference(address);
  if (reference == address)
    return false;
  address = reference;
  return true;
}

bool repair(std::optional<QString> &address) { return address && repair(*address); }

} // namespace

void repairStoredFileAddresses(LocalDatabase &db) {
  int repaired = 0;
  db.writeTxn([&] {
    // Absolute addresses only: a repaired row is not read again at the next start.
    const Condition absolute =
        textContains("serverPath", "://") && textContains("serverPath", "/v1/storage/download");
    for (PageEntity page : db.pageEntitys().where(absolute).findAll()) {
      // The query only looks for two pieces of text, so a path can match it and still need no
      // change.
      if (!repair(page.serverPath))
        continue;
      db.pageEntitys().put(page);
      ++repaired;
    }
    for (ProjectEntity project : db.projectEntitys().query().findAll()) {
      bool changed = repair(project.originalSourceUrl);
      // The call stands before `||` so that each preview is repaired even after an earlier one
      // changed.
      for (PagePreviewEmb &preview : project.pagesPreview)
        changed = repair(preview.serverPath) || changed;
      if (!changed)
        continue;
      db.projectEntitys().put(project);
      ++repaired;
    }
  });
  if (repaired > 0)
    qCInfo(lcSync).noquote() << "[Sync] stored file addresses made independent of the cloud's "
                                "address in " +
                                    QString::number(repaired) + " rows";
}

} // namespace tavrin

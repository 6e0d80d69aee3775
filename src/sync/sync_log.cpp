#include "sync/sync_log.h"

#include <QDebug>

namespace tavrin {
namespace {

SyncLogSink &sink() {
  static SyncLogSink current;
  return current;
}

} // namespace

void syncLog(const QString &category, const QString &line) {
  if (sink()) {
    sink()(category, line);
    return;
  }
  if (category == "SYNC")
    qDebug().noquote() << line;
}

void setSyncLogSink(SyncLogSink s) { sink() = std::move(s); }

} // namespace tavrin

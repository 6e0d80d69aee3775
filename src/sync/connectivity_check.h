// Whether the device can reach the network, as the application's connectivity service tells
// it; the sync engine asks before network work, wakes when it changes, and asks the cloud
// itself while work waits for it.
#pragma once

#include <QObject>

#include "support/coro.h"

namespace tavrin {

class ConnectivityCheck : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Any failure of the check counts as offline.
  virtual QCoro::Task<bool> isOnline() = 0;
  // Whether the cloud itself answers now: a fresh request, never a kept answer. A check with no
  // way to reach the cloud answers as isOnline() does.
  virtual QCoro::Task<bool> cloudAnswers() { co_return co_await isOnline(); }

signals:
  void changed(bool online);
};

} // namespace tavrin

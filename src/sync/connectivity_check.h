// Whether the device can reach the network, as the application's connectivity service tells
// it; the sync engine asks before network work and wakes when it changes.
#pragma once

#include <QObject>

#ifndef Q_MOC_RUN // moc cannot parse the C++20 headers behind QCoro
#include <QCoro/QCoroTask>
#endif

namespace tavrin {

class ConnectivityCheck : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Any failure of the check counts as offline.
  virtual QCoro::Task<bool> isOnline() = 0;

signals:
  void changed(bool online);
};

} // namespace tavrin

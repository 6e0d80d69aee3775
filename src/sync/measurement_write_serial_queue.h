// Keeps the measurement writes of one page strictly one after another: each write of a key
// starts when the one before it has finished (failed or not); different keys run independently.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "support/coro.h"

#include <deque>
#include <functional>
#include <memory>

namespace tavrin {

// One write's place in its key's line; `ready` is emitted when the writes before it finished.
class SerialTurn : public QObject {
  Q_OBJECT
public:
  bool isReady = false;
signals:
  void ready();
};

class MeasurementWriteSerialQueue {
public:
  // Runs `action` after the earlier writes of `key`; its result or error is the caller's.
  template <typename T> QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> action) {
    const std::shared_ptr<SerialTurn> turn = enter(key);
    Leave leave{this, key, turn.get()};
    if (!turn->isReady)
      co_await qCoro(turn.get(), &SerialTurn::ready);
    co_return co_await action();
  }

  // Keys with a write running or waiting.
  int activeKeys() const { return m_lines.size(); }

private:
  struct Leave {
    MeasurementWriteSerialQueue *queue;
    QString key;
    SerialTurn *turn;
    ~Leave() { queue->leave(key, turn); }
  };
  std::shared_ptr<SerialTurn> enter(const QString &key);
  void leave(const QString &key, SerialTurn *turn);

  QHash<QString, std::deque<std::shared_ptr<SerialTurn>>> m_lines;
};

} // namespace tavrin

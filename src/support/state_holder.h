// A shared value that any holder of the provider container may read, watch or set.
#pragma once

#include <QObject>

#include <utility>

namespace tavrin {

// The signal half of StateHolder (moc cannot read templates).
class StateHolderSignals : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  void changed();
};

template <typename T> class StateHolder : public StateHolderSignals {
public:
  explicit StateHolder(T initial = T{}, QObject *parent = nullptr)
      : StateHolderSignals(parent), m_value(std::move(initial)) {}

  const T &value() const { return m_value; }
  // Emits `changed` after every set, even of an equal value, so watchers rebuild.
  void set(T value) {
    m_value = std::move(value);
    emit changed();
  }

private:
  T m_value;
};

} // namespace tavrin

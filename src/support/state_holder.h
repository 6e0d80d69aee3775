// A shared value that any holder of the provider container may read, watch or set.
#pragma once

#include <QObject>

#include <concepts>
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
  // Emits `changed` when the value changes. A value that cannot be compared counts as a change
  // every time.
  void set(T value) {
    if constexpr (std::equality_comparable<T>) {
      if (value == m_value)
        return;
    }
    m_value = std::move(value);
    emit changed();
  }

private:
  T m_value;
};

} // namespace tavrin

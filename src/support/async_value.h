// A value that is loading, loaded, or failed to load: the state of notifiers whose content
// arrives asynchronously.
#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tavrin {

template <typename T> class AsyncValue {
public:
  enum class Status { loading, data, error };

  static AsyncValue loading() { return AsyncValue(Status::loading, std::nullopt, {}); }
  static AsyncValue data(T value) { return AsyncValue(Status::data, std::move(value), {}); }
  static AsyncValue error(QString message) {
    return AsyncValue(Status::error, std::nullopt, std::move(message));
  }

  Status status() const { return m_status; }
  bool isLoading() const { return m_status == Status::loading; }
  bool hasData() const { return m_status == Status::data; }
  bool hasError() const { return m_status == Status::error; }
  // The value while loaded; null otherwise.
  const T *value() const { return m_value ? &*m_value : nullptr; }
  // The failure's message; empty unless failed.
  const QString &errorMessage() const { return m_error; }

  bool operator==(const AsyncValue &) const = default;

private:
  AsyncValue(Status status, std::optional<T> value, QString error)
      : m_status(status), m_value(std::move(value)), m_error(std::move(error)) {}

  Status m_status;
  std::optional<T> m_value;
  QString m_error;
};

// The signal of a notifier (moc cannot read templates): the state was replaced.
class NotifierSignals : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  void stateChanged();
};

} // namespace tavrin

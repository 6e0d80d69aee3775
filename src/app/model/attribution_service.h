// Analytics events, the pending notification route and the permission answers. Nothing leaves
// the machine: the one attribution sink writes events to the log, and this build receives no
// notifications.
#pragma once

#include "support/json_map.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

enum class AttributionMode { off, analyticsOnly, live };
// analyticsOnly in a development build, live otherwise; never off.
AttributionMode attributionModeForBuild();
QString attributionModeName(AttributionMode mode);

struct AttributionEvent {
  QString name;
  Map params = Map::object();
  std::optional<QString> metaName;
  std::optional<Map> metaParams;

  QString toString() const;
  bool operator==(const AttributionEvent &) const = default;
};

// Names cut to 40 characters.
QString sanitizeEventName(const QString &name);
// At most 25 entries in order, keys cut to 40 characters, text values to 100.
Map sanitizeEventParams(const Map &params);

namespace AttributionEvents {
AttributionEvent signUpCompleted(const QString &method, const QString &platform);
}

class AttributionSink {
public:
  virtual ~AttributionSink() = default;
  virtual QString name() const = 0;
  virtual QCoro::Task<void> send(AttributionEvent event) = 0;
  virtual QCoro::Task<void> setUserId(std::optional<QString> id) = 0;
};

// Writes each event and user id change to the debug log.
class LogAttributionSink final : public AttributionSink {
public:
  QString name() const override { return "LogAttributionSink"; }
  QCoro::Task<void> send(AttributionEvent event) override;
  QCoro::Task<void> setUserId(std::optional<QString> id) override;
};

class AttributionService {
public:
  // With no sinks given: one LogAttributionSink.
  explicit AttributionService(std::vector<std::unique_ptr<AttributionSink>> sinks = {});

  // Once; later calls return at once.
  QCoro::Task<void> initialize(bool trackingAuthorized);
  bool isInitialized() const { return m_initialized; }
  bool collectionEnabled() const { return m_collectionEnabled; }
  // Each sink in turn; a failing sink is logged and the next one tried.
  QCoro::Task<void> setUserId(std::optional<QString> id);
  QCoro::Task<void> log(AttributionEvent event);

private:
  std::vector<std::unique_ptr<AttributionSink>> m_sinks;
  bool m_initialized = false;
  bool m_collectionEnabled = false;
  bool m_userIdSet = false;
  std::optional<QString> m_userId;
};

namespace PermissionService {
// Tracking is never authorised on this platform.
QCoro::Task<bool> trackingAuthorized();
} // namespace PermissionService

// The route a notification asks to open, until the root window navigates to it.
class PendingNotificationRoute : public QObject {
  Q_OBJECT
public:
  const std::optional<QString> &route() const { return m_route; }
  void set(std::optional<QString> route);

signals:
  void changed(const std::optional<QString> &route);

private:
  std::optional<QString> m_route;
};

// No notifications reach this build: initialising does nothing.
class NotificationService {
public:
  QCoro::Task<void> initialize();
};

} // namespace tavrin

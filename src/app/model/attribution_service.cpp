/*
 * Cuts analytics events to fixed limits and hands events and user ids to the sinks one after
 * another. The cutting happens when an event is built; log passes on what it is given. The sink
 * list is settled in the constructor and never empty afterwards, so the loops can wait on a sink
 * and carry on. A pending route is held here too, and its changes are signalled.
 */
#include "app/model/attribution_service.h"

#include "app/model/app_environment.h"
#include "app/model/app_log.h"

#include <QDebug>

namespace tavrin {
namespace {

constexpr qsizetype kMaxNameLength = 40;
constexpr size_t kMaxParams = 25;
constexpr size_t kMaxTextLength = 100;

QString errorText(const std::exception &error) { return QString::fromUtf8(error.what()); }

} // namespace

AttributionMode attributionModeForBuild() {
  return AppEnvironmentConfig::isDev() ? AttributionMode::analyticsOnly : AttributionMode::live;
}

QString attributionModeName(AttributionMode mode) {
  switch (mode) {
  case AttributionMode::off:
    return "off";
  case AttributionMode::analyticsOnly:
    return "analyticsOnly";
  case AttributionMode::live:
    return "live";
  }
  // Reached only by a value outside the enumerators; without a default case a compiler can warn
  // about a mode that has no name here.
  return {};
}

QString AttributionEvent::toString() const {
  return "AttributionEvent(" + name + ", meta: " + metaName.value_or("-") + ", " +
         QString::fromStdString(params.dump()) + ")";
}

QString sanitizeEventName(const QString &name) { return name.left(kMaxNameLength); }

Map sanitizeEventParams(const Map &params) {
  Map result = Map::object();
  for (const auto &[key, value] : params.items()) {
    // The limit counts entries kept, not read: keys that agree in their first 40 characters share
    // one entry, and the later value wins.
    if (result.size() >= kMaxParams)
      break;
    const std::string cutKey = QString::fromStdString(key).left(kMaxNameLength).toStdString();
    if (value.is_string()) {
      const QString text = QString::fromStdString(value.get<std::string>());
      result[cutKey] = text.left(kMaxTextLength).toStdString();
    } else {
      // Numbers, lists and nested objects go through whole; only top-level text is cut.
      result[cutKey] = value;
    }
  }
  return result;
}

AttributionEvent AttributionEvents::signUpCompleted(const QString &method,
                                                    const QString &platform) {
  return {sanitizeEventName("sign_up"),
          sanitizeEventParams(
              Map{{"method", method.toStdString()}, {"platform", platform.toStdString()}}),
          QString("fb_mobile_complete_registration"),
          Map{{"fb_registration_method", method.toStdString()}}};
}

QCoro::Task<void> LogAttributionSink::send(AttributionEvent event) {
  qCDebug(lcApp).noquote() << "[Attribution] " + event.toString();
  co_return;
}

QCoro::Task<void> LogAttributionSink::setUserId(std::optional<QString> id) {
  qCDebug(lcApp).noquote() << "[Attribution] user id " + (id ? QString("set") : QString("cleared"));
  co_return;
}

AttributionService::AttributionService(std::vector<std::unique_ptr<AttributionSink>> sinks)
    : m_sinks(std::move(sinks)) {
  if (m_sinks.empty())
    m_sinks.push_back(std::make_unique<LogAttributionSink>());
}

QCoro::Task<void> AttributionService::initialize(bool trackingAuthorized) {
  if (m_initialized)
    co_return;
  m_initialized = true;
  const AttributionMode mode = attributionModeForBuild();
  qCDebug(lcApp).noquote() << "Attribution: mode=" + attributionModeName(mode) +
                                  ", trackingAuthorized=" + (trackingAuthorized ? "true" : "false");
  m_collectionEnabled = mode != AttributionMode::off;
}

QCoro::Task<void> AttributionService::setUserId(std::optional<QString> id) {
  // m_userIdSet tells "never set" from "set to none": a first call with no id still reaches the
  // sinks, a second one does not. The id is stored before the sinks answer, so a repeated call
  // during the wait returns at once.
  if (m_userIdSet && id == m_userId)
    co_return;
  m_userIdSet = true;
  m_userId = id;
  for (const auto &sink : m_sinks) {
    try {
      co_await sink->setUserId(id);
    } catch (const std::exception &error) {
      qCWarning(lcApp).noquote() << "Attribution: setUserId failed on " + sink->name() + ": " +
                                        errorText(error);
    }
  }
}

// The event is taken by value because the caller's own may be gone while a sink is awaited. An
// exception not derived from std::exception skips the remaining sinks and reaches the caller.
QCoro::Task<void> AttributionService::log(AttributionEvent event) {
  for (const auto &sink : m_sinks) {
    try {
      co_await sink->send(event);
    } catch (const std::exception &error) {
      qCWarning(lcApp).noquote() << "Attribution: " + event.name + " failed on " + sink->name() +
                                        ": " + errorText(error);
    }
  }
}

QCoro::Task<bool> PermissionService::trackingAuthorized() { co_return false; }

void PendingNotificationRoute::set(std::optional<QString> route) {
  // Setting the same route twice in a row signals once; it has to change, for instance to none,
  // before it is signalled again.
  if (route == m_route)
    return;
  m_route = std::move(route);
  emit changed(m_route);
}

QCoro::Task<void> NotificationService::initialize() { co_return; }

} // namespace tavrin

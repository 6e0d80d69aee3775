// What stands in front of the application frame: the splash while the sign-in state or the
// user's record is loading, the welcome screen when signed out, the frame once the record is
// there. A record that does not come is asked for again every 4 s; after 12 s the guard gives
// up, shows the welcome screen and checks whether the server still accepts the session.
#pragma once

#include "support/clock.h"
#include "support/task_scope.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

class AuthStateSource;
class AppUserSource;

class AuthGuardModel : public QObject {
  Q_OBJECT
public:
  enum class View { splash, onboarding, child };
  static constexpr std::chrono::seconds kRetryInterval{4};
  static constexpr std::chrono::seconds kGiveUpAfter{12};

  // `refreshIdToken` forces a renewal of the session's id token (CloudAuth::idToken(true)); it
  // fails with a CloudException when the server rejects the session or cannot be reached.
  AuthGuardModel(AuthStateSource &auth, AppUserSource &appUser,
                 std::function<QCoro::Task<void>()> refreshIdToken,
                 TimerFactory &timers = TimerFactory::system(), QObject *parent = nullptr);
  ~AuthGuardModel() override;

  View view() const { return m_view; }
  bool gaveUp() const { return m_gaveUp; }

signals:
  void viewChanged(tavrin::AuthGuardModel::View view);

private:
  void update();
  void startWatchdog(const QString &uid);
  void stopWatchdog();
  void retry();
  void giveUp();
  QCoro::Task<void> signOutIfSessionRejected(QString uid);

  AuthStateSource &m_auth;
  AppUserSource &m_appUser;
  std::function<QCoro::Task<void>()> m_refreshIdToken;
  std::unique_ptr<SingleShotTimer> m_retryTimer;
  std::unique_ptr<SingleShotTimer> m_timeoutTimer;
  QString m_watchedUid;
  bool m_gaveUp = false;
  View m_view = View::splash;
  TaskScope m_tasks; // last: a check that ends after the model went touches nothing of it
};

} // namespace tavrin

// The check-your-e-mail screen shown after a password-reset request: a one-minute countdown
// before the mail can be sent again, and a check every five seconds whether the signed-in
// user's e-mail is verified.
#pragma once

#include "accounts/ui/auth_widgets.h"
#include "app/ui/layout_spec_scope.h"
#include "cloud/cloud_user.h"
#include "support/clock.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tavrin {

class AppRouter;
class AuthController;
class ScreenRegistry;

// Seconds left as minutes, a colon and two-digit seconds: 60 → "1:00", 9 → "0:09".
QString formatCountdown(int seconds);

class VerifyEmailScreenView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCountdownSeconds = 60;
  static constexpr std::chrono::seconds kCheckEvery{5};
  // The signed-in user as the authentication service now knows it; none when nobody is.
  using ReloadUser = std::function<QCoro::Task<std::optional<CloudUser>>()>;

  VerifyEmailScreenView(AuthController &auth, AppRouter &router, std::optional<QString> email,
                        ReloadUser reloadUser, TimerFactory &timers,
                        AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);
  ~VerifyEmailScreenView() override;

  int secondsLeft() const { return m_secondsLeft; }
  bool isVerified() const { return m_verified; }
  // "Haven’t got the email yet?" with the time left or the resend link.
  QLabel *resendLine() const { return m_resendLine; }
  // Sends the mail again and restarts the countdown; nothing while time is left.
  void resend();

private:
  void startCountdown();
  void tick();
  void refreshResendLine();
  void setVerified();
  QCoro::Task<void> check();

  AuthController &m_auth;
  AuthVariant m_variant;
  std::optional<QString> m_email;
  ReloadUser m_reloadUser;
  int m_secondsLeft = kCountdownSeconds;
  bool m_verified = false;
  std::unique_ptr<SingleShotTimer> m_countdown;
  std::unique_ptr<SingleShotTimer> m_checkTimer;
  QStackedWidget *m_states;
  QLabel *m_resendLine;
  TaskScope m_tasks; // last: a check that ends after the screen went touches nothing of it
};

using VerifyEmailScreenMobile = AuthScreenVariant<VerifyEmailScreenView, AuthVariant::phone>;
using VerifyEmailScreenTablet = AuthScreenVariant<VerifyEmailScreenView, AuthVariant::tablet>;
using VerifyEmailScreenDesktop = AuthScreenVariant<VerifyEmailScreenView, AuthVariant::desktop>;

class VerifyEmailScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  VerifyEmailScreen(AuthController &auth, AppRouter &router, std::optional<QString> email,
                    VerifyEmailScreenView::ReloadUser reloadUser, TimerFactory &timers,
                    QWidget *parent = nullptr);
  // The variant shown.
  VerifyEmailScreenView *view() const;
};

void registerVerifyEmailScreen(ScreenRegistry &screens);

} // namespace tavrin

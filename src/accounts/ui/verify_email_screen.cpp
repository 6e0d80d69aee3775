/*
 * Waits until the user's email counts as verified, then switches to a page that leads on into the
 * application. Two independent timers drive the view: one counts down the seconds before the
 * resend link appears, the other reloads the user to look at the verified flag. Their callbacks
 * start them again as long as there is something to wait for, and setVerified() stops both. The
 * outer screen picks the view for the device's form factor, and the registration supplies the
 * optional email and the reload callback from the route's context.
 */
#include "accounts/ui/verify_email_screen.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"
#include "cloud/cloud_app.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

constexpr QSize kPictureSize{290, 290};

QLabel *picture(const QString &assetPath) {
  auto *label = new QLabel;
  label->setPixmap(AppIcons::svg(assetPath, kPictureSize));
  label->setFixedHeight(kPictureSize.height());
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Being signed out is answered with none and without a reload, which check() treats as not
// verified yet. `auth` must stay valid until the task ends.
QCoro::Task<std::optional<CloudUser>> reloadSignedInUser(CloudAuth *auth) {
  if (!auth->currentUser())
    co_return std::nullopt;
  co_return co_await auth->reload();
}

} // namespace

// 125 seconds become "2:05", 9 become "0:09" and 600 become "10:00"; negative values show as
// "0:00".
QString formatCountdown(int seconds) {
  const int clamped = std::max(seconds, 0);
  return QString("%1:%2").arg(clamped / 60).arg(clamped % 60, 2, 10, QChar('0'));
}

// The timers are created with their callbacks here but started only at the end of the body, when
// the label and pages those callbacks change are in place.
VerifyEmailScreenView::VerifyEmailScreenView(AuthController &auth, AppRouter &router,
                                                   std::optional<QString> email,
                                                   ReloadUser reloadUser, TimerFactory &timers,
                                                   AuthVariant variant, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_email(std::move(email)), m_reloadUser(std::move(reloadUser)),
      m_countdown(timers.createTimer([this] { tick(); })),
      m_checkTimer(timers.createTimer([this] { check(); })), m_states(new QStackedWidget),
      m_resendLine(new QLabel) {
  setObjectName(variant == AuthVariant::desktop  ? "verifyEmailScreenDesktop"
                : variant == AuthVariant::tablet ? "verifyEmailScreenTablet"
                                                 : "verifyEmailScreenMobile");
  m_variant = variant;
  auto *page = new AuthPage(variant);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(page);

  // Desktops close the screen; tablets go back with the arrow, phones with the app bar.
  QToolButton *close = nullptr;
  if (variant == AuthVariant::desktop) {
    close = assetIconButton("assets/svgs/shared/close.svg", "verifyClose");
    close->setAccessibleName("Close");
    connect(close, &QToolButton::clicked, &router, [&router] { router.pop(); });
  } else if (variant == AuthVariant::tablet) {
    close = authBackArrow(router);
  } else {
    page->setAppBar(authAppBar(router));
  }

  // Not verified yet: the countdown and the resend link.
  auto *waiting = new QWidget;
  auto *waitingColumn = new QVBoxLayout(waiting);
  waitingColumn->setContentsMargins(0, 0, 0, 0);
  waitingColumn->setSpacing(0);
  waitingColumn->addWidget(picture("assets/svgs/verify_emails.svg"));
  waitingColumn->addSpacing(26);
  waitingColumn->addWidget(authTitle("Check your Email"), 0, Qt::AlignHCenter);
  waitingColumn->addSpacing(4);
  QLabel *text = authBodyText("A password reset link has been sent to\n your email.");
  text->setAlignment(Qt::AlignCenter);
  waitingColumn->addWidget(text);
  waitingColumn->addSpacing(110 + 20);
  m_resendLine->setObjectName("resendLine");
  m_resendLine->setTextFormat(Qt::RichText);
  m_resendLine->setAlignment(Qt::AlignCenter);
  m_resendLine->setFont(AppTextStyles::bodySmall.font());
  connect(m_resendLine, &QLabel::linkActivated, this, [this] { resend(); });
  // The colours are written into the label's HTML, so a new theme needs the text to be built
  // again.
  followTheme(m_resendLine, [this] { refreshResendLine(); });
  waitingColumn->addWidget(m_resendLine);
  waitingColumn->addSpacing(20);
  waitingColumn->addStretch();

  // Verified: on to the signed-in application.
  auto *verified = new QWidget;
  auto *verifiedColumn = new QVBoxLayout(verified);
  verifiedColumn->setContentsMargins(0, 0, 0, 0);
  verifiedColumn->setSpacing(0);
  verifiedColumn->addWidget(picture("assets/svgs/isEmail_verify.svg"));
  verifiedColumn->addSpacing(26);
  verifiedColumn->addWidget(authTitle("Password created!"), 0, Qt::AlignHCenter);
  verifiedColumn->addSpacing(110);
  PrimaryButton *toLogin = authButton("Continue to Login");
  // The view does no navigation of its own here; it only tells the controller to change its state.
  connect(toLogin, &QPushButton::clicked, this, [this] { m_auth.updateTheStateToAuthenticated(); });
  verifiedColumn->addWidget(toLogin);
  verifiedColumn->addStretch();

  // The order fixes the indices: the waiting page is 0 and the verified page is 1, which
  // setVerified() selects by number.
  m_states->addWidget(waiting);
  m_states->addWidget(verified);
  QVBoxLayout *column = page->column();
  column->addSpacing(24);
  if (close)
    column->addWidget(close, 0, variant == AuthVariant::desktop ? Qt::AlignRight : Qt::AlignLeft);
  column->addWidget(m_states, 1);

  startCountdown();
  // The first reload happens after one full interval, not when the screen opens.
  m_checkTimer->start(kCheckEvery);
}

VerifyEmailScreenView::~VerifyEmailScreenView() = default;

// Also called by resend(), so a pending tick is stopped before the count is set back.
void VerifyEmailScreenView::startCountdown() {
  m_countdown->stop();
  m_secondsLeft = kCountdownSeconds;
  m_countdown->start(std::chrono::seconds(1));
  refreshResendLine();
}

// The timer is started again only while seconds remain: going from 2 to 1 starts it, going from 1
// to 0 does not, and the refresh then puts the link in place of the time.
void VerifyEmailScreenView::tick() {
  if (m_secondsLeft > 0)
    --m_secondsLeft;
  if (m_secondsLeft > 0)
    m_countdown->start(std::chrono::seconds(1));
  refreshResendLine();
}

// The link is part of the text only at zero, so there is nothing to click during the countdown.
void VerifyEmailScreenView::refreshResendLine() {
  static const QString question = QStringLiteral("Haven’t got the email yet?");
  const QColor ink = AppTheme::current().ink(AppTextStyles::bodySmall);
  if (m_secondsLeft > 0) {
    m_resendLine->setText(QString("<span style=\"color:%1\">%2 %3</span>")
                              .arg(ink.name(), question, formatCountdown(m_secondsLeft)));
    return;
  }
  // The "resend" target is just a marker: QLabel reports the click through linkActivated, and the
  // handler ignores which link it was.
  m_resendLine->setText(
      QString("<span style=\"color:%1\">%2</span><a href=\"resend\" style=\"color:%3; "
              "text-decoration:none; font-weight:600\">&nbsp;&nbsp;Resend email</a>")
          .arg(ink.name(), question, AppTheme::current().accentText.name()));
}

void VerifyEmailScreenView::resend() {
  // Repeats the countdown's rule for the action itself, whatever the label shows at that moment.
  if (m_secondsLeft > 0)
    return;
  std::optional<QString> email;
  if (m_email)
    email = m_email->trimmed();
  if (m_variant != AuthVariant::desktop)
    qCDebug(lcAccounts).noquote() << "email: " + email.value_or("null");
  m_auth.sendEmailVerification(email); // never fails; not awaited
  // Starts whether or not the message goes out, which removes the link at once and spaces out
  // repeated requests.
  startCountdown();
}

// Stopping the timers does not stop a reload already under way; m_verified is what check() reads
// when that one returns.
void VerifyEmailScreenView::setVerified() {
  m_countdown->stop();
  m_checkTimer->stop();
  m_verified = true;
  m_states->setCurrentIndex(1);
}

QCoro::Task<void> VerifyEmailScreenView::check() {
  // Copied into the coroutine frame, so the callable stays alive during the await even if the view
  // is destroyed.
  ReloadUser reload = m_reloadUser;
  std::optional<CloudUser> user;
  try {
    user = co_await m_tasks.guard(reload());
  } catch (const OwnerGone &) {
    co_return;
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote()
        << "VerifyEmailScreen: reload failed: " + QString::fromUtf8(error.what());
  }
  // If the view became verified during the await, the page is not switched again and the timer
  // stays stopped.
  if (m_verified)
    co_return;
  if (user && user->emailVerified) {
    setVerified();
    co_return;
  }
  // The next wait begins only after the reload has answered or failed, so a slow reload pushes the
  // following check back.
  m_checkTimer->start(kCheckEvery);
}

// The builder holds its own copies of the email and the reload callback, but refers to the
// controller, router and timer factory, which must outlive the screen. Desktop leaves the switch
// and shares the final return, so each path yields a view.
VerifyEmailScreen::VerifyEmailScreen(AuthController &auth, AppRouter &router,
                                     std::optional<QString> email,
                                     VerifyEmailScreenView::ReloadUser reloadUser,
                                     TimerFactory &timers, QWidget *parent)
    : ResponsiveLayout(
          [&auth, &router, email, reloadUser, &timers](DeviceFormFactor formFactor) -> QWidget * {
            switch (formFactor) {
            case DeviceFormFactor::phone:
              return new VerifyEmailScreenMobile(auth, router, email, reloadUser, timers);
            case DeviceFormFactor::tablet:
              return new VerifyEmailScreenTablet(auth, router, email, reloadUser, timers);
            case DeviceFormFactor::desktop:
              break;
            }
            return new VerifyEmailScreenDesktop(auth, router, email, reloadUser, timers);
          },
          parent) {}

// The cast gives null when the widget shown is not such a view.
VerifyEmailScreenView *VerifyEmailScreen::view() const {
  return qobject_cast<VerifyEmailScreenView *>(shown());
}

void registerVerifyEmailScreen(ScreenRegistry &screens) {
  screens.add("VerifyEmailScreen", [](const RouteContext &context) -> QWidget * {
    std::optional<QString> email;
    // The pointer form of any_cast gives null both for an empty value and for another type. The
    // second test separates them: nothing passed means no email, while a wrong type is an error of
    // the caller and throws.
    if (const auto *text = std::any_cast<QString>(&context.extra))
      email = *text;
    else if (context.extra.has_value())
      throw std::bad_any_cast();
    const AppContainer &scope = context.scope();
    CloudAuth *cloudAuth = &scope.get<CloudApp>().auth();
    // The lambda passes the pointer on as an argument, so the reload coroutine keeps its own copy
    // and does not depend on the lambda's lifetime.
    return new VerifyEmailScreen(
        scope.get<AuthController>(), *context.router, email,
        [cloudAuth] { return reloadSignedInUser(cloudAuth); }, TimerFactory::system());
  });
}

} // namespace tavrin

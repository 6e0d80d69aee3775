// The signed-out screens with forms: login, sign-up and forgot password, and the welcome screen
// that leads to them. Each public screen shows its variant for the form factor: the same form in
// the phone, tablet or desktop chrome.
#pragma once

#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/international_phone_field.h"
#include "app/ui/layout_spec_scope.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <optional>

class QCheckBox;

namespace tavrin {

class AppRouter;
class AuthController;
class AuthPasswordField;
class CustomTextField;
class PrimaryButton;
class ScreenRegistry;

// The confirmation field's error: both texts are compared trimmed, as the trimmed password is
// what is sent.
std::optional<QString> confirmPasswordError(const QString &password, const QString &confirmation);
// The phone field's error: none for no entry or a blank number (the phone is optional), else the
// dial code followed by the number must be a valid number.
std::optional<QString> signUpPhoneError(const std::optional<PhoneEntry> &entry);

// A rounded, bordered row of an icon and a label; a busy one shows a spinner for the icon and
// takes no taps.
class SocialLoginButton : public QPushButton {
  Q_OBJECT
public:
  // In the colours of `ink`, or of the current theme when none is given.
  SocialLoginButton(const QString &iconAsset, const QString &label, QWidget *parent = nullptr,
                    const AppTheme *ink = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return m_busy; }

private:
  void refreshIcon();

  const AppTheme &theme() const;

  QString m_icon;
  bool m_busy = false;
  QWidget *m_spinner;
  const AppTheme *m_ink;
};

class OnBoardingScreenView : public QWidget {
  Q_OBJECT
public:
  OnBoardingScreenView(AuthController &auth, AppRouter &router,
      AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);

  // The tablet and phone welcome's picture, under black at this opacity.
  static constexpr const char *kBackgroundPath = "assets/images/tavrin_background.png";
  static constexpr double kBackgroundDim = 0.6;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // `screen`: where the controller's messages show; it may close first.
  static QCoro::Task<void> signInWithGoogle(QPointer<QObject> screen, AuthController &auth);

  QPixmap m_background; // none on the desktop
};

class LoginScreenView : public QWidget {
  Q_OBJECT
public:
  LoginScreenView(AuthController &auth, AppRouter &router,
      AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);
  CustomTextField *emailField() const { return m_email; }
  AuthPasswordField *passwordField() const { return m_password; }
  PrimaryButton *loginButton() const { return m_button; }
  // Signs in with the trimmed texts when the form validates.
  void submit();

private:
  // `screen`: where the controller's messages show; it may close first.
  static QCoro::Task<void> signIn(QPointer<QObject> screen, AuthController &auth, QString email,
                                  QString password);

  AuthController &m_auth;
  CustomTextField *m_email;
  AuthPasswordField *m_password;
  PrimaryButton *m_button;
};

class SignUpScreenView : public QWidget {
  Q_OBJECT
public:
  SignUpScreenView(AuthController &auth, AppRouter &router,
      AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);
  CustomTextField *nameField() const { return m_name; }
  CustomTextField *emailField() const { return m_email; }
  CustomTextField *organizationField() const { return m_organization; }
  InternationalPhoneField *phoneField() const { return m_phone; }
  AuthPasswordField *passwordField() const { return m_password; }
  AuthPasswordField *confirmField() const { return m_confirm; }
  QCheckBox *consentBox() const { return m_consent; }
  PrimaryButton *createButton() const { return m_button; }
  // Creates the account when the form validates.
  void submit();

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  AuthController &m_auth;
  CustomTextField *m_name, *m_email, *m_organization;
  InternationalPhoneField *m_phone;
  AuthPasswordField *m_password, *m_confirm;
  QCheckBox *m_consent;
  PrimaryButton *m_button;
  std::optional<PhoneEntry> m_lastPhone;
  TaskScope m_tasks; // last: a sign-up that fails after the screen went shows nothing on it
};

class ForgotPasswordScreenView : public QWidget {
  Q_OBJECT
public:
  ForgotPasswordScreenView(AuthController &auth, AppRouter &router,
      AuthVariant variant = AuthVariant::desktop, QWidget *parent = nullptr);
  CustomTextField *emailField() const { return m_email; }
  PrimaryButton *continueButton() const { return m_button; }
  // Requests the reset mail, then shows the check-your-e-mail screen.
  void submit();

private:
  // Moves on to the check-your-e-mail screen only while `screen` lasts.
  static QCoro::Task<void> requestReset(TaskScope::Lifetime screen, AuthController &auth,
                                        AppRouter &router, QString email);

  AuthController &m_auth;
  AppRouter &m_router;
  CustomTextField *m_email;
  PrimaryButton *m_button;
  TaskScope m_tasks; // last
};

// Each screen in the phone, tablet and desktop forms.
using OnBoardingScreenMobile = AuthScreenVariant<OnBoardingScreenView, AuthVariant::phone>;
using OnboardingScreenTablet = AuthScreenVariant<OnBoardingScreenView, AuthVariant::tablet>;
using OnBoardingScreenDesktop = AuthScreenVariant<OnBoardingScreenView, AuthVariant::desktop>;
using LoginScreenMobile = AuthScreenVariant<LoginScreenView, AuthVariant::phone>;
using LoginScreenTablets = AuthScreenVariant<LoginScreenView, AuthVariant::tablet>;
using LoginScreenDesktop = AuthScreenVariant<LoginScreenView, AuthVariant::desktop>;
using SignUpScreenMobile = AuthScreenVariant<SignUpScreenView, AuthVariant::phone>;
using SignUpScreenTablets = AuthScreenVariant<SignUpScreenView, AuthVariant::tablet>;
using SignUpScreenDesktop = AuthScreenVariant<SignUpScreenView, AuthVariant::desktop>;
using ForgotPasswordScreenMobile = AuthScreenVariant<ForgotPasswordScreenView, AuthVariant::phone>;
using ForgotPasswordScreenTablet = AuthScreenVariant<ForgotPasswordScreenView, AuthVariant::tablet>;
using ForgotPasswordScreenDesktop =
    AuthScreenVariant<ForgotPasswordScreenView, AuthVariant::desktop>;

// The public screens: a responsive switch over the variants.
class OnboardingScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  OnboardingScreen(AuthController &auth, AppRouter &router, QWidget *parent = nullptr);
};
class LoginScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  LoginScreen(AuthController &auth, AppRouter &router, QWidget *parent = nullptr);
};
class SignUpScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  SignUpScreen(AuthController &auth, AppRouter &router, QWidget *parent = nullptr);
};
class ForgetPasswordScreen : public ResponsiveLayout {
  Q_OBJECT
public:
  ForgetPasswordScreen(AuthController &auth, AppRouter &router, QWidget *parent = nullptr);
};

// "OnboardingScreen", "LoginScreen", "SignUpScreen" and "ForgetPasswordScreen".
void registerLoginScreens(ScreenRegistry &screens);

} // namespace tavrin

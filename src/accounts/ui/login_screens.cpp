#include "accounts/ui/login_screens.h"

#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/auth_intent.h"
#include "app/model/form_validation.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kTopSpace = 100;
constexpr int kBackArrowSize = 24;

// The variant's page filling `screen`; its column holds the content.
QVBoxLayout *pageColumn(QWidget *screen) {
  auto *layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new DesktopAuthPage;
  layout->addWidget(page);
  return page->column();
}

// The back arrow inside the top space, then the title and its subtitle.
void addHeading(QVBoxLayout *column, AppRouter &router, const QString &title,
                const QString &subtitle) {
  const int above = (kTopSpace - kBackArrowSize) / 2;
  column->addSpacing(above);
  column->addWidget(authBackArrow(router), 0, Qt::AlignLeft);
  column->addSpacing(kTopSpace - above - kBackArrowSize);
  column->addWidget(authTitle(title));
  column->addSpacing(4);
  column->addWidget(authBodyText(subtitle));
}

CustomTextField *makeEmailField() {
  auto *field = new CustomTextField("Email", "enter your email");
  field->setObjectName("emailField");
  field->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  field->setValidator([](const QString &text) { return FormValidation::validateEmail(text); });
  return field;
}

AuthPasswordField *makePasswordField(const QString &label, AuthController &auth) {
  auto *field = new AuthPasswordField(label, auth.passObscure);
  field->setValidator([](const QString &text) { return FormValidation::validatePassword(text); });
  return field;
}

// Validates every field, so each shows its error; true when all pass.
bool validateAll(std::initializer_list<CustomTextField *> fields) {
  bool valid = true;
  for (CustomTextField *field : fields)
    valid = field->validate() && valid;
  return valid;
}

QPointer<QObject> screenContext(QWidget *screen) { return QPointer<QObject>(screen); }

} // namespace

std::optional<QString> confirmPasswordError(const QString &password, const QString &confirmation) {
  return FormValidation::confirmPasswordValidation(confirmation.trimmed(), password.trimmed());
}

std::optional<QString> signUpPhoneError(const std::optional<PhoneEntry> &entry) {
  if (!entry || entry->number.trimmed().isEmpty())
    return std::nullopt;
  return FormValidation::validatePhoneNumber(entry->completeNumber());
}

OnBoardingScreenDesktop::OnBoardingScreenDesktop(AuthController &auth, AppRouter &router,
                                                 QWidget *parent)
    : QWidget(parent) {
  setObjectName("onBoardingScreenDesktop");
  QVBoxLayout *column = pageColumn(this);
  auto *logo = new QLabel;
  logo->setPixmap(AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(80, 59)));
  QLabel *title = authTitle("Tavrin");
  title->setAlignment(Qt::AlignCenter);
  QLabel *tagline = authBodyText(AuthSidePanel::kTagline);
  tagline->setAlignment(Qt::AlignCenter);
  QLabel *note = authBodyText("Google sign-in is not available on this platform yet.");
  note->setObjectName("googleNote");
  note->setAlignment(Qt::AlignCenter);
  PrimaryButton *create = authButton("Create Account");
  create->setObjectName("createAccountButton");
  PrimaryButton *login = authButton("Login");
  login->setObjectName("loginButton");
  const auto pushForwarded = [&router](const QString &path) {
    router.push(buildAuthRouteWithForwardedIntent(path, router.current().location));
  };
  connect(create, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/signup"); });
  connect(login, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/login"); });

  column->addStretch();
  column->addWidget(logo, 0, Qt::AlignCenter);
  column->addSpacing(24);
  column->addWidget(title);
  column->addSpacing(4);
  column->addWidget(tagline);
  column->addSpacing(32);
  column->addWidget(note);
  column->addSpacing(24);
  column->addWidget(create);
  column->addSpacing(16);
  column->addWidget(login);
  column->addSpacing(24);
  column->addWidget(termsLine(router));
  column->addStretch();
  showAuthErrors(this, auth);
}

LoginScreenDesktop::LoginScreenDesktop(AuthController &auth, AppRouter &router, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_email(makeEmailField()),
      m_password(makePasswordField("Password", auth)), m_button(authButton("Login", &auth)) {
  setObjectName("loginScreenDesktop");
  QVBoxLayout *column = pageColumn(this);
  addHeading(column, router, "Login", "Let’s get you back to creating with Tavrin");
  column->addSpacing(30);
  column->addWidget(m_email);
  column->addSpacing(20);
  column->addWidget(m_password);
  column->addSpacing(20);
  QPushButton *forgot = authLink("Forgot Password?");
  forgot->setObjectName("forgotPasswordLink");
  connect(forgot, &QPushButton::clicked, &router,
          [&router] { router.pushNamed("/forgot_password"); });
  column->addWidget(forgot, 0, Qt::AlignRight);
  column->addSpacing(32);
  column->addWidget(m_button);
  column->addStretch();
  m_button->setObjectName("loginButton");
  connect(m_button, &QPushButton::clicked, this, &LoginScreenDesktop::submit);
  connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &LoginScreenDesktop::submit);
  showAuthErrors(this, auth);
}

void LoginScreenDesktop::submit() {
  if (m_button->isLoading() || !validateAll({m_email, m_password}))
    return;
  signIn(this, m_auth, m_email->text().trimmed(), m_password->text().trimmed());
}

QCoro::Task<void> LoginScreenDesktop::signIn(QPointer<LoginScreenDesktop> self,
                                             AuthController &auth, QString email,
                                             QString password) {
  const bool result =
      co_await auth.signInEmailPassword(std::move(email), std::move(password), screenContext(self));
  qDebug().noquote() << "result is :" << result;
}

SignUpScreenDesktop::SignUpScreenDesktop(AuthController &auth, AppRouter &router, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_name(new CustomTextField("Name", "what should we call you")),
      m_email(makeEmailField()),
      m_organization(new CustomTextField("Organization", "enter your organization")),
      m_phone(new InternationalPhoneField("Phone number", "123 456 789", "Search country", "US")),
      m_password(makePasswordField("Create Password", auth)),
      m_confirm(new AuthPasswordField("Confirm Password", auth.passObscure)),
      m_consent(new QCheckBox("Send me updates && offers")),
      m_button(authButton("Create Account", &auth)) {
  setObjectName("signUpScreenDesktop");
  m_name->setObjectName("nameField");
  m_organization->setObjectName("organizationField");
  m_phone->setObjectName("phoneField");
  m_confirm->setObjectName("confirmField");
  m_consent->setObjectName("consentBox");
  m_button->setObjectName("createAccountButton");
  m_name->setValidator([](const QString &text) { return FormValidation::checkEmpty(text); });
  m_phone->setValidator([this](const QString &) { return signUpPhoneError(m_lastPhone); });
  m_confirm->setValidator([this](const QString &text) {
    return confirmPasswordError(m_password->text(), text);
  });
  connect(m_phone, &InternationalPhoneField::changed, this,
          [this](const PhoneEntry &entry) { m_lastPhone = entry; });
  m_phone->layout()->setSpacing(8);

  QVBoxLayout *column = pageColumn(this);
  addHeading(column, router, "Create an Account", "Sign up to get started with Tavrin");
  column->addSpacing(30);
  bool first = true;
  for (QWidget *field : std::initializer_list<QWidget *>{m_name, m_email, m_organization, m_phone,
                                                         m_password, m_confirm}) {
    if (!first)
      column->addSpacing(20);
    first = false;
    column->addWidget(field);
  }
  column->addSpacing(12);
  m_consent->setFont(AppTextStyles::bodySmall.font());
  column->addWidget(m_consent);
  column->addSpacing(46);
  column->addWidget(m_button);
  column->addSpacing(134);
  column->addStretch();
  connect(m_button, &QPushButton::clicked, this, &SignUpScreenDesktop::submit);
  showAuthErrors(this, auth);
}

void SignUpScreenDesktop::submit() {
  if (m_button->isLoading() ||
      !validateAll({m_name, m_email, m_organization, m_phone, m_password, m_confirm}))
    return;
  std::optional<UserPhoneNumber> phone;
  // A number typed and then erased leaves an entry with a blank number: no phone.
  if (m_lastPhone && !m_lastPhone->number.trimmed().isEmpty())
    phone = UserPhoneNumber{m_lastPhone->countryISOCode, m_lastPhone->countryCode,
                            m_lastPhone->number.trimmed()};
  const auto signUp = [](QPointer<SignUpScreenDesktop> self, AuthController &auth,
                         QString email, QString password, QString name,
                         QString organization, std::optional<UserPhoneNumber> phone,
                         bool consent) -> QCoro::Task<void> {
    try {
      co_await auth.signupEmailPassword(email, password, name, organization, phone,
                                        screenContext(self), consent);
    } catch (const std::exception &error) {
      // Account errors arrive through the controller's snackbar; any other says what failed.
      const QString text = QString::fromUtf8(error.what());
      qWarning().noquote() << "Sign-up failed: " + text;
      if (self)
        Methods::showSnackbar(self, text);
    }
  };
  signUp(this, m_auth, m_email->text().trimmed(), m_password->text().trimmed(),
         m_name->text().trimmed(), m_organization->text().trimmed(), phone,
         m_consent->isChecked());
}

void SignUpScreenDesktop::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

ForgotPasswordScreenDesktop::ForgotPasswordScreenDesktop(AuthController &auth, AppRouter &router,
                                                         QWidget *parent)
    : QWidget(parent), m_auth(auth), m_router(router), m_email(makeEmailField()),
      m_button(authButton("Continue", &auth)) {
  setObjectName("forgotPasswordScreenDesktop");
  m_button->setObjectName("continueButton");
  QVBoxLayout *column = pageColumn(this);
  addHeading(column, router, "Forgot Password",
             "Enter your email address to get a password reset link.");
  column->addSpacing(32);
  column->addWidget(m_email);
  column->addSpacing(32);
  column->addWidget(m_button);
  column->addSpacing(80);
  column->addStretch();
  connect(m_button, &QPushButton::clicked, this, &ForgotPasswordScreenDesktop::submit);
  connect(m_email->lineEdit(), &QLineEdit::returnPressed, this,
          &ForgotPasswordScreenDesktop::submit);
}

void ForgotPasswordScreenDesktop::submit() {
  if (m_button->isLoading() || !validateAll({m_email}))
    return;
  requestReset(this, m_auth, m_router, m_email->text().trimmed());
}

QCoro::Task<void> ForgotPasswordScreenDesktop::requestReset(
    QPointer<ForgotPasswordScreenDesktop> self, AuthController &auth, AppRouter &router,
    QString email) {
  try {
    co_await auth.sendPasswordResetEmail(email);
  } catch (const std::exception &error) {
    // The screen stays where it is.
    qWarning().noquote() << "Password reset request failed: " + QString::fromUtf8(error.what());
    co_return;
  }
  if (self)
    router.push("/verify_email", email);
}

OnboardingScreen::OnboardingScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(nullptr, nullptr, new OnBoardingScreenDesktop(auth, router), nullptr,
                       parent) {}
LoginScreen::LoginScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(nullptr, nullptr, new LoginScreenDesktop(auth, router), nullptr, parent) {}
SignUpScreen::SignUpScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(nullptr, nullptr, new SignUpScreenDesktop(auth, router), nullptr, parent) {
}
ForgetPasswordScreen::ForgetPasswordScreen(AuthController &auth, AppRouter &router,
                                           QWidget *parent)
    : ResponsiveLayout(nullptr, nullptr, new ForgotPasswordScreenDesktop(auth, router), nullptr,
                       parent) {}

namespace {

template <typename Screen> void addScreen(ScreenRegistry &screens, const QString &name) {
  screens.add(name, [](const RouteContext &context) -> QWidget * {
    return new Screen(context.scope().get<AuthController>(), *context.router);
  });
}

} // namespace

void registerLoginScreens(ScreenRegistry &screens) {
  addScreen<OnboardingScreen>(screens, "OnboardingScreen");
  addScreen<LoginScreen>(screens, "LoginScreen");
  addScreen<SignUpScreen>(screens, "SignUpScreen");
  addScreen<ForgetPasswordScreen>(screens, "ForgetPasswordScreen");
}

} // namespace tavrin

/*
 * Builds the welcome, login, sign-up and forgot-password forms from shared pieces and turns their
 * buttons into account calls and navigation. Each view fills one column laid out for its variant.
 * A form's submit does nothing while its button is loading, validates all its fields, then starts
 * a coroutine on the AuthController. The coroutine may outlast the view, so it carries a QPointer
 * or a TaskScope lifetime that tells whether the screen is still there. The controller and router
 * are held by reference and must outlive both views and coroutines.
 */
#include "accounts/ui/login_screens.h"

#include "accounts/model/accounts_log.h"
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/auth_intent.h"
#include "app/model/form_validation.h"
#include "app/ui/adaptive_indicator.h"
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
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kTopSpace = 100;
constexpr int kBackArrowSize = 24;

constexpr int kPhoneTopSpace = 24;

// The variant's page filling `screen`; its column holds the content. Phone pages that go back
// have an app bar with the back button.
QVBoxLayout *pageColumn(QWidget *screen, AuthVariant variant, AppRouter *backTo = nullptr) {
  // The screen's own layout holds just the page, without margins; callers add to the page's inner
  // column instead. The welcome passes no router, so its phone variant gets no app bar.
  auto *layout = new QVBoxLayout(screen);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(variant);
  if (variant == AuthVariant::phone && backTo)
    page->setAppBar(authAppBar(*backTo));
  layout->addWidget(page);
  return page->column();
}

QLabel *logoPicture() {
  auto *logo = new QLabel;
  logo->setPixmap(AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(80, 59)));
  logo->setAccessibleName("Tavrin");
  return logo;
}

// The back arrow inside the top space (the phone's is in its app bar; the tablet's logo follows
// it), then the title and its subtitle.
void addHeading(QVBoxLayout *column, AppRouter &router, AuthVariant variant, const QString &title,
                const QString &subtitle) {
  if (variant == AuthVariant::phone) {
    column->addSpacing(kPhoneTopSpace);
  } else {
    // Centres the arrow in the top space: (100 - 24) / 2 = 38 above it, and 100 - 38 - 24 = 38
    // below.
    const int above = (kTopSpace - kBackArrowSize) / 2;
    column->addSpacing(above);
    column->addWidget(authBackArrow(router), 0, Qt::AlignLeft);
    column->addSpacing(kTopSpace - above - kBackArrowSize);
    if (variant == AuthVariant::tablet) {
      column->addWidget(logoPicture(), 0, Qt::AlignCenter);
      column->addSpacing(24);
    }
  }
  column->addWidget(authTitle(title));
  column->addSpacing(4);
  column->addWidget(authBodyText(subtitle));
}

// Login, sign-up and forgot password all take their field from here, so one e-mail rule holds for
// the three forms.
CustomTextField *makeEmailField() {
  auto *field = new CustomTextField("Email", "enter your email");
  field->setObjectName("emailField");
  field->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  field->setValidator([](const QString &text) { return FormValidation::validateEmail(text); });
  return field;
}

// The field is given the controller's passObscure, as the sign-up's confirmation field is, rather
// than a state of its own.
AuthPasswordField *makePasswordField(const QString &label, AuthController &auth) {
  auto *field = new AuthPasswordField(label, auth.passObscure);
  field->setValidator([](const QString &text) { return FormValidation::validatePassword(text); });
  return field;
}

// Validates every field, so each shows its error; true when all pass.
bool validateAll(std::initializer_list<CustomTextField *> fields) {
  // validate() stands to the left of && so that it runs even after a failure. With the operands
  // swapped, the first bad field would stop the rest from showing their errors.
  bool valid = true;
  for (CustomTextField *field : fields)
    valid = field->validate() && valid;
  return valid;
}

// The QPointer turns null when the screen is destroyed, so a coroutine holding it never keeps a
// dangling widget.
QPointer<QObject> screenContext(QWidget *screen) { return QPointer<QObject>(screen); }

} // namespace

// The confirmation goes first in the validator's argument list, the reverse of the order here.
std::optional<QString> confirmPasswordError(const QString &password, const QString &confirmation) {
  return FormValidation::confirmPasswordValidation(confirmation.trimmed(), password.trimmed());
}

std::optional<QString> signUpPhoneError(const std::optional<PhoneEntry> &entry) {
  if (!entry || entry->number.trimmed().isEmpty())
    return std::nullopt;
  // Only the blank test trims. The joined text keeps the spaces typed, so "+1" and "555 0100" are
  // checked as "+1555 0100".
  return FormValidation::validatePhoneNumber(entry->completeNumber());
}

// `ink` is kept as a plain pointer and not owned, so the theme it points to must live as long as
// the button.
SocialLoginButton::SocialLoginButton(const QString &iconAsset, const QString &label,
                                     QWidget *parent, const AppTheme *ink)
    : QPushButton(label, parent), m_icon(iconAsset), m_spinner(new AdaptiveIndicator(20, this)),
      m_ink(ink) {
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(16, 600));
  setMinimumHeight(56);
  setIconSize(QSize(22, 22));
  m_spinner->hide();
  // The colours are written into the style sheet and drawn into the icon, so both have to be made
  // again each time this callback runs.
  followTheme(this, [this] {
    setStyleSheet(QString("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 14px; padding: 0 16px; }")
                      .arg(theme().onSurface.name(), theme().secondaryText.name()));
    refreshIcon();
  });
}

// With an ink the button keeps those colours even when the current theme changes.
const AppTheme &SocialLoginButton::theme() const { return m_ink ? *m_ink : AppTheme::current(); }

void SocialLoginButton::refreshIcon() {
  // Single-colour icons take the text colour; the multicoloured Google mark keeps its own.
  const bool monochrome = !m_icon.contains("google");
  // A busy button has an empty icon, because the spinner takes its place.
  setIcon(m_busy ? QIcon()
                 : QIcon(AppIcons::svg(m_icon, iconSize(),
                                       monochrome ? std::optional<QColor>(theme().onSurface)
                                                  : std::nullopt)));
}

// m_busy has to be set before refreshIcon, which reads it. Disabling the button is what stops
// further clicks while it is busy.
void SocialLoginButton::setBusy(bool busy) {
  m_busy = busy;
  setEnabled(!busy);
  refreshIcon();
  m_spinner->setVisible(busy);
  // The spinner is not in a layout, so it is placed by hand on each call: 16 from the left, like
  // the style's padding, and centred on the current height. A button 56 high with a spinner 20
  // high gives 18.
  m_spinner->move(16, (height() - m_spinner->height()) / 2);
}

// Builds all three variants. The desktop branch returns early; tablet and phone share the code
// after it and differ in the Google part.
OnBoardingScreenView::OnBoardingScreenView(AuthController &auth, AppRouter &router,
                                           AuthVariant variant, QWidget *parent)
    : QWidget(parent) {
  setObjectName(variant == AuthVariant::desktop  ? "onBoardingScreenDesktop"
                : variant == AuthVariant::tablet ? "onboardingScreenTablet"
                                                 : "onBoardingScreenMobile");
  QVBoxLayout *column = pageColumn(this, variant);
  // Tablets and phones show the welcome over a picture dimmed dark: its texts take the dark
  // theme's colours in either theme.
  const AppTheme *ink = nullptr;
  if (variant != AuthVariant::desktop) {
    // Static because the social buttons keep the pointer after this constructor has returned; a
    // local theme would leave them dangling.
    static const AppTheme onPicture = AppTheme::dark();
    ink = &onPicture;
    m_background = QPixmap(AppIcons::resourcePath(kBackgroundPath));
    // The picture is painted by this widget, beneath its children. The scroll area, its viewport
    // and its content must therefore not fill their backgrounds, or they would cover it.
    if (auto *scroll = findChild<QScrollArea *>()) {
      scroll->setStyleSheet("QScrollArea { background: transparent; }");
      scroll->viewport()->setAutoFillBackground(false);
      scroll->widget()->setAutoFillBackground(false);
    }
  }
  QLabel *title = authTitle("Tavrin", ink);
  title->setAlignment(Qt::AlignCenter);
  QLabel *tagline = authBodyText(AuthSidePanel::kTagline, ink);
  tagline->setAlignment(Qt::AlignCenter);
  // The location is read at the click, not when the screen is built, so the intent forwarded is
  // that of the route current at that moment. The slots below capture this lambda by value, as the
  // local itself is gone by then.
  const auto pushForwarded = [&router](const QString &path) {
    router.push(buildAuthRouteWithForwardedIntent(path, router.current().location));
  };
  // A function rather than a ready label, so that the phone variant, which has a Google button
  // instead, does not create a note it never places.
  const auto googleNote = [ink] {
    QLabel *note = authBodyText("Google sign-in is not available on this platform yet.", ink);
    note->setObjectName("googleNote");
    note->setAlignment(Qt::AlignCenter);
    return note;
  };

  // Adds the title and tagline made above, so it is to be called once per screen. Where it is
  // called decides where the brand stands among the column's other items.
  const auto addBrand = [column, title, tagline] {
    column->addWidget(logoPicture(), 0, Qt::AlignCenter);
    column->addSpacing(24);
    column->addWidget(title);
    column->addSpacing(4);
    column->addWidget(tagline);
    column->addSpacing(32);
  };

  if (variant == AuthVariant::desktop) {
    PrimaryButton *create = authButton("Create Account");
    create->setObjectName("createAccountButton");
    PrimaryButton *login = authButton("Login");
    login->setObjectName("loginButton");
    connect(create, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/signup"); });
    connect(login, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/login"); });
    column->addStretch();
    addBrand();
    column->addWidget(googleNote());
    column->addSpacing(24);
    column->addWidget(create);
    column->addSpacing(16);
    column->addWidget(login);
    column->addSpacing(24);
    column->addWidget(termsLine(router));
    column->addStretch();
    showAuthErrors(this, auth);
    return;
  }

  // Tablet and phone: "Login" at the top, the brand, then sign-up by e-mail (and on phones the
  // Google attempt, whose failure shows as on the other screens).
  QPushButton *login = authLink("Login", ink);
  login->setObjectName("loginButton");
  connect(login, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/login"); });
  auto *email =
      new SocialLoginButton("assets/svgs/email_sign.svg", "Sign Up with Email", nullptr, ink);
  email->setObjectName("emailSignUpButton");
  connect(email, &QPushButton::clicked, this, [pushForwarded] { pushForwarded("/signup"); });
  column->addSpacing(16);
  column->addWidget(login, 0, Qt::AlignRight);
  column->addStretch();
  addBrand();
  if (variant == AuthVariant::phone) {
    auto *google =
        new SocialLoginButton("assets/svgs/google_sign.svg", "Continue with Google", nullptr, ink);
    google->setObjectName("googleButton");
    // Copies the controller's loading state to the button. The connection covers later changes,
    // and the direct call below covers an attempt already running when this screen is built. With
    // the button as context, the connection ends when the button is destroyed.
    const auto follow = [google, &auth] { google->setBusy(auth.googleLoading.value()); };
    connect(&auth.googleLoading, &StateHolderSignals::changed, google, follow);
    follow();
    connect(google, &QPushButton::clicked, this,
            [this, &auth] { signInWithGoogle(screenContext(this), auth); });
    column->addWidget(google);
    column->addSpacing(16);
    showAuthErrors(this, auth);
  } else {
    column->addWidget(googleNote());
    column->addSpacing(24);
  }
  column->addWidget(email);
  column->addSpacing(24);
  column->addWidget(termsLine(router, ink));
  column->addSpacing(32);
}

void OnBoardingScreenView::paintEvent(QPaintEvent *) {
  // The desktop variant loads no picture and so paints nothing here.
  if (m_background.isNull())
    return;
  QPainter painter(this);
  AppIcons::drawCovering(painter, QRectF(rect()), m_background);
  // Drawn after the picture, so the black at opacity 0.6 lies over it and darkens it.
  painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kBackgroundDim));
}

// Static, so nothing after the wait can touch a view that has closed in the meantime. The loading
// flag belongs to the controller, and it is through this flag that the button shows its spinner.
QCoro::Task<void> OnBoardingScreenView::signInWithGoogle(QPointer<QObject> screen,
                                                         AuthController &auth) {
  auth.googleLoading.set(true);
  try {
    co_await auth.signInWithGoogle(std::move(screen));
  } catch (const std::exception &error) {
    qCWarning(lcAccounts).noquote() << "Google sign-in failed: " + QString::fromUtf8(error.what());
  }
  // Reached after success and after a caught std::exception alike; without the catch, a failure
  // would leave the flag set and the button busy.
  auth.googleLoading.set(false);
}

// The fields and button are created without parents in the initialiser list; adding them to the
// column gives them one.
LoginScreenView::LoginScreenView(AuthController &auth, AppRouter &router, AuthVariant variant,
                                 QWidget *parent)
    : QWidget(parent), m_auth(auth), m_email(makeEmailField()),
      m_password(makePasswordField("Password", auth)), m_button(authButton("Login", &auth)) {
  setObjectName(variant == AuthVariant::desktop  ? "loginScreenDesktop"
                : variant == AuthVariant::tablet ? "loginScreenTablets"
                                                 : "loginScreenMobile");
  QVBoxLayout *column = pageColumn(this, variant, &router);
  addHeading(column, router, variant, "Login", "Let’s get you back to creating with Tavrin");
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
  // The button and Enter in the password field lead to the same submit.
  connect(m_button, &QPushButton::clicked, this, &LoginScreenView::submit);
  connect(m_password->lineEdit(), &QLineEdit::returnPressed, this, &LoginScreenView::submit);
  showAuthErrors(this, auth);
}

// The loading test is needed because Enter arrives here without passing through the button. The
// password is sent trimmed, as sign-up does, so blanks around it make no difference in either
// form.
void LoginScreenView::submit() {
  if (m_button->isLoading() || !validateAll({m_email, m_password}))
    return;
  signIn(screenContext(this), m_auth, m_email->text().trimmed(), m_password->text().trimmed());
}

// The texts are taken by value so that they live in the coroutine even if the fields are destroyed
// during the wait. The result is only logged: no navigation happens here.
QCoro::Task<void> LoginScreenView::signIn(QPointer<QObject> screen, AuthController &auth,
                                          QString email, QString password) {
  const bool result =
      co_await auth.signInEmailPassword(std::move(email), std::move(password), std::move(screen));
  qCDebug(lcAccounts).noquote() << "result is :" << result;
}

SignUpScreenView::SignUpScreenView(AuthController &auth, AppRouter &router, AuthVariant variant,
                                   QWidget *parent)
    : QWidget(parent), m_auth(auth), m_name(new CustomTextField("Name", "what should we call you")),
      m_email(makeEmailField()),
      m_organization(new CustomTextField("Organization", "enter your organization")),
      m_phone(new InternationalPhoneField("Phone number", "123 456 789", "Search country", "US")),
      m_password(makePasswordField("Create Password", auth)),
      m_confirm(new AuthPasswordField("Confirm Password", auth.passObscure)),
      m_consent(new QCheckBox("Send me updates && offers")),
      m_button(authButton("Create Account", &auth)) {
  setObjectName(variant == AuthVariant::desktop  ? "signUpScreenDesktop"
                : variant == AuthVariant::tablet ? "signUpScreenTablets"
                                                 : "signUpScreenMobile");
  m_name->setObjectName("nameField");
  m_organization->setObjectName("organizationField");
  m_phone->setObjectName("phoneField");
  m_confirm->setObjectName("confirmField");
  // The doubled ampersand in this box's label shows as one; a single one would mark a shortcut
  // key.
  m_consent->setObjectName("consentBox");
  m_button->setObjectName("createAccountButton");
  m_name->setValidator([](const QString &text) { return FormValidation::checkEmpty(text); });
  // Ignores the text passed in, since that lacks the dial code, and checks the last entry reported
  // by the field. Until a first change there is no entry, and the optional phone passes.
  m_phone->setValidator([this](const QString &) { return signUpPhoneError(m_lastPhone); });
  // Reads the password when the check runs, so a password edited after the confirmation is
  // compared in its new form.
  m_confirm->setValidator(
      [this](const QString &text) { return confirmPasswordError(m_password->text(), text); });
  // Choosing only a country also stores an entry, one with a blank number; both the validator and
  // submit treat that as no phone.
  connect(m_phone, &InternationalPhoneField::changed, this,
          [this](const PhoneEntry &entry) { m_lastPhone = entry; });
  m_phone->layout()->setSpacing(8);

  QVBoxLayout *column = pageColumn(this, variant, &router);
  addHeading(column, router, variant, "Create an Account", "Sign up to get started with Tavrin");
  column->addSpacing(30);
  bool first = true;
  // Sets the order on the page. The element type is spelled out because the members are pointers
  // to different classes. A new field has to be listed here and again in submit's validateAll
  // call.
  for (QWidget *field : std::initializer_list<QWidget *>{m_name, m_email, m_organization, m_phone,
                                                         m_password, m_confirm}) {
    if (!first)
      column->addSpacing(20);
    first = false;
    column->addWidget(field);
  }
  column->addSpacing(12);
  m_consent->setFont(AppTextStyles::bodySmall.font());
  column->addWidget(m_consent, 0, Qt::AlignLeft);
  column->addSpacing(46);
  column->addWidget(m_button);
  column->addSpacing(134);
  column->addStretch();
  connect(m_button, &QPushButton::clicked, this, &SignUpScreenView::submit);
  showAuthErrors(this, auth);
}

void SignUpScreenView::submit() {
  if (m_button->isLoading() ||
      !validateAll({m_name, m_email, m_organization, m_phone, m_password, m_confirm}))
    return;
  std::optional<UserPhoneNumber> phone;
  // A number typed and then erased leaves an entry with a blank number: no phone.
  if (m_lastPhone && !m_lastPhone->number.trimmed().isEmpty())
    phone = UserPhoneNumber{m_lastPhone->countryISOCode, m_lastPhone->countryCode,
                            m_lastPhone->number.trimmed()};
  // The lambda captures nothing on purpose: the closure is a local of submit and may be gone when
  // the coroutine resumes, while parameters are copied into the coroutine's frame. `view` is a
  // plain pointer, so after the wait it may be used only once `screen` says it has not ended.
  const auto signUp = [](SignUpScreenView *view, TaskScope::Lifetime screen, AuthController &auth,
                         QString email, QString password, QString name, QString organization,
                         std::optional<UserPhoneNumber> phone, bool consent) -> QCoro::Task<void> {
    try {
      co_await auth.signupEmailPassword(email, password, name, organization, phone,
                                        screenContext(view), consent);
    } catch (const std::exception &error) {
      // Account errors arrive through the controller's snackbar; any other says what failed.
      const QString text = QString::fromUtf8(error.what());
      qCWarning(lcAccounts).noquote() << "Sign-up failed: " + text;
      // The log line above is written either way; the snackbar needs a view that still exists.
      if (!screen.ended())
        Methods::showSnackbar(view, text);
    }
  };
  signUp(this, m_tasks.lifetime(), m_auth, m_email->text().trimmed(), m_password->text().trimmed(),
         m_name->text().trimmed(), m_organization->text().trimmed(), phone, m_consent->isChecked());
}

// A press that reaches the form's own background takes the focus from the field being edited. The
// event then goes on to the base class as usual.
void SignUpScreenView::mousePressEvent(QMouseEvent *event) {
  if (QWidget *focused = focusWidget())
    focused->clearFocus();
  QWidget::mousePressEvent(event);
}

ForgotPasswordScreenView::ForgotPasswordScreenView(AuthController &auth, AppRouter &router,
                                                   AuthVariant variant, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_router(router), m_email(makeEmailField()),
      m_button(authButton("Continue", &auth)) {
  setObjectName(variant == AuthVariant::desktop  ? "forgotPasswordScreenDesktop"
                : variant == AuthVariant::tablet ? "forgotPasswordScreenTablet"
                                                 : "forgotPasswordScreenMobile");
  m_button->setObjectName("continueButton");
  QVBoxLayout *column = pageColumn(this, variant, &router);
  addHeading(column, router, variant, "Forgot Password",
             "Enter your email address to get a password reset link.");
  column->addSpacing(32);
  column->addWidget(m_email);
  column->addSpacing(32);
  column->addWidget(m_button);
  column->addSpacing(80);
  column->addStretch();
  connect(m_button, &QPushButton::clicked, this, &ForgotPasswordScreenView::submit);
  connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, &ForgotPasswordScreenView::submit);
}

// Reached from both the button and Enter in the e-mail field, so the loading test also keeps Enter
// from starting a second request.
void ForgotPasswordScreenView::submit() {
  if (m_button->isLoading() || !validateAll({m_email}))
    return;
  requestReset(m_tasks.lifetime(), m_auth, m_router, m_email->text().trimmed());
}

QCoro::Task<void> ForgotPasswordScreenView::requestReset(TaskScope::Lifetime screen,
                                                         AuthController &auth, AppRouter &router,
                                                         QString email) {
  try {
    // The address is passed without a move because the push below needs it again.
    co_await auth.sendPasswordResetEmail(email);
  } catch (const std::exception &error) {
    // The screen stays where it is.
    qCWarning(lcAccounts).noquote()
        << "Password reset request failed: " + QString::fromUtf8(error.what());
    // Leaving here keeps a failed request from reaching the push below.
    co_return;
  }
  // If the screen ended while the request was running, the router is left alone, so a late answer
  // does not push a page over wherever the user has gone.
  if (!screen.ended())
    router.push("/verify_email", email);
}

namespace {

// The public screen: the variant of the current form factor.
template <typename Mobile, typename Tablet, typename Desktop>
ResponsiveLayout::VariantFactory variantsOf(AuthController &auth, AppRouter &router) {
  // The factory keeps references and runs after this function has returned, so the controller and
  // router must outlive every screen that holds it.
  return [&auth, &router](DeviceFormFactor formFactor) -> QWidget * {
    // The desktop case leaves the switch for the return below, which also gives any value outside
    // the cases a widget.
    switch (formFactor) {
    case DeviceFormFactor::phone:
      return new Mobile(auth, router);
    case DeviceFormFactor::tablet:
      return new Tablet(auth, router);
    case DeviceFormFactor::desktop:
      break;
    }
    return new Desktop(auth, router);
  };
}

} // namespace

// The template arguments go in the order phone, tablet, desktop. All variants are constructed
// alike, so a swapped pair would still compile and show the wrong form.
OnboardingScreen::OnboardingScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(
          variantsOf<OnBoardingScreenMobile, OnboardingScreenTablet, OnBoardingScreenDesktop>(
              auth, router),
          parent) {}
LoginScreen::LoginScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(
          variantsOf<LoginScreenMobile, LoginScreenTablets, LoginScreenDesktop>(auth, router),
          parent) {}
SignUpScreen::SignUpScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(
          variantsOf<SignUpScreenMobile, SignUpScreenTablets, SignUpScreenDesktop>(auth, router),
          parent) {}
ForgetPasswordScreen::ForgetPasswordScreen(AuthController &auth, AppRouter &router, QWidget *parent)
    : ResponsiveLayout(variantsOf<ForgotPasswordScreenMobile, ForgotPasswordScreenTablet,
                                  ForgotPasswordScreenDesktop>(auth, router),
                       parent) {}

namespace {

// Stores a factory, not a screen: a new one is made on each call, with the controller looked up in
// that route's scope. It is created without a parent, which leaves its placement to the caller.
template <typename Screen> void addScreen(ScreenRegistry &screens, const QString &name) {
  screens.add(name, [](const RouteContext &context) -> QWidget * {
    return new Screen(context.scope().get<AuthController>(), *context.router);
  });
}

} // namespace

// The names are plain strings independent of the class names, so renaming a class does not change
// the name its factory is stored under.
void registerLoginScreens(ScreenRegistry &screens) {
  addScreen<OnboardingScreen>(screens, "OnboardingScreen");
  addScreen<LoginScreen>(screens, "LoginScreen");
  addScreen<SignUpScreen>(screens, "SignUpScreen");
  addScreen<ForgetPasswordScreen>(screens, "ForgetPasswordScreen");
}

} // namespace tavrin

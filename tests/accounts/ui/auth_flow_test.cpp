// Signing up, out and in through the screens of the running application, against its embedded
// cloud.
#include "accounts/model/app_user.h"
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/verify_email_screen.h"
#include "app/ui/confirmation_dialog.h"
#include "cloud/cloud_app.h"
#include "sync/firebase_paths.h"
#include "app/ui/desktop_header_bars.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "app_run.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::pumpUntil;
using test::settle;
using test::waitForScreen;


// Passes a null screen through, so one ASSERT_NE on the result covers both a screen that never
// came and a screen without this view.
template <typename Desktop> Desktop *variant(QWidget *screen) {
  return screen ? screen->findChild<Desktop *>() : nullptr;
}

// The query is included, unlike in waitForScreen(), so comparisons against this must spell out any
// "next" parameter.
QString location(RootWindow &window) {
  return window.container().get<AppRouter>().current().location;
}

// Fills the login form and presses Login.
void logIn(LoginScreenView &login, const QString &email, const QString &password) {
  // setText() replaces what the field holds, so the helper can be called again on a form that was
  // already filled in.
  login.emailField()->lineEdit()->setText(email);
  login.passwordField()->lineEdit()->setText(password);
  login.loginButton()->click();
}

// Waits until the sign-up's default preferences, sent by the outbox, are on the server; answers
// the consent they hold.
std::optional<bool> serverConsent(AppContainer &container) {
  const auto user = container.get<AuthController>().state().user;
  if (!user)
    return std::nullopt;
  CloudDocumentSnapshot prefs;
  pumpUntil([&] {
    // Reading with Source::server asks for the server's copy, so preferences that exist only on
    // this side do not end the wait.
    prefs = test::runTask(container.get<CloudApp>().documents().get(
        FirebasePaths::userPrefsDoc(user->uid), Source::server));
    // The document alone is not enough: polling goes on until it holds the consent as well.
    return prefs.exists && prefs.data.contains("consent");
  });
  // Reached without a consent only when the wait timed out; the empty answer then fails a
  // comparison with true as well as one with false.
  if (!prefs.data.contains("consent"))
    return std::nullopt;
  return prefs.data["consent"].value("marketingConsent", false);
}

// Waits until the sign-out sequence has run to its end: the router rebuilds the screen it shows
// when the state settles.
void waitSignedOut(AppContainer &container) {
  auto &auth = container.get<AuthController>();
  pumpUntil([&auth] {
    // All three have to hold at once. The status alone could already read unauthenticated while
    // the controller is still busy, and a screen looked up then might be replaced under the test.
    return !auth.cloudUserId() && !auth.busy() &&
           auth.state().status == AuthenticationState::Status::unauthenticated;
  });
}

DesktopShell *waitForShell(RootWindow &window, const QString &at) {
  // The shell sits inside the auth guard, which shows it once the user's record is loaded.
  const auto shell = [&window] {
    // Looked up anew on every poll, because the router view may replace the page while events run.
    QWidget *page = window.routerView().currentPage();
    auto *found = page ? page->findChild<DesktopShell *>() : nullptr;
    return found && found->isVisible() ? found : nullptr;
  };
  pumpUntil([&] { return location(window) == at && shell() != nullptr; });
  // After a timeout this reports where the router really is, while the null result lets the
  // caller's ASSERT_NE stop the test.
  EXPECT_EQ(location(window), at);
  return shell();
}

// Follows one account through its whole round: sign-up with every field filled, logout through the
// profile menu, then three login attempts, with malformed input, with a wrong password and with
// the right one. Each step starts on the screen the step before left behind, so their order
// matters.
TEST(AuthFlow, SignUpWithPhoneLogOutAndLogInAgain) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    auto *welcome = waitForScreen<OnboardingScreen>(window, "/onboarding_screen");
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(qobject_cast<DesktopAuthFlowShell *>(window.routerView().currentPage()), nullptr);
    test::Grab grab = test::grabToPng(window, "welcome_desktop_frame");
    // A window that painted nothing would have only a colour or so; more than eight shows that
    // real content was drawn.
    EXPECT_GT(grab.colours, 8);
    EXPECT_FALSE(variant<AuthPage>(welcome)->showsSidePanel()); // the frame's only

    welcome->findChild<PrimaryButton *>("createAccountButton")->click();
    auto *signUp = variant<SignUpScreenView>(waitForScreen<SignUpScreen>(window, "/signup"));
    ASSERT_NE(signUp, nullptr);
    grab = test::grabToPng(window, "sign_up");
    EXPECT_GT(grab.colours, 8);
    EXPECT_TRUE(signUp->phoneField()->isVisible());
    // Only the first five characters are compared, exactly the length of "US +1", so whatever
    // follows on the button does not matter.
    EXPECT_EQ(signUp->phoneField()->countryButton()->text().left(5), "US +1");

    // Typed as key events, the way a user enters them. The blanks around the name and the email
    // must be gone by the time the profile menu shows them.
    QTest::keyClicks(signUp->nameField()->lineEdit(), " Ann Builder ");
    QTest::keyClicks(signUp->emailField()->lineEdit(), " ann@example.com ");
    QTest::keyClicks(signUp->organizationField()->lineEdit(), "Acme Estimating");
    QTest::keyClicks(signUp->phoneField()->lineEdit(), "5551234567");
    QTest::keyClicks(signUp->passwordField()->lineEdit(), "secret123");
    QTest::keyClicks(signUp->confirmField()->lineEdit(), "secret123");
    signUp->consentBox()->setChecked(true);
    signUp->createButton()->click();

    DesktopShell *shell = waitForShell(window, "/project");
    ASSERT_NE(shell, nullptr);
    auto *profile = shell->findChild<ProfileMenuButton *>();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->userName(), "Ann Builder");
    EXPECT_EQ(profile->userEmail(), "ann@example.com");
    auto &appUser = container.get<AppUserNotifier>();
    // The user record may arrive after the shell is visible, and the lines below dereference it,
    // so the test stops here if it never comes.
    ASSERT_TRUE(pumpUntil([&] { return appUser.value().has_value(); }));
    EXPECT_EQ(appUser.value()->organization, QString("Acme Estimating"));
    EXPECT_EQ(appUser.value()->phone, (UserPhoneNumber{"US", "+1", "5551234567"}));
    EXPECT_EQ(serverConsent(container), true);

    // The call returns with the dialog still open, which is what lets the test find it and press
    // its button.
    profile->confirmLogout();
    auto *dialog = window.findChild<ConfirmationDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton *>("confirmButton")->click();
    // Comes before the lookup of the welcome screen: a screen found before the sequence has ended
    // could be rebuilt and leave a dangling pointer.
    waitSignedOut(container);
    welcome = waitForScreen<OnboardingScreen>(window, "/onboarding_screen");
    ASSERT_NE(welcome, nullptr);

    welcome->findChild<PrimaryButton *>("loginButton")->click();
    auto *login = variant<LoginScreenView>(waitForScreen<LoginScreen>(window, "/login"));
    ASSERT_NE(login, nullptr) << location(window).toStdString();

    // Invalid input shows the fields' errors and sends nothing.
    logIn(*login, "not-an-email", "short");
    EXPECT_EQ(login->emailField()->errorText(), "Invalid email address");
    EXPECT_EQ(login->passwordField()->errorText(), "Password has at least 8 characters");
    // The status is read straight after the click, with no events run in between, so a login that
    // had started would show here.
    EXPECT_EQ(container.get<AuthController>().state().status,
              AuthenticationState::Status::unauthenticated);
    QCoreApplication::processEvents();
    grab = test::grabToPng(window, "login_validation_errors");
    EXPECT_GT(grab.colours, 8);

    // A wrong password comes back as a snackbar.
    login = variant<LoginScreenView>(waitForScreen<LoginScreen>(window, "/login"));
    ASSERT_NE(login, nullptr);
    logIn(*login, "ann@example.com", "wrong-password");
    SnackbarHost *snackbars = SnackbarHost::of(&window);
    ASSERT_NE(snackbars, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return snackbars->current() != nullptr; }));
    // "%2F" is an encoded slash, so next holds "/project". The failed attempt must leave the page
    // and its target as they were, since the successful login below ends up there.
    EXPECT_EQ(location(window), "/login?next=%2Fproject");

    // Both texts are trimmed before signing in.
    login = variant<LoginScreenView>(waitForScreen<LoginScreen>(window, "/login"));
    ASSERT_NE(login, nullptr);
    logIn(*login, "  ann@example.com ", " secret123 ");
    shell = waitForShell(window, "/project");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->findChild<ProfileMenuButton *>()->userName(), "Ann Builder");
  });
}

// The target of a deep link has to survive a long detour: it is opened while signed out, carried
// from the welcome screen to the login, left waiting during the password reset and reached only
// after the login at the end.
TEST(AuthFlow, ASignedOutDeepLinkLandsAfterLoginAndAResetMailArrives) {
  test::runApp([](RootWindow &window, const QString &dataDirectory) {
    AppContainer &container = window.container();
    AppRouter &router = container.get<AppRouter>();
    auto &auth = container.get<AuthController>();
    auto &appUser = container.get<AppUserNotifier>();

    // An account whose phone was left empty.
    auto *welcome = waitForScreen<OnboardingScreen>(window, "/onboarding_screen");
    ASSERT_NE(welcome, nullptr);
    welcome->findChild<PrimaryButton *>("createAccountButton")->click();
    auto *signUp = variant<SignUpScreenView>(waitForScreen<SignUpScreen>(window, "/signup"));
    ASSERT_NE(signUp, nullptr);
    signUp->nameField()->lineEdit()->setText("Bo");
    signUp->emailField()->lineEdit()->setText("bo@example.com");
    signUp->passwordField()->lineEdit()->setText("secret123");
    signUp->confirmField()->lineEdit()->setText("secret123");
    // Organization, phone and consent stay untouched, so this also shows that the form can be sent
    // without them.
    signUp->createButton()->click();
    ASSERT_NE(waitForShell(window, "/project"), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return appUser.value().has_value(); }));
    EXPECT_EQ(appUser.value()->phone, std::nullopt);
    // The box was never ticked, and the server has to hold an explicit false. Missing preferences
    // would give an empty optional, which is not equal to false.
    EXPECT_EQ(serverConsent(container), false);
    // Signs out through the controller directly, without the profile menu and its dialog.
    test::runTask(auth.logOut());
    waitSignedOut(container);
    ASSERT_NE(waitForScreen<OnboardingScreen>(window, "/onboarding_screen"), nullptr);

    router.go("/project/p1/canvas/home");
    // Only the start is compared, as the rest is the encoded target. Waiting for the path alone
    // could succeed at once, because the router is already at the welcome screen without a query.
    pumpUntil([&] { return location(window).startsWith("/onboarding_screen?next="); });
    welcome = test::currentScreen<OnboardingScreen>(window);
    ASSERT_NE(welcome, nullptr) << location(window).toStdString();
    welcome->findChild<PrimaryButton *>("loginButton")->click();
    pumpUntil([&] {
      // The question mark is part of the prefix, so a login page that lost the target does not
      // satisfy the wait.
      return location(window).startsWith("/login?") &&
             test::currentScreen<LoginScreen>(window) != nullptr;
    });
    auto *login = variant<LoginScreenView>(test::currentScreen<LoginScreen>(window));
    ASSERT_NE(login, nullptr) << location(window).toStdString();

    // Forgot password: the reset mail lands in the embedded cloud's mail folder.
    login->findChild<QPushButton *>("forgotPasswordLink")->click();
    auto *forgot = variant<ForgotPasswordScreenView>(
        waitForScreen<ForgetPasswordScreen>(window, "/forgot_password"));
    ASSERT_NE(forgot, nullptr);
    forgot->emailField()->lineEdit()->setText(" bo@example.com ");
    forgot->continueButton()->click();
    auto *verify = waitForScreen<VerifyEmailScreen>(window, "/verify_email");
    ASSERT_NE(verify, nullptr);
    const QDir mail(QDir(dataDirectory).filePath("cloud/mail"));
    // The data folder is fresh for this run, so exactly one file means that the reset sent a mail
    // and that the sign-up before it sent none.
    EXPECT_EQ(mail.entryList({"*.eml"}, QDir::Files).size(), 1);
    verify->findChild<QToolButton *>("verifyClose")->click();
    ASSERT_NE(waitForScreen<ForgetPasswordScreen>(window, "/forgot_password"), nullptr);
    // Closing the verify screen led back to the forgot-password screen; one more step back
    // uncovers the login from which it was opened.
    router.pop();
    pumpUntil([&] { return test::currentScreen<LoginScreen>(window) != nullptr; });
    login = variant<LoginScreenView>(test::currentScreen<LoginScreen>(window));
    ASSERT_NE(login, nullptr);

    logIn(*login, "bo@example.com", "secret123");
    // No query is left, and the place is the one asked for before the login, not the default
    // "/project".
    EXPECT_TRUE(pumpUntil([&] { return location(window) == "/project/p1/canvas/home"; }))
        << location(window).toStdString();
  });
}

} // namespace
} // namespace tavrin

// The signed-out screens in their tablet and phone forms, under the mobile target.
#include "accounts/model/auth_controller.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "accounts/ui/verify_email_screen.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/snackbar_host.h"
#include "app_run.h"
#include "screen_checks.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::pumpUntil;

// Both sizes serve two purposes: they set the window for a variant that is passed in explicitly,
// and they make LoginScreen choose its own form from the window size.
constexpr QSize kPhone(390, 844);
constexpr QSize kTablet(1024, 1366);

// Stands in for the user lookup of the verify screen. It finishes without suspending and yields no
// user.
QCoro::Task<std::optional<CloudUser>> noUser() { co_return std::nullopt; }

TEST(TouchAuthScreensLook, EveryVariantReadsInBothThemes) {
  // Declared outside runApp, so the mobile target is in force before the app starts and until
  // after it has shut down.
  test::MobileTarget target;
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    auto &auth = container.get<AuthController>();
    auto &router = container.get<AppRouter>();
    // Each variant is walked at a matching window size, since a variant given to the constructor
    // is not derived from the window here.
    for (const auto &[form, size] : {std::pair{AuthVariant::phone, kPhone},
                                     std::pair{AuthVariant::tablet, kTablet}}) {
      // Keeps the names of the two passes apart, as in "login_screen_phone" and
      // "login_screen_tablet".
      const QString suffix = form == AuthVariant::phone ? "_phone" : "_tablet";
      const auto place = [](QWidget &window, QWidget *screen) {
        window.layout()->addWidget(screen);
      };
      // The table is rebuilt for each form. Every builder carries its own copy of the form, while
      // auth and router are shared by reference.
      const std::pair<const char *, test::ScreenBuilder> screens[] = {
          {"onboarding_screen",
           [&, form](QWidget &w) { place(w, new OnBoardingScreenView(auth, router, form)); }},
          {"login_screen",
           [&, form](QWidget &w) { place(w, new LoginScreenView(auth, router, form)); }},
          {"signup_screen",
           [&, form](QWidget &w) { place(w, new SignUpScreenView(auth, router, form)); }},
          {"forgot_password_screen",
           [&, form](QWidget &w) { place(w, new ForgotPasswordScreenView(auth, router, form)); }},
      };
      for (const auto &[name, build] : screens)
        test::walkScreen(name + suffix, build, size);
    }
  });
}

TEST(TouchAuthScreens, TheFormFollowsTheWindowSize) {
  test::MobileTarget target;
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    QWidget window;
    // No variant is passed here, unlike in the other tests: this screen picks its form itself, and
    // the view it picked is read through shown().
    auto *screen = new LoginScreen(container.get<AuthController>(), container.get<AppRouter>());
    (new QVBoxLayout(&window))->addWidget(new LayoutSpecScope(screen));
    window.resize(kPhone);
    window.show();
    test::settleScreen();
    ASSERT_NE(screen->shown(), nullptr);
    EXPECT_EQ(screen->shown()->objectName(), "loginScreenMobile");
    EXPECT_NE(screen->shown()->findChild<QWidget *>("authAppBar"), nullptr);
    // The same screen object is resized while visible, so this covers the live change from phone
    // to tablet and not just the first choice.
    window.resize(kTablet);
    test::settleScreen();
    // shown() is read again after the resize instead of being kept in a variable, because the view
    // behind it is a different one now, as its object name tells.
    EXPECT_EQ(screen->shown()->objectName(), "loginScreenTablets");
    EXPECT_EQ(screen->shown()->findChild<QWidget *>("authAppBar"), nullptr);
    EXPECT_FALSE(screen->shown()->findChild<AuthPage *>()->showsSidePanel());
  });
}

TEST(TouchAuthScreens, PhoneGoogleAttemptEndsWithAVisibleMessage) {
  test::MobileTarget target;
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    auto &auth = container.get<AuthController>();
    QWidget window;
    window.resize(kPhone);
    auto *welcome = new OnBoardingScreenView(auth, container.get<AppRouter>(), AuthVariant::phone);
    (new QVBoxLayout(&window))->addWidget(welcome);
    // The host is a child of the window and has to exist before the click, so that the message of
    // the attempt has somewhere to appear.
    auto *snackbars = new SnackbarHost(&window);
    window.show();
    auto *google = welcome->findChild<SocialLoginButton *>("googleButton");
    ASSERT_NE(google, nullptr);
    google->click();
    // Sign-in runs asynchronously, so the test pumps events until a message is up. The assertion
    // also guards the dereference of current() on the next line.
    ASSERT_TRUE(pumpUntil([&] { return snackbars->current() != nullptr; }));
    EXPECT_FALSE(snackbars->current()->text.isEmpty());
    // The loading flag is waited for separately, so the checks on the button do not depend on
    // whether the message or the end of loading comes first.
    ASSERT_TRUE(pumpUntil([&] { return !auth.googleLoading.value(); }));
    EXPECT_FALSE(google->isBusy());
    EXPECT_TRUE(google->isEnabled());
    // The tablet has no Google button: it says sign-in is not available.
    OnBoardingScreenView tablet(auth, container.get<AppRouter>(), AuthVariant::tablet);
    // The tablet screen is not shown at all: its children exist once it is constructed, which is
    // enough to look them up by name.
    EXPECT_EQ(tablet.findChild<SocialLoginButton *>("googleButton"), nullptr);
    EXPECT_NE(tablet.findChild<QLabel *>("googleNote"), nullptr);
  });
}

TEST(TouchAuthScreens, TheWelcomeShowsItsPictureDimmedInEitherTheme) {
  test::MobileTarget target;
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    auto &auth = container.get<AuthController>();
    // Checked first, so that a picture missing from the resources is reported as such and not as a
    // puzzling colour count further down.
    ASSERT_FALSE(QPixmap(":/" + QString(OnBoardingScreenView::kBackgroundPath)).isNull());
    // The theme is applied before the screen is constructed, and both passes must meet the same
    // limits, so the dimmed picture may not turn bright in the light theme.
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      OnBoardingScreenView welcome(auth, container.get<AppRouter>(), AuthVariant::phone);
      welcome.resize(kPhone);
      welcome.show();
      QCoreApplication::processEvents();
      const QImage shot = welcome.grab().toImage();
      // The picture shows through the dim: the screen is neither one flat colour nor bright.
      EXPECT_GT(test::colourCount(shot), 50);
      // Samples a point near the bottom left corner: on a grab 844 pixels high that is x 4, y 840.
      const QColor corner = shot.pixelColor(4, shot.height() - 4);
      EXPECT_LT(corner.lightnessF(), 0.25);
      EXPECT_GT(corner.blueF(), corner.redF()); // the blueprint's blue, dimmed
    }
    // The loop ends with the dark theme applied, so light is put back for whatever runs next.
    AppTheme::light().apply();
  });
}

TEST(TouchAuthScreens, BothPasswordFieldsShareOneEyeAndVerifyStartsAtOneMinute) {
  test::MobileTarget target;
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    auto &auth = container.get<AuthController>();
    auto &router = container.get<AppRouter>();
    for (const AuthVariant form : {AuthVariant::phone, AuthVariant::tablet}) {
      SignUpScreenView signUp(auth, router, form);
      signUp.resize(form == AuthVariant::phone ? kPhone : kTablet);
      signUp.show();
      // The flag is read and inverted instead of set to a fixed value, so the fields have to react
      // to a real change whatever state auth was in.
      const bool hidden = auth.passObscure.value();
      auth.passObscure.set(!hidden);
      // Two separate claims: both fields have the same echo mode, and that mode is Password
      // exactly when the flag is true. The first alone would also hold if neither field had
      // reacted.
      EXPECT_EQ(signUp.passwordField()->lineEdit()->echoMode(),
                signUp.confirmField()->lineEdit()->echoMode());
      EXPECT_EQ(signUp.passwordField()->lineEdit()->echoMode() == QLineEdit::Password, !hidden);

      // The screen has just been built and no events have run since, so the countdown still stands
      // at its start: 60 seconds, written as 1:00.
      VerifyEmailScreenView verify(auth, router, QString("ann@example.com"), noUser,
                                   TimerFactory::system(), form);
      EXPECT_EQ(verify.secondsLeft(), 60);
      EXPECT_TRUE(verify.resendLine()->text().contains("1:00"));
    }
  });
}

} // namespace
} // namespace tavrin

#include "account_ui_fixture.h"
#include "accounts/ui/account_screens.h"
#include "accounts/ui/account_widgets.h"

namespace tavrin::test {
namespace {

using TouchAccountScreenTest = AccountWidgetTest;

using TouchAccountScreenLook = TouchAccountScreenTest;

TEST_F(TouchAccountScreenLook, SidePaddingAndAppBarFollowTheForm) {
  MobileTarget target;
  // For the phone, 20 * 390 / 402 is about 19.4, which the tolerance of 1 accepts. The bar heights
  // of 56 and 64 are compared exactly.
  const struct {
    QSize size;
    int padding, bar;
    const char *name;
  } cases[] = {{{390, 844}, 20, 56, "account_screen_phone"},
               {{1024, 1366}, 64, 64, "account_screen_tablet"}};
  for (const auto &c : cases) {
    window.resize(c.size);
    auto *account = show(new AccountScreen(context));
    // The phone's 20 is scaled by the smaller of the two screen factors (390 / 402 here).
    EXPECT_NEAR(account->sidePadding(), c.padding, 1) << c.name;
    // The height of the bar is read off its title label, so the title has to fill the bar from top
    // to bottom.
    EXPECT_EQ(account->findChild<QLabel *>("appBarTitle")->height(), c.bar) << c.name;
    // The crosshair rows' titles read whole: their pictures give up size first.
    QCoreApplication::processEvents();
    const auto tiles = account->findChildren<CrosshairSectionTile *>();
    EXPECT_EQ(tiles.size(), 3);
    // A title reads whole when its label is at least as wide as the text in the label's own font.
    // Labels without text are skipped, and nothing may stick out of the tile.
    for (const CrosshairSectionTile *tile : tiles) {
      for (const QLabel *title : tile->findChildren<QLabel *>())
        if (!title->text().isEmpty())
          EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()))
              << c.name << ": " << title->text().toStdString();
      EXPECT_TRUE(tile->rect().contains(tile->childrenRect())) << c.name;
    }
    // Deleted at once, so the next case does not share the fixture's window with this screen.
    // walkScreen builds its own copies in hosts of the case's size.
    delete account;
    walkScreen(
        c.name, [this](QWidget &host) { host.layout()->addWidget(new AccountScreen(context)); },
        c.size);
  }
}

} // namespace
} // namespace tavrin::test

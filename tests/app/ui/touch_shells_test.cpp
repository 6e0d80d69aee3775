/*
 * Checks how phone and tablet shells follow the window size and the router's location. The fixture
 * puts a RouterView in a LayoutSpecScope inside one window, signs in a fake user and registers
 * labels as screens, so a page is known by its text. Tests resize, click or navigate, let the
 * screen settle, and then read the shell and the router. The size decides which shell is built, so
 * shell pointers must be fetched again after a resize, while the page body carries over.
 */
#include "../model/fake_auth.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/layout_spec.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/router_view.h"
#include "app/ui/snackbar_host.h"
#include "app/ui/touch_shells.h"
#include "screen_checks.h"
#include "test_support.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;
constexpr QSize kPhone(390, 844);
constexpr QSize kTablet(1024, 1366);


// Asks for more height than any window has.
class TallSheet : public QLabel {
public:
  using QLabel::QLabel;
  // 2000 is more than the 1366 px height of the tablet, so the sheet's height limit has to act.
  QSize sizeHint() const override { return {400, 2000}; }
};

class TouchShellsTest : public ::testing::Test {
protected:
  TouchShellsTest() {
    auth.set(Status::authenticated, "u1");
    container.expose<AuthStateSource>(auth);
    // Each screen is a label showing its own registered name, which is what bodyText() returns to
    // the tests.
    for (const char *screen : {"ProjectScreen", "AccountScreen", "ProfileScreen",
                               "CanvasProjectGate", "CalculatorProjectGate"})
      screens.add(screen, [screen](const RouteContext &) { return new QLabel(screen); });
    screens.add("CreateProjectSheetView",
                [](const RouteContext &) { return new TallSheet("Create project sheet"); });
    container.expose<ScreenRegistry>(screens);
    registerDesktopShell(screens);
    AppTheme::light().apply();
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new RouterView(router, screens, container);
    layout->addWidget(new LayoutSpecScope(view));
    new SnackbarHost(&window);
  }

  // The window gets its size before the navigation, so the location opens in the shell meant for
  // that size. Returns once the screen has settled.
  void showAt(QSize size, const QString &location = "/project") {
    window.resize(size);
    window.show();
    router.go(location);
    test::settleScreen();
  }
  // Null when the current page is not a touch shell frame. tablet() and phone() cast the result
  // further, so at most one of them is non-null and that tells which shell is up.
  ShellFrame *shell() const {
    auto *frame = qobject_cast<TouchShellFrame *>(view->currentPage());
    return frame ? frame->shell() : nullptr;
  }
  TabletShell *tablet() const { return qobject_cast<TabletShell *>(shell()); }
  MobileShell *phone() const { return qobject_cast<MobileShell *>(shell()); }
  QString bodyText() const {
    auto *body = qobject_cast<QLabel *>(view->currentBody());
    return body ? body->text() : QString();
  }

  // Members are built in this order and destroyed in reverse. The mobile target is in force before
  // anything else exists, and the window goes first at the end, taking the view with it while the
  // router, screens and container it was given still live.
  test::MobileTarget target;
  test::FakeAuth auth;
  AppContainer container;
  ScreenRegistry screens;
  AppRouter router{auth};
  QWidget window;
  RouterView *view = nullptr;
};

TEST(FormFactor, MobileTargetPicksPhoneOrTabletByShortestSide) {
  test::MobileTarget target;
  EXPECT_FALSE(isRunningOnDesktop());
  // The shorter side decides, with tablets starting at 600: 599 by 900 is a phone and 600 by 900 a
  // tablet, while 1366 by 599 is wide but still a phone.
  const struct {
    QSizeF size;
    DeviceFormFactor expected;
  } cases[] = {{{390, 844}, DeviceFormFactor::phone},
               {{1024, 1366}, DeviceFormFactor::tablet},
               {{599, 900}, DeviceFormFactor::phone},
               {{600, 900}, DeviceFormFactor::tablet},
               {{1366, 599}, DeviceFormFactor::phone}};
  for (const auto &c : cases)
    EXPECT_EQ(LayoutSpec::forScreen(c.size).formFactor, c.expected) << c.size.width();
}

TEST_F(TouchShellsTest, ResizeAcrossSixHundredSwapsTheShellAndKeepsTheBody) {
  showAt(kPhone);
  ASSERT_NE(phone(), nullptr);
  // Kept to compare after the resize: the new shell must take over this very widget, so that
  // whatever state a page holds survives the swap.
  QWidget *body = view->currentBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(bodyText(), "ProjectScreen");

  window.resize(kTablet);
  test::settleScreen();
  ASSERT_NE(tablet(), nullptr);
  EXPECT_EQ(view->currentBody(), body);
  EXPECT_TRUE(body->isVisible());
  EXPECT_TRUE(tablet()->isAncestorOf(body));

  window.resize(599, 900);
  test::settleScreen();
  ASSERT_NE(phone(), nullptr);
  EXPECT_TRUE(phone()->isAncestorOf(body));
}

TEST_F(TouchShellsTest, EscapeGoesBackAPageOnPhonesAndTablets) {
  for (const QSize size : {kPhone, kTablet}) {
    showAt(size, "/project");
    // Pushed rather than gone to, so that there is an entry underneath for Escape to return to.
    router.push("/profile/personal_details");
    test::settleScreen();
    QTest::keyClick(view->currentBody(), Qt::Key_Escape);
    EXPECT_EQ(router.current().location, "/project") << size.width();
    QTest::keyClick(view->currentBody(), Qt::Key_Escape); // nothing left to go back to
    EXPECT_EQ(router.current().location, "/project");
  }
}

TEST_F(TouchShellsTest, TabletRailFollowsTheLocation) {
  showAt(kTablet);
  ASSERT_NE(tablet(), nullptr);
  EXPECT_TRUE(tablet()->rail()->isVisible());
  EXPECT_TRUE(tablet()->projectsItem()->isSelected());
  EXPECT_FALSE(tablet()->accountItem()->isSelected());

  // A page below /profile still belongs to the account item, so selection goes by section and not
  // by an exact match of the location.
  router.go("/profile/personal_details");
  test::settleScreen();
  EXPECT_TRUE(tablet()->accountItem()->isSelected());
  EXPECT_FALSE(tablet()->projectsItem()->isSelected());
  EXPECT_EQ(bodyText(), "ProfileScreen");

  for (const char *fullWindow : {"/project/p1/canvas/home", "/project/p1/canvas/page?pageId=x",
                                 "/project/p1/calculator/pg1"}) {
    // These pages take the whole window, so the rail is hidden but the tablet shell stays; going
    // back to /project shows it again.
    router.go(fullWindow);
    test::settleScreen();
    EXPECT_FALSE(tablet()->rail()->isVisible()) << fullWindow;
  }
  router.go("/project");
  test::settleScreen();
  EXPECT_TRUE(tablet()->rail()->isVisible());

  QTest::mouseClick(tablet()->accountItem(), Qt::LeftButton);
  test::settleScreen();
  EXPECT_EQ(router.current().location, "/profile");
}

TEST_F(TouchShellsTest, NewProjectOpensTheSheetWithinNineTenthsOfTheWindow) {
  showAt(kTablet);
  ASSERT_NE(tablet(), nullptr);
  QTest::mouseClick(tablet()->newProjectButton(), Qt::LeftButton);
  test::settleScreen();
  QLabel *sheet = nullptr;
  // The sheet opens somewhere below the window, so it is found by the text its builder gave it.
  for (QLabel *label : window.findChildren<QLabel *>())
    if (label->text() == "Create project sheet")
      sheet = label;
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  // The limit works out as int(1366 * 0.9) = 1229, well under the 2000 the sheet asks for.
  EXPECT_LE(sheet->height(), int(kTablet.height() * 0.9));
}

TEST_F(TouchShellsTest, PhoneTabsFollowTheLocationAndIgnoreTheCurrentTab) {
  showAt(kPhone);
  ASSERT_NE(phone(), nullptr);
  EXPECT_EQ(phone()->currentIndex(), 0);
  EXPECT_TRUE(phone()->bottomBar()->isVisible());

  // Connected after the first navigation, so it counts only what the taps cause: tapping the tab
  // already open must not touch the router at all.
  int changes = 0;
  QObject::connect(&router, &AppRouter::changed, [&changes] { ++changes; });
  QTest::mouseClick(phone()->tab(0), Qt::LeftButton);
  test::settleScreen();
  EXPECT_EQ(changes, 0);

  QTest::mouseClick(phone()->tab(1), Qt::LeftButton);
  test::settleScreen();
  EXPECT_EQ(router.current().location, "/profile");
  EXPECT_EQ(phone()->currentIndex(), 1);

  router.go("/profile/personal_details");
  test::settleScreen();
  EXPECT_EQ(phone()->currentIndex(), 1);
  EXPECT_TRUE(phone()->tab(1)->isCurrent());

  router.go("/project/p1/calculator/pg1");
  test::settleScreen();
  EXPECT_FALSE(phone()->bottomBar()->isVisible());
  EXPECT_EQ(bodyText(), "CalculatorProjectGate");
  // Unlike the tablet rail, which is hidden here, the phone's bottom bar stays on the canvas home
  // and goes away for the calculator.
  router.go("/project/p1/canvas/home");
  test::settleScreen();
  EXPECT_TRUE(phone()->bottomBar()->isVisible());
  EXPECT_EQ(phone()->currentIndex(), 0);
}

using TouchShellsLook = TouchShellsTest;

TEST_F(TouchShellsLook, ShellsInBothThemes) {
  for (const auto &[name, size] : {std::pair{"phone_shell", kPhone}, {"tablet_shell", kTablet}}) {
    test::walkScreen(
        name,
        [this](QWidget &host) {
          // The frame is built directly, without a RouterView, so the test sets its body by hand;
          // the router only tells it which section is current.
          auto *frame = new TouchShellFrame(router, {});
          host.layout()->addWidget(new LayoutSpecScope(frame));
          router.go("/project");
          frame->setBody(new QLabel("Projects"));
        },
        size);
  }
}

} // namespace
} // namespace tavrin

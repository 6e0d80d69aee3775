/*
 * Checks how a router's stack of entries becomes pages on screen: which widgets are kept, rebuilt,
 * dropped or replaced by an error page. Each test moves the router with go, push and pop, and the
 * view follows, building bodies through the screen registry. Tests compare widget pointers and
 * typed text to tell a kept screen from a new one. The layout scope lookup and the tutorial link
 * launcher are tested at the end.
 */
#include "../model/fake_auth.h"
#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "app/ui/tutorial_video_launcher.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Status = AuthenticationState::Status;

QWidget *label(const QString &text) { return new QLabel(text); }

class RouterViewTest : public ::testing::Test {
protected:
  RouterViewTest() {
    auth.set(Status::authenticated, "u1");
    // Capturing the bare pointer is enough, as string literals live as long as the program.
    for (const char *screen : {"ProjectScreen", "AccountScreen", "ProfileScreen", "LoginScreen"})
      screens.add(screen, [screen](const RouteContext &) { return label(screen); });
    // The cast throws std::bad_any_cast when the extra is missing or of another type; the view
    // turns that into an error page.
    screens.add("ProjectDetailScreen", [](const RouteContext &context) {
      return label(std::any_cast<QString>(context.extra));
    });
    // The return type is spelled out because a body that only throws would be deduced as void and
    // not fit the registry.
    screens.add("SearchProjectScreen",
                [](const RouteContext &) -> QWidget * { throw std::runtime_error("broken"); });
  }

  // Gives a null string when the body is not a label, such as an input field or the error page.
  QString bodyText(RouterView &view) {
    const auto *text = qobject_cast<QLabel *>(view.currentBody());
    return text ? text->text() : QString();
  }

  test::FakeAuth auth;
  AppContainer container;
  ScreenRegistry screens;
  AppRouter router{auth};
};

TEST_F(RouterViewTest, EntriesOfOneFrameKeepItAndSwapTheBody) {
  RouterView view(router, screens, container);
  EXPECT_EQ(bodyText(view), "ProjectScreen");
  QWidget *frame = view.currentPage();
  EXPECT_NE(qobject_cast<ShellFrame *>(frame), nullptr);
  // Both locations share a frame, so the page pointer stays the same and just the body changes.
  // The pushed entry below gets a page of its own.
  router.go("/profile");
  EXPECT_EQ(view.currentPage(), frame);
  EXPECT_EQ(bodyText(view), "AccountScreen");
  router.push("/personal_details");
  EXPECT_NE(view.currentPage(), frame);
  EXPECT_EQ(bodyText(view), "ProfileScreen");
  router.pop();
  EXPECT_EQ(bodyText(view), "AccountScreen");
}

// A pushed screen covers the ones beneath without rebuilding them: going back shows them as they
// were left, and a new stack drops them.
TEST_F(RouterViewTest, ScreensBeneathAPushedOneStayAsTheyWere) {
  // Adding a name again replaces the screen the fixture registered. It is done before the view
  // exists, so no label has been built under that name.
  screens.add("AccountScreen", [](const RouteContext &) { return new QLineEdit; });
  RouterView view(router, screens, container);
  view.resize(800, 600);
  view.show();
  router.go("/profile");
  QCoreApplication::processEvents(); // a body put into a shown frame shows once queued events run
  // A QPointer turns null when its widget is deleted, so these show later whether the frame and
  // the field survived or were rebuilt.
  const QPointer<QWidget> frame = view.currentPage();
  const QPointer<QLineEdit> field = qobject_cast<QLineEdit *>(view.currentBody());
  ASSERT_NE(field, nullptr);
  field->setText("typed");
  router.push("/personal_details");
  router.push("/project_detail", QString("P1"));
  EXPECT_EQ(bodyText(view), "P1");
  EXPECT_FALSE(field->isVisible());
  router.pop();
  EXPECT_EQ(bodyText(view), "ProfileScreen");
  router.pop();
  EXPECT_EQ(view.currentPage(), frame);
  EXPECT_EQ(view.currentBody(), field);
  EXPECT_EQ(field->text(), "typed");
  EXPECT_TRUE(field->isVisible());
  router.push("/personal_details");
  // go starts a new stack: the pushed page is dropped and the body swapped, but the frame at the
  // bottom is used again, which leaves a count of 1.
  router.go("/project");
  EXPECT_EQ(view.currentPage(), frame) << "the frame stays for a body of its own";
  EXPECT_EQ(bodyText(view), "ProjectScreen");
  EXPECT_EQ(view.count(), 1);
}

TEST_F(RouterViewTest, EscapeGoesBackOnlyOnPhonesAndTablets) {
  RouterView view(router, screens, container);
  router.go("/profile");
  router.push("/personal_details");
  QTest::keyClick(view.currentBody(), Qt::Key_Escape); // desktops keep Escape for their modals
  EXPECT_EQ(router.current().location, "/personal_details");
  // From here to the end of the test the platform counts as mobile, so the same key now pops the
  // router.
  test::MobileTarget target;
  QTest::keyClick(view.currentBody(), Qt::Key_Escape);
  EXPECT_EQ(router.current().location, "/profile");
  QTest::keyClick(view.currentBody(), Qt::Key_Escape); // nothing left to go back to
  EXPECT_EQ(router.current().location, "/profile");
}

TEST_F(RouterViewTest, FailuresShowTheErrorPage) {
  RouterView view(router, screens, container);
  struct Case {
    const char *location;
    std::any extra;
    const char *error;
  };
  // The screen expects a QString, so both 42 and an empty extra fail in its cast. The others fail
  // in the screen's own code, for lack of a registered screen, and for lack of a route.
  const Case cases[] = {
      {"/project/detail", QString("P1"), ""},
      {"/project/detail", 42, "Screen ProjectDetailScreen was opened without what it shows"},
      {"/project/detail", std::any(),
       "Screen ProjectDetailScreen was opened without what it shows"},
      {"/project/search", std::any(), "Screen SearchProjectScreen failed: broken"},
      {"/forceUpdate", std::any(), "No screen ForceUpdateScreen for /forceUpdate"},
      {"/nowhere", std::any(), "No page at /nowhere"},
  };
  for (const Case &c : cases) {
    router.go(c.location, c.extra);
    const auto *error = qobject_cast<RouteErrorView *>(view.currentBody());
    if (QString(c.error).isEmpty()) {
      EXPECT_EQ(error, nullptr) << c.location;
      EXPECT_EQ(bodyText(view), "P1");
      continue;
    }
    ASSERT_NE(error, nullptr) << c.location;
    EXPECT_EQ(error->detail(), c.error);
    // The user-facing message is the same for each failure; what differs is the detail.
    EXPECT_EQ(error->message(), RouteErrorView::kFailedText);
  }
}

// A long message wraps within the column instead of being cut after its first line.
TEST_F(RouterViewTest, TheErrorPageWrapsItsMessage) {
  // Six copies make 216 characters, too long for two lines in a column of at most 420 pixels.
  RouteErrorView view(QString("Project not found or access denied. ").repeated(6), {});
  view.resize(900, 600);
  view.show();
  QCoreApplication::processEvents();
  QLabel *text = nullptr;
  // The page may hold other labels, so the message is picked out by its text.
  for (QLabel *label : view.findChildren<QLabel *>())
    if (label->text() == view.message())
      text = label;
  ASSERT_NE(text, nullptr);
  EXPECT_LE(text->width(), 420);
  // The lower bound catches a label squeezed into a narrow strip, which would also wrap and pass
  // the height checks.
  EXPECT_GT(text->width(), 300);
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  EXPECT_GT(text->height(), 2 * text->fontMetrics().height());
}

TEST_F(RouterViewTest, PushedScreensSlideInFromTheRight) {
  RouterView view(router, screens, container);
  view.resize(800, 600);
  view.show();
  router.go("/profile");
  EXPECT_FALSE(view.isAnimating());
  router.push("/personal_details");
  EXPECT_TRUE(view.isAnimating());
  // Read right after the push, before the event loop can run the animation on: the new page is
  // still to the right of its final place.
  EXPECT_GT(view.currentPage()->x(), 0);
}

TEST_F(RouterViewTest, AChangeThatKeepsTheLocationKeepsWhatWasTyped) {
  // The user is signed out before the view is built, so that the login page can be the current
  // one.
  auth.set(Status::unauthenticated, std::nullopt);
  screens.add("LoginScreen", [](const RouteContext &) { return new QLineEdit; });
  RouterView view(router, screens, container);
  const auto typeIntoLogin = [&] {
    router.go("/login");
    auto *field = qobject_cast<QLineEdit *>(view.currentBody());
    EXPECT_NE(field, nullptr);
    if (field)
      field->setText("ann@example.com");
  };
  // A rebuilt field reads as blank, while a body that is not a field reads "no field", so the two
  // failures can be told apart.
  const auto fieldText = [&] {
    const auto *field = qobject_cast<QLineEdit *>(view.currentBody());
    return field ? field->text() : QString("no field");
  };
  struct Case {
    const char *change;
    std::function<void()> run;
    const char *text;
  };
  // Going to the same location keeps the field, and so does covering it with a pushed entry and
  // popping that. A new extra object or a detour through another location builds a fresh field and
  // loses the text.
  const Case cases[] = {
      {"go to the same location", [&] { router.go("/login"); }, "ann@example.com"},
      {"go there again with an object to show", [&] { router.go("/login", QString("x")); }, ""},
      {"push it again and pop",
       [&] {
         router.push("/login");
         router.pop();
       },
       "ann@example.com"},
      {"away and back",
       [&] {
         router.go("/onboarding_screen");
         router.go("/login");
       },
       ""},
  };
  for (const Case &c : cases) {
    // Each case starts by typing again, so it does not depend on what the one before left behind.
    typeIntoLogin();
    c.run();
    EXPECT_EQ(fieldText(), c.text) << c.change;
  }
}

TEST(LayoutSpecScopeTest, FoundThroughParentsAndNoneThrows) {
  auto *inner = new QLabel("x");
  auto *wrapper = new QWidget;
  inner->setParent(wrapper);
  LayoutSpecScope scope(wrapper);
  scope.resize(1280, 820);
  // The search climbs from the label through the wrapper to the scope, whose size becomes the
  // design size.
  EXPECT_EQ(LayoutSpecScope::of(inner).designSize, QSizeF(1280, 820));
  QLabel orphan("y");
  // A widget with no scope above it gets an exception, not a default layout.
  EXPECT_THROW(LayoutSpecScope::of(&orphan), std::logic_error);
}

TEST(TutorialVideoLauncherTest, OpensOnlyWebLinks) {
  std::vector<QUrl> opened;
  // Stands in for the system's opener: it records each link that reaches it and reports failure
  // for one host.
  TutorialVideoLauncher launcher([&](const QUrl &url) {
    opened.push_back(url);
    return url.host() != "down.example";
  });
  launcher.open("https://videos.example/watch?v=1");
  launcher.open("http://videos.example/2");
  EXPECT_EQ(opened.size(), 2u);
  for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example",
                           "/usr/bin/xterm", "", "https://down.example/x"}) {
    try {
      launcher.open(link);
      // Reached only if open() returned normally; each of these links has to throw.
      ADD_FAILURE() << link;
    } catch (const std::runtime_error &error) {
      EXPECT_EQ(QString(error.what()), "Unable to launch " + QString(link));
    }
  }
  // Of the six links just the https one reached the opener, raising the count from 2 to 3. The
  // other five were turned away before it, yet all six give the same error text.
  EXPECT_EQ(opened.size(), 3u);
}

} // namespace
} // namespace tavrin

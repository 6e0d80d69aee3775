/*
 * Drives the email verification screen on a virtual clock, covering its one-minute resend
 * countdown, its check for a verified user every five seconds and the cancelling of its timers.
 * Each test hands a screen the reload callback and timer factory of a rig, moves the clock, then
 * reads the view's labels and flags and the rig's counters. The auth controller and router come
 * from the container of the window that runApp passes in. The look test walks the same screen
 * through its states for both themes.
 */
#include "accounts/model/auth_controller.h"
#include "accounts/ui/desktop_auth_flow_shell.h"
#include "accounts/ui/verify_email_screen.h"
#include "app_run.h"
#include "screen_checks.h"
#include "support/virtual_time.h"
#include "widget_grab.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Minutes are not padded but seconds are: 125 is 2 * 60 + 5, so it reads "2:05". A negative count
// reads as zero, so a late tick could not show a minus sign.
TEST(FormatCountdown, MinutesColonTwoDigitSeconds) {
  const struct {
    int seconds;
    const char *text;
  } cases[] = {{60, "1:00"}, {59, "0:59"}, {10, "0:10"},  {9, "0:09"},
               {1, "0:01"},  {0, "0:00"},  {125, "2:05"}, {-3, "0:00"}};
  for (const auto &c : cases)
    EXPECT_EQ(formatCountdown(c.seconds), QString(c.text)) << c.seconds;
}

// The screen on a virtual clock, its reload answering `reloaded` and counting its calls.
struct VerifyRig {
  // The factory is built on the clock, and members are initialised in declaration order, so the
  // clock has to come first.
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  std::optional<CloudUser> reloaded;
  int reloads = 0;

  // The callback reads `reloaded` through the rig when it is called, not when it is made, so a
  // test can change the answer between two checks. The rig must therefore stay in place for as
  // long as a screen may call it.
  VerifyEmailScreenView::ReloadUser reload() {
    return [this]() -> QCoro::Task<std::optional<CloudUser>> {
      ++reloads;
      co_return reloaded;
    };
  }
};

TEST(VerifyEmailScreen, CountsDownFromOneMinuteThenOffersResendWhichStartsAgain) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    VerifyRig rig;
    DesktopAuthFlowShell frame;
    auto *screen =
        new VerifyEmailScreen(container.get<AuthController>(), container.get<AppRouter>(),
                              QString(" ann@example.com "), rig.reload(), rig.timers);
    frame.setBody(screen);
    frame.resize(1280, 820);
    frame.show();
    VerifyEmailScreenView *desktop = screen->view();
    ASSERT_NE(desktop, nullptr);
    QLabel *line = desktop->resendLine();
    EXPECT_TRUE(line->text().contains("1:00")) << line->text().toStdString();

    QCoreApplication::processEvents(); // the layouts settle before the picture
    const test::Grab grab = test::grabToPng(frame, "verify_email_one_minute");
    EXPECT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 8);
    // Looks at every label of that name and takes the first visible one, since a hidden one may
    // come earlier in the tree. With none visible it returns an empty string and the comparison
    // below fails.
    const auto visibleTitle = [&frame] {
      for (auto *label : frame.findChildren<QLabel *>("authTitle"))
        if (label->isVisible())
          return label->text();
      return QString();
    };
    EXPECT_EQ(visibleTitle(), "Check your Email");

    desktop->resend(); // before 0: nothing
    EXPECT_EQ(desktop->secondsLeft(), 60);
    // 60 - 51 leaves 9, which also shows that the line pads the seconds.
    rig.clock.advance(std::chrono::seconds(51));
    EXPECT_TRUE(line->text().contains("0:09")) << line->text().toStdString();
    rig.clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(desktop->secondsLeft(), 0);
    EXPECT_TRUE(line->text().contains("Resend email"));
    // At zero the offer to resend takes the place of the time.
    EXPECT_FALSE(line->text().contains("0:00"));
    rig.clock.advance(std::chrono::seconds(5)); // stays at 0
    EXPECT_EQ(desktop->secondsLeft(), 0);

    // The same call that did nothing at 60 now works, because the count has reached 0.
    desktop->resend();
    EXPECT_EQ(desktop->secondsLeft(), 60);
    EXPECT_TRUE(line->text().contains("1:00"));
    // Nobody is signed in: the checks find nothing and the screen stays as it is.
    EXPECT_GT(rig.reloads, 0);
    EXPECT_FALSE(desktop->isVerified());
  });
}

TEST(VerifyEmailScreen, AVerifiedUserStopsBothTimersAndShowsContinue) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    VerifyRig rig;
    VerifyEmailScreen screen(container.get<AuthController>(), container.get<AppRouter>(),
                             std::nullopt, rig.reload(), rig.timers);
    // The first check falls at five seconds and still finds no user, so the screen keeps waiting.
    rig.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(rig.reloads, 1);
    EXPECT_FALSE(screen.view()->isVerified());

    CloudUser user;
    user.uid = "u1";
    user.email = "ann@example.com";
    user.emailVerified = true;
    // Set between two checks, so the one at ten seconds is the first to see a verified user.
    rig.reloaded = user;
    rig.clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(screen.view()->isVerified());
    // Neither the countdown nor the repeated check may stay armed once the answer is known.
    EXPECT_EQ(rig.clock.armedTimers(), 0u);
    auto *button = screen.findChild<QPushButton *>();
    ASSERT_NE(button, nullptr);
    bool found = false;
    for (auto *label : screen.findChildren<QLabel *>())
      found = found || label->text() == "Password created!";
    EXPECT_TRUE(found);
  });
}

TEST(VerifyEmailScreen, LeavingTheScreenCancelsItsTimers) {
  test::runApp([](RootWindow &window, const QString &) {
    AppContainer &container = window.container();
    VerifyRig rig;
    {
      VerifyEmailScreen screen(container.get<AuthController>(), container.get<AppRouter>(),
                               std::nullopt, rig.reload(), rig.timers);
      // The inner block ends the screen's life while the clock goes on, so the count can be read
      // before and after.
      EXPECT_EQ(rig.clock.armedTimers(), 2u);
    }
    EXPECT_EQ(rig.clock.armedTimers(), 0u);
    // Ten seconds would hold two checks of a living screen; a timer left behind would raise
    // `reloads`.
    rig.clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(rig.reloads, 0);
  });
}

// The screen counting down, offering to resend, and verified, in both themes and switched live.
TEST(VerifyEmailScreenLook, EveryStateReadsInBothThemes) {
  test::runApp([](RootWindow &root, const QString &) {
    AppContainer &container = root.container();
    VerifyRig rig;
    CloudUser verified;
    verified.uid = "u1";
    verified.email = "ann@example.com";
    verified.emailVerified = true;
    const auto state = [&](std::chrono::seconds after, std::optional<CloudUser> user) {
      // `after` and `user` are copied because they are parameters of a call that has returned by
      // the time the builder runs. The rig and container are captured by reference and outlive the
      // walks below.
      return [&, after, user](QWidget &window) {
        rig.reloaded = user;
        auto *frame = new DesktopAuthFlowShell;
        frame->setBody(new VerifyEmailScreen(container.get<AuthController>(),
                                             container.get<AppRouter>(), QString("ann@example.com"),
                                             rig.reload(), rig.timers));
        window.layout()->addWidget(frame);
        // Time moves only after the screen exists and has armed its timers; before that the step
        // would not count for it.
        rig.clock.advance(after);
      };
    };
    // One second in, the count is at 0:59; 61 seconds is past the full minute, so resend is
    // offered; five seconds is just enough for the first check to return the verified user.
    test::walkScreen("verify_email_counting_down", state(std::chrono::seconds(1), std::nullopt));
    test::walkScreen("verify_email_resend", state(std::chrono::seconds(61), std::nullopt));
    test::walkScreen("verify_email_verified", state(std::chrono::seconds(5), verified));
  });
}

} // namespace
} // namespace tavrin

/*
 * Drives modals, file dialogs, responsive layouts, snackbars and adaptive routes through real
 * widgets and synthetic mouse and key events. A modal test starts a task, finds the overlay under
 * the window, acts on it and then reads the answer from the task. Snackbar tests run on a virtual
 * clock, so durations are checked to the millisecond without waiting. Tests for phones hold a
 * MobileTarget besides using a small window.
 */
#include "../model/fake_auth.h"
#include "app/model/app_router.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/snackbar_host.h"
#include "support/virtual_time.h"
#include "test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Pictures go beside the test binary, whatever the working directory is.
QString screenshot(const char *name) { return QCoreApplication::applicationDirPath() + "/" + name; }

// The height is fixed so that a test can predict the panel's height. The box has no parent yet;
// the modal it is passed to takes it in.
QWidget *box(int height) {
  auto *child = new QLabel("Modal content");
  child->setAlignment(Qt::AlignCenter);
  child->setFixedHeight(height);
  return child;
}

// A child whose height hint the test sets, as a sheet that grows or shrinks.
class HintedBox : public QWidget {
public:
  explicit HintedBox(int height) : m_height(height) {}
  void setHintHeight(int height) {
    m_height = height;
    // Posts a layout request to the parent. Without it nothing would learn that the hint changed,
    // and the panel would keep its old height.
    updateGeometry();
  }
  QSize sizeHint() const override { return {200, m_height}; }

private:
  int m_height;
};

// Returns the first overlay at any depth below the window, or null. A closed overlay that is not
// yet deleted is still found, so a test that opens several must clear them in between.
ModalOverlay *openModal(QWidget &window) { return window.findChild<ModalOverlay *>(); }

// Gives each test its own shown window of 1280 by 820, the size behind the literal numbers in the
// expectations.
class ModalsTest : public ::testing::Test {
protected:
  ModalsTest() {
    window.resize(1280, 820);
    window.show();
  }
  QWidget window;
};

TEST_F(ModalsTest, DialogsAreCentredWithinTheirWidthAndCloseOnceWithTheirValue) {
  int dismissed = 0;
  ModalOptions options;
  options.onDismiss = [&] { ++dismissed; };
  // The task runs at once up to its first wait, so the overlay already exists when the call
  // returns.
  QCoro::Task<QVariant> task = Methods::showDialogView(&window, box(200), options);
  ModalOverlay *overlay = openModal(window);
  ASSERT_NE(overlay, nullptr);
  const DialogGeometry geometry = dialogGeometry(LayoutSpec::forScreen(window.size()));
  const QRect panel = overlay->panel()->geometry();
  EXPECT_EQ(panel.width(), int(*geometry.maxWidth));
  EXPECT_EQ(panel.left(), int((1280 - *geometry.maxWidth) / 2));
  EXPECT_EQ(panel.height(), 200);
  EXPECT_EQ(panel.center().y(), overlay->rect().center().y());
  EXPECT_TRUE(window.grab().save(screenshot("dialog_view.png")));

  window.resize(1600, 900); // follows the window
  EXPECT_EQ(overlay->panel()->geometry().width(), int(*geometry.maxWidth));
  EXPECT_EQ(overlay->geometry(), window.rect());

  QTest::mouseClick(overlay->panel(), Qt::LeftButton); // inside: stays
  EXPECT_FALSE(task.isReady());
  // Any widget inside the modal can close it: the label lies within the panel, and 42 becomes the
  // answer of the task.
  EXPECT_TRUE(ModalOverlay::pop(overlay->panel()->findChild<QLabel *>(), 42));
  ASSERT_TRUE(task.isReady());
  EXPECT_EQ(QCoro::waitFor(task), 42);
  // A second close must change nothing: the value 7 is dropped and onDismiss is not called again,
  // so the count stays at 1.
  ModalOverlay::pop(overlay->panel(), 7); // closed already
  EXPECT_EQ(dismissed, 1);
}

// Runs the four pairings of allowed or not with click or Escape. The point (5, 5) is in the
// window's corner, well away from the centred panel, so the click lands on the barrier.
TEST_F(ModalsTest, TheBarrierAndEscapeDismissOnlyWhenAllowed) {
  for (const bool dismissible : {true, false}) {
    for (const bool byEscape : {false, true}) {
      ModalOptions options;
      options.barrierDismissible = dismissible;
      QCoro::Task<QVariant> task = Methods::showDialogView(&window, box(100), options);
      ModalOverlay *overlay = openModal(window);
      if (byEscape)
        QTest::keyClick(overlay, Qt::Key_Escape);
      else
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_EQ(task.isReady(), dismissible) << dismissible << byEscape;
      // A modal that refused to close is still pending and would block the wait below for ever, so
      // it is finished by hand.
      if (!dismissible)
        overlay->finish({});
      EXPECT_FALSE(QCoro::waitFor(task).isValid());
      // Runs pending deferred deletions now; otherwise openModal could find the closed overlay in
      // the next round.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(ModalsTest, ClosingTheWindowEndsAnOpenModal) {
  auto *host = new QWidget(&window);
  QCoro::Task<QVariant> task = Methods::showDialogView(host, box(100));
  EXPECT_FALSE(task.isReady());
  // Nobody calls finish here: destroying the overlay, as a closing window does to its children,
  // must be enough to end the task.
  delete openModal(window);
  EXPECT_TRUE(task.isReady());
  delete host;
}

// A file dialog answers what it finished with, and a wait on one that goes with its window ends
// too, rejected: the export or import behind it unwinds instead of waiting for ever.
TEST_F(ModalsTest, AFileDialogsWaitEndsWhenItFinishesOrGoesWithItsWindow) {
  for (const bool accepted : {true, false}) {
    auto *dialog = new QFileDialog(&window);
    QCoro::Task<int> answer = openFileDialog(dialog);
    ASSERT_TRUE(dialog->isVisible());
    // QFileDialog makes done() protected, so the call goes through QDialog, where it is public. It
    // is virtual, so the file dialog's own version still runs.
    static_cast<QDialog *>(dialog)->done(accepted ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(test::runTask(std::move(answer)), accepted ? QDialog::Accepted : QDialog::Rejected);
    delete dialog;
  }
  auto *host = new QWidget(&window);
  QCoro::Task<int> answer = openFileDialog(new QFileDialog(host));
  // The dialog is a child of host and is destroyed with it, before anybody has collected the
  // answer.
  delete host;
  EXPECT_EQ(test::runTask(std::move(answer)), QDialog::Rejected);
}

TEST_F(ModalsTest, PhonesGetBottomSheetsThatDragDownToClose) {
  test::MobileTarget mobile;
  window.resize(402, 874);
  LayoutSpecScope scope(new QWidget);
  scope.setParent(&window);
  // The window has no layout, so the scope is sized by hand to match it.
  scope.resize(window.size());
  QCoro::Task<QVariant> task = Methods::showAdaptiveModal(&scope, box(300));
  ModalOverlay *overlay = openModal(window);
  ASSERT_NE(overlay, nullptr);
  QWidget *panel = overlay->panel();
  // The sheet spans the full width and rests on the window's foot: its top is at 874 - 300 = 574.
  EXPECT_EQ(panel->geometry(), QRect(0, 874 - 300, 402, 300));
  EXPECT_TRUE(window.grab().save(screenshot("bottom_sheet.png")));

  // A short drag springs back, a long one closes.
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(panel, QPoint(200, 80));
  // The pointer went from 20 to 80 within the panel, so the top follows by 60, from 574 to 634.
  EXPECT_EQ(panel->geometry().top(), 874 - 300 + 60);
  // Points are relative to the panel, which has already moved by 60. Its y of 20 is therefore the
  // same spot on screen as the move before it, and the drag still measures 60.
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 20));
  EXPECT_EQ(panel->geometry().top(), 874 - 300);
  EXPECT_FALSE(task.isReady());
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 20));
  // This drag goes 180 down, from 20 to 200, three times the one that sprang back.
  QTest::mouseMove(panel, QPoint(200, 200));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(200, 40));
  EXPECT_TRUE(task.isReady());
}

TEST_F(ModalsTest, DraggableDialogsMoveOnlyByTheirTopBandAndStayOnScreen) {
  QCoro::Task<QVariant> task = Methods::showDraggableDialog(&window, box(300));
  ModalOverlay *overlay = openModal(window);
  QWidget *panel = overlay->panel();
  EXPECT_EQ(panel->width(), int(ModalOverlay::kDraggableMaxWidth));
  const QRect start = panel->geometry();

  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(100, 150)); // below the band
  QTest::mouseMove(panel, QPoint(150, 170));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(150, 170));
  EXPECT_EQ(panel->geometry(), start);

  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(panel, QPoint(130, 60));
  // The release point is relative to the moved panel, so on screen it lies another (30, 40)
  // further on. The expected offset stays at (30, 40), because it comes from the move and not from
  // the release.
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(130, 60));
  EXPECT_EQ(overlay->dragOffset(), QPointF(30, 40));
  EXPECT_EQ(panel->geometry(), start.translated(30, 40));
  // Ends the task that is still waiting while its window exists.
  overlay->finish({});
}

TEST_F(ModalsTest, ThePanelFollowsItsChildsHeightWithinItsBounds) {
  using Kind = ModalOverlay::Kind;
  const LayoutSpec layout = LayoutSpec::forScreen(window.size());
  const QMarginsF dialogInset = dialogGeometry(layout).inset;
  const QMarginsF draggableInset = dialogGeometry(layout, ModalOverlay::kDraggableMaxWidth).inset;
  // A dialog's height is bounded by the window's 820 less its top and bottom insets, while a
  // bottom sheet may fill all 820.
  const struct {
    Kind kind;
    int tallest; // the panel's height for a child taller than the window
  } cases[] = {
      {Kind::dialog, int(820 - dialogInset.top() - dialogInset.bottom())},
      {Kind::draggableDialog, int(820 - draggableInset.top() - draggableInset.bottom())},
      {Kind::bottomSheet, 820},
  };
  for (const auto &[kind, tallest] : cases) {
    SCOPED_TRACE(int(kind));
    auto *child = new HintedBox(200);
    // The overlay is built directly, without a task, so the test owns it and deletes it at the end
    // of each round.
    auto *overlay = new ModalOverlay(&window, child, kind, {});
    const QRect start = overlay->panel()->geometry();
    EXPECT_EQ(start.height(), 200);
    // The heights grow, overflow and then shrink in this order, so 120 is reached from the clamped
    // height. A panel stuck at its bound would fail there.
    for (const auto &[height, expected] : {std::pair{360, 360}, {5000, tallest}, {120, 120}}) {
      child->setHintHeight(height);
      // The layout request from setHintHeight is only posted; it has to be delivered before the
      // geometry is read.
      QCoreApplication::sendPostedEvents();
      const QRect panel = overlay->panel()->geometry();
      EXPECT_EQ(panel.height(), expected) << height;
      EXPECT_EQ(child->height(), expected) << height;
      EXPECT_EQ(panel.width(), start.width());
      EXPECT_TRUE(overlay->rect().contains(panel));
    }
    // Both heights are even, so rounding does not move the centre: 200 covers rows 310 to 509 and
    // 120 covers rows 350 to 469, and both have their centre at 409.
    if (kind == Kind::dialog) // grows about its centre
      EXPECT_EQ(overlay->panel()->geometry().center().y(), start.center().y());
    delete overlay;
  }
}

// With a mobile target even 1280 by 820 picks the tablet child, not the desktop one. A width of
// 400 switches to the phone child and hides the tablet one, and 800 by 1100 switches back.
TEST(ResponsiveLayoutTest, PicksAgainWhenTheScopeChangesFormFactor) {
  test::MobileTarget mobile;
  auto *phone = new QLabel("phone"), *tablet = new QLabel("tablet"),
       *desktop = new QLabel("desktop");
  auto *responsive = new ResponsiveLayout(phone, tablet, desktop);
  LayoutSpecScope scope(responsive);
  scope.resize(1280, 820);
  scope.show();
  EXPECT_EQ(responsive->shown(), tablet);
  scope.resize(400, 800);
  EXPECT_EQ(responsive->shown(), phone);
  EXPECT_FALSE(tablet->isVisible());
  scope.resize(800, 1100);
  EXPECT_EQ(responsive->shown(), tablet);
}

class SnackbarTest : public ::testing::Test {
protected:
  SnackbarTest() {
    window.resize(1280, 820);
    window.show();
  }
  // Declaration order matters: the window is destroyed before the timers and the clock, and takes
  // the host, its child, with it. The host's timers therefore outlive it.
  VirtualClock clock;
  VirtualTimerFactory timers{clock};
  QWidget window;
  SnackbarHost *host = new SnackbarHost(&window, timers);
};

TEST_F(SnackbarTest, MessagesQueueFourSecondsEachAtTheWindowsFoot) {
  auto *button = new QPushButton("in the window", &window);
  // The message is shown by the host of the window the button is in; the button itself only serves
  // to find it.
  Methods::showSnackbar(button, "First");
  Methods::showSnackbar(button, "Second", QColor(Qt::darkRed));
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, "First");
  EXPECT_EQ(host->current()->background, QColor::fromRgba(SnackbarHost::kDefaultBackground));
  EXPECT_EQ(host->geometry().bottom(), window.rect().bottom());
  EXPECT_EQ(host->width(), window.width());
  EXPECT_TRUE(window.grab().save(screenshot("snackbar.png")));
  // The first message lasts 4000 ms: it is still there at 3999, and one more millisecond brings up
  // the second, whose own time starts then.
  clock.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(host->current()->text, "First");
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(host->current()->text, "Second");
  EXPECT_EQ(host->current()->background, QColor(Qt::darkRed));
  clock.advance(SnackbarHost::kQueuedDuration);
  EXPECT_EQ(host->current(), nullptr);
  EXPECT_FALSE(host->isVisible());
}

TEST_F(SnackbarTest, TheServiceReplacesTheMessageAndDoesNothingWithoutAWindow) {
  WindowSnackbarService service;
  service.show("Nobody sees this"); // no window yet
  EXPECT_EQ(host->current(), nullptr);

  service.setHost(host);
  Methods::showSnackbar(&window, "Queued");
  int undone = 0;
  // The service does not wait its turn: its message takes the place of "Queued" at once, and
  // floats narrower than the window.
  service.show("Saved offline", SnackbarAction{"Undo", [&] { ++undone; }});
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->current()->text, "Saved offline");
  EXPECT_TRUE(host->current()->floating);
  EXPECT_LT(host->width(), window.width());
  EXPECT_TRUE(window.grab().save(screenshot("snackbar_floating.png")));
  // The click runs the callback and also closes the message.
  QTest::mouseClick(host->actionButton(), Qt::LeftButton);
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(host->current(), nullptr); // the replaced one is gone for good

  // A duration passed in replaces the default, so 500 ms on the clock is enough to clear it.
  service.show("Short", std::nullopt, std::chrono::milliseconds(500));
  clock.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(host->current(), nullptr);
  // Deleting the host also removes it from the window's children, so the window will not delete it
  // again.
  delete host;
  service.show("After the window"); // the host is gone: nothing
}

TEST(AdaptiveRouteTest, PhonesPushTheFirstNameOthersTheSecond) {
  test::FakeAuth auth;
  auth.set(AuthenticationState::Status::authenticated, "u1");
  AppRouter router(auth);
  QWidget window;
  window.resize(1280, 820);
  // The same two names are passed both times. The desktop-sized window takes the second, a route
  // under /profile; the phone takes the first, which stands on its own.
  Methods::pushAdaptiveRoute(&window, router, "/personal_details", "personal_details_shell");
  EXPECT_EQ(router.current().location, "/profile/personal_details");
  test::MobileTarget mobile;
  window.resize(402, 874);
  Methods::pushAdaptiveRoute(&window, router, "/personal_details", "personal_details_shell");
  EXPECT_EQ(router.current().location, "/personal_details");
}

} // namespace
} // namespace tavrin

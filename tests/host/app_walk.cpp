#include "app_walk.h"

#include "accounts/model/onboarding.h"
#include "accounts/ui/auth_widgets.h"
#include "accounts/ui/login_screens.h"
#include "app/model/app_container.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/interactive_canvas.h"
#include "host/root_window.h"
#include "projects/ui/page_list_tile.h"
#include "shared/ui/onboarding_overlay.h"
#include "test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTransform>

#include <stdexcept>

namespace tavrin::test {

namespace {

// Scrolls the view holding `widget` until it shows, as a user scrolls to a field, and clicks it.
void reachAndClick(QWidget *widget) {
  for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
      scroll->ensureWidgetVisible(widget);
      break;
    }
  RealApp::settle();
  RealApp::click(widget);
}

// The tour overlay showing a step, if any.
OnboardingOverlay *shownOverlay() {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible())
      continue;
    for (auto *overlay : top->findChildren<OnboardingOverlay *>())
      if (overlay->isVisible() && overlay->isTourVisible())
        return overlay;
  }
  return nullptr;
}

// A point of `overlay` on neither the hole nor the bubble.
QPoint besideBubble(const OnboardingOverlay &overlay) {
  const QRectF hole = overlay.holeRect().adjusted(-12, -12, 12, 12);
  QRect bubble;
  if (QWidget *shown = overlay.bubble())
    bubble = QRect(shown->mapTo(&overlay, QPoint()), shown->size()).adjusted(-12, -12, 12, 12);
  const QRect area = overlay.rect().adjusted(16, 16, -16, -16);
  for (const QPoint at : {area.center(), QPoint(area.center().x(), area.top()),
                          QPoint(area.center().x(), area.bottom()), area.topLeft(),
                          area.bottomRight(), area.topRight(), area.bottomLeft()})
    if (!hole.contains(at) && !bubble.contains(at))
      return at;
  return area.topLeft();
}

} // namespace

QString signUpOnScreens(RealApp &app, const QString &name, const QString &email,
                        const QString &password) {
  // The welcome screen offers the form: "Create Account" on desktops, "Sign Up with Email" on
  // phones and tablets.
  QWidget *entry = nullptr;
  if (!RealApp::pumpUntil([&] {
        entry = app.find("emailSignUpButton");
        if (!entry)
          entry = app.find("createAccountButton");
        return entry != nullptr;
      }))
    throw std::runtime_error("The welcome screen offers no sign-up");
  RealApp::click(entry);
  SignUpScreenView *form = nullptr;
  if (!RealApp::pumpUntil([&] { return (form = app.findShown<SignUpScreenView>()) != nullptr; }))
    throw std::runtime_error("The sign-up form did not show");
  const struct {
    QLineEdit *field;
    QString text;
  } entries[] = {{form->nameField()->lineEdit(), name},
                 {form->emailField()->lineEdit(), email},
                 {form->organizationField()->lineEdit(), "Acme Estimating"},
                 {form->passwordField()->lineEdit(), password},
                 {form->confirmField()->lineEdit(), password}};
  for (const auto &entry : entries) {
    reachAndClick(entry.field);
    RealApp::type(entry.text, RealApp::Pace::normal);
  }
  reachAndClick(form->createButton());
  return app.awaitProjectsScreen();
}

bool followTour(RealApp &app) {
  auto &onboarding = app.container().userScope()->get<OnboardingController>();
  // Between screens the flow may rest inactive for a moment; it is over once completed.
  const auto over = [&] { return onboarding.state().completed; };
  // A new account's tour starts once the sample project is listed.
  if (!RealApp::pumpUntil([&] { return onboarding.state().active || shownOverlay(); }))
    return false;
  // Bounded: the tour has at most 14 steps, the phone's scale step two bubbles more.
  for (int bubbles = 0; bubbles < 24; ++bubbles) {
    QPointer<OnboardingOverlay> overlay;
    if (!RealApp::pumpUntil([&] {
          overlay = shownOverlay();
          return over() || (overlay && overlay->bubble() && overlay->revealed() == 1.0);
        }))
      return false;
    if (over())
      return true;
    const QPointer<QWidget> bubble = overlay->bubble();
    const auto movedOn = [&] {
      return over() || !overlay || !bubble || overlay->bubble() != bubble ||
             !overlay->isTourVisible();
    };
    // One tap a bubble: its Next or Done where it has one; else beside the bubble where a tap
    // there moves on, else on what it points at.
    auto *next = bubble->findChild<QPushButton *>("onboardingNext");
    const std::optional<TourTapFlags> tap = overlay->currentTap();
    if (!tap)
      return false;
    const TourTapOutcome beside = tourTapOutcome(*tap, TourTapArea::overlay);
    if (next && next->isVisible())
      RealApp::click(next);
    else if (beside.nextStep || beside.closeTour || beside.holeTap)
      RealApp::click(overlay, besideBubble(*overlay));
    else
      RealApp::click(overlay, overlay->holeRect().center().toPoint());
    if (!RealApp::pumpUntil(movedOn))
      return false;
  }
  return over();
}

CanvasTouchScreenCore *shownTouchCanvas(RealApp &app) {
  if (auto *phone = app.findShown<CanvasScreenMobile>())
    return &phone->core();
  if (auto *tablet = app.findShown<CanvasScreenTablet>())
    return &tablet->core();
  return nullptr;
}

CanvasSession &canvasSessionOf(RealApp &app) {
  return *app.container().userScope()->get<CanvasScope>().session();
}

QPoint widgetPointOf(const InteractiveCanvas &canvas, QPointF p) {
  const QPointF origin = canvas.toCanvas({0, 0});
  const QPointF x = canvas.toCanvas({1, 0}) - origin;
  const QPointF y = canvas.toCanvas({0, 1}) - origin;
  const QTransform toCanvas(x.x(), x.y(), y.x(), y.y(), origin.x(), origin.y());
  return toCanvas.inverted().map(p).toPoint();
}

bool tapPageRow(RealApp &app, const QString &pageId) {
  PageListTile *row = nullptr;
  if (!RealApp::pumpUntil([&] {
        for (PageListTile *shown : app.window().findChildren<PageListTile *>())
          if (shown->isVisible() && shown->page().uid == pageId)
            row = shown;
        return row != nullptr;
      }))
    return false;
  RealApp::tap(row);
  return true;
}

void drag(QWidget *widget, QPoint from, QPoint to) {
  QWidget *top = widget->window();
  QWindow *window = top->windowHandle();
  const QPoint start = widget->mapTo(top, from);
  const QPoint end = widget->mapTo(top, to);
  QTest::mouseMove(window, start);
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  constexpr int kSteps = 5;
  for (int step = 1; step <= kSteps; ++step)
    QTest::mouseMove(window, start + (end - start) * step / kSteps);
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
  RealApp::settle();
}

bool answerFileDialog(RealApp &app, const QString &path) {
  QFileDialog *dialog = nullptr;
  if (!RealApp::pumpUntil([&] { return (dialog = app.findShown<QFileDialog>()) != nullptr; }))
    return false;
  // Into the dialog's name field, as a user may type it; its own accept checks the path.
  if (auto *typed = dialog->findChild<QLineEdit *>("fileNameEdit"))
    typed->setText(path);
  static_cast<QDialog *>(dialog)->accept();
  return true;
}

} // namespace tavrin::test

/*
 * Lays out a desktop frame with a brand panel and the current body side by side at equal stretch,
 * and runs the change from one body to the next. The registered factory hands the frame a function
 * that reads the router's location; setBody compares it with the location of the last call to
 * choose between a plain swap and an animated one. During an animation the frame holds two bodies,
 * the current and the outgoing, and finishTransition brings them back to one. Bodies sit in the
 * content widget without a layout, so place sets their geometry by hand.
 */
#include "accounts/ui/desktop_auth_flow_shell.h"

#include "app/model/app_router.h"
#include "app/model/layout_spec.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/snackbar_host.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavrin {
namespace {

// Reuses the widget's effect when there is one, because setting a new effect on each animation
// tick would delete the old one. A null widget is ignored, which covers a body destroyed in
// mid-transition.
void setOpacity(QWidget *widget, double opacity) {
  if (!widget)
    return;
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

} // namespace

AuthSidePanel::AuthSidePanel(QWidget *parent)
    : QWidget(parent), m_background(AppIcons::resourcePath(kBackgroundPath)) {
  setObjectName("authSidePanel");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 32, 32, 32);
  auto *logo = new QLabel;
  logo->setPixmap(AppIcons::svg("assets/svgs/tavrin_logo.svg", QSize(80, 59)));
  auto *name = new QLabel("Tavrin");
  name->setFont(appFont(36, 700));
  name->setStyleSheet("color: #F9F9F9; background: transparent;");
  auto *tagline = new QLabel(kTagline);
  tagline->setFont(appFont(18, 500));
  tagline->setStyleSheet("color: white; background: transparent;");
  tagline->setAlignment(Qt::AlignCenter);
  layout->addStretch();
  layout->addWidget(logo, 0, Qt::AlignCenter);
  layout->addSpacing(16);
  layout->addWidget(name, 0, Qt::AlignCenter);
  layout->addSpacing(8);
  layout->addWidget(tagline, 0, Qt::AlignCenter);
  layout->addStretch();
}

void AuthSidePanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // If the picture did not load, the pixmap is null and the panel gets a plain blue fill.
  if (m_background.isNull()) {
    painter.fillRect(rect(), AppColors::blue(700));
    return;
  }
  AppIcons::drawCovering(painter, QRectF(rect()), m_background);
}

DesktopAuthShellScope::DesktopAuthShellScope(QWidget *parent) : QWidget(parent) {}

DesktopAuthShellScope *DesktopAuthShellScope::maybeOf(const QWidget *widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (auto *scope = qobject_cast<DesktopAuthShellScope *>(const_cast<QWidget *>(widget)))
      return scope;
  }
  return nullptr;
}

DesktopAuthFlowShell::DesktopAuthFlowShell(std::function<QString()> currentLocation,
                                           QWidget *parent)
    : ShellFrame(parent), m_currentLocation(std::move(currentLocation)),
      m_sidePanel(new AuthSidePanel), m_content(new DesktopAuthShellScope) {
  setObjectName("desktopAuthFlowShell");
  setAutoFillBackground(true);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_sidePanel, 1);
  layout->addWidget(m_content, 1);
  m_content->installEventFilter(this);
}

void DesktopAuthFlowShell::showEvent(QShowEvent *event) {
  ShellFrame::showEvent(event);
  if (SnackbarHost *snackbars = SnackbarHost::of(this))
    snackbars->setArea(m_sidePanel);
}

bool DesktopAuthFlowShell::isAnimating() const {
  // The animation is deleted some time after it stops, so a non-null pointer alone does not mean
  // it is running.
  return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void DesktopAuthFlowShell::setBody(QWidget *body) {
  const std::optional<QString> location =
      m_currentLocation ? std::optional(m_currentLocation()) : std::nullopt;
  const bool sameLocation = location && m_location && *location == *m_location;
  m_location = location;
  // Must run before m_body changes: it settles the incoming body of an interrupted transition and
  // discards that transition's outgoing one.
  finishTransition();
  QWidget *previous = m_body;
  body->setParent(m_content);
  m_body = body;
  // Swaps at once for the first body, for an unchanged location and while the frame is hidden.
  if (!previous || sameLocation || !isVisible()) {
    if (previous)
      previous->deleteLater();
    place(body, 0);
    body->show();
    return;
  }
  m_outgoing = previous;
  // With content 800 wide, the body starts 0.05 * 800 = 40 pixels to the right. Its opacity is set
  // to 0 before it is shown, so it does not flash at full strength ahead of the first tick.
  place(body, kSlideOffset);
  setOpacity(body, 0);
  body->show();
  body->raise();
  const QEasingCurve in = cubicCurve({0.215, 0.61}, {0.355, 1.0});
  const QEasingCurve out = cubicCurve({0.55, 0.055}, {0.675, 0.19});
  auto *animation = new QVariantAnimation(this);
  animation->setDuration(int(kTransition.count()));
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QVariantAnimation::valueChanged, this, [this, in, out](const QVariant &v) {
    const double progress = v.toDouble();
    const double incoming = in.valueForProgress(progress);
    // The outgoing curve is read backwards: at progress 0, out(1) = 1 keeps the old body opaque
    // and in place; at progress 1, out(0) = 0 leaves it invisible and shifted by 0.05.
    const double outgoing = out.valueForProgress(1 - progress);
    setOpacity(m_body, incoming);
    place(m_body, (1 - incoming) * kSlideOffset);
    setOpacity(m_outgoing, outgoing);
    place(m_outgoing, (1 - outgoing) * kSlideOffset);
  });
  connect(animation, &QVariantAnimation::finished, this, &DesktopAuthFlowShell::finishTransition);
  m_animation = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DesktopAuthFlowShell::finishTransition() {
  if (m_animation) {
    // Disconnected first, so that stopping the animation cannot call back into the frame.
    m_animation->disconnect(this);
    m_animation->stop();
  }
  if (m_outgoing)
    m_outgoing->deleteLater();
  m_outgoing = nullptr;
  if (m_body) {
    // Clearing the effect deletes it, and the body paints directly again; the shift goes back to 0
    // even if the animation was cut short.
    m_body->setGraphicsEffect(nullptr);
    place(m_body, 0);
  }
}

void DesktopAuthFlowShell::place(QWidget *child, double shift) {
  if (!child)
    return;
  const QRect area = m_content->rect();
  child->setGeometry(area.translated(int(shift * area.width()), 0));
}

bool DesktopAuthFlowShell::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_content && event->type() == QEvent::Resize) {
    // A resize in mid-transition puts both bodies at shift 0 until the next tick shifts them
    // again.
    place(m_body, 0);
    place(m_outgoing, 0);
  }
  return ShellFrame::eventFilter(watched, event);
}

void registerDesktopAuthFlowShell(ScreenRegistry &screens) {
  screens.addShell(RouteShell::auth, [](const RouteContext &context) -> ShellFrame * {
    if (targetPlatformOf(context.scope()) != TargetPlatform::desktop)
      return new PlainShellFrame;
    // The location function keeps this bare pointer, so the router must outlive the frame's use of
    // it. The location is read inside setBody, so the router must already be at the new place by
    // then.
    AppRouter *router = context.router;
    return new DesktopAuthFlowShell(
        [router] { return router ? router->current().location : QString(); });
  });
}

} // namespace tavrin

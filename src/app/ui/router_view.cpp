#include "app/ui/router_view.h"

#include "app/model/app_router.h"
#include "app/model/layout_spec.h"
#include "app/ui/screen_registry.h"
#include "support/log_categories.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPropertyAnimation>

namespace tavrin {

RouterView::RouterView(AppRouter &router, const ScreenRegistry &screens, AppContainer &container,
                       std::function<QWidget *(ShellFrame *)> wrapAppShell, QWidget *parent)
    : QStackedWidget(parent), m_router(router), m_screens(screens), m_container(container),
      m_wrapAppShell(std::move(wrapAppShell)) {
  connect(&m_router, &AppRouter::changed, this, [this] { showEntry(m_router.current()); });
  showEntry(m_router.current());
}

void RouterView::showEntry(const RouteEntry &entry) {
  // A change that keeps the location and passes no new object (a late redirect check, a
  // repeated go) keeps the screen and what was typed into it.
  const QString shown = entry.location + '\n' + entry.error;
  if (m_body && shown == m_shown && !entry.extra.has_value())
    return;
  m_shown = shown;
  const auto back = [router = &m_router] { router->go("/project"); };
  if (!entry.match || !entry.error.isEmpty()) {
    m_shellKind = RouteShell::none;
    qCWarning(lcApp).noquote() << "[Router] " + entry.error;
    m_body = new RouteErrorView(RouteErrorView::kFailedText, back, entry.error);
    replacePage(m_body, PageTransition::none);
    return;
  }
  const RouteRow &row = *entry.match->row;
  const RouteContext context{entry.location, entry.match->params, entry.extra, &m_container,
                             &m_router};
  QWidget *body = m_screens.build(row.screen, context, back);
  setRouteLocation(body, entry.location);
  const PageTransition transition = pageTransitionFor(entry.location, row);
  m_body = body;
  if (row.shell == RouteShell::none) {
    m_shellKind = RouteShell::none;
    replacePage(body, transition);
    return;
  }
  if (m_shell && m_shellKind == row.shell) {
    m_shell->setBody(body);
    return;
  }
  ShellFrame *shell = m_screens.buildShell(row.shell, context);
  shell->setBody(body);
  m_shell = shell;
  m_shellKind = row.shell;
  QWidget *page = shell;
  if (row.shell == RouteShell::app && m_wrapAppShell)
    page = m_wrapAppShell(shell);
  replacePage(page, transition);
}

void RouterView::replacePage(QWidget *page, PageTransition transition) {
  QWidget *previous = currentWidget();
  addWidget(page);
  setCurrentWidget(page);
  const auto dropPrevious = [this, previous = QPointer<QWidget>(previous)] {
    if (previous && previous != currentWidget()) {
      removeWidget(previous);
      previous->deleteLater();
    }
  };
  if (transition != PageTransition::slide || !isVisible() || !previous) {
    dropPrevious();
    return;
  }
  // The new page slides over the old one, which stays painted below until it ends.
  previous->show();
  page->raise();
  auto *slide = new QPropertyAnimation(page, "pos", page);
  slide->setDuration(static_cast<int>(kSlideDuration.count()));
  slide->setStartValue(QPoint(width(), 0));
  slide->setEndValue(QPoint(0, 0));
  // Ease-in-out cubic (0.42, 0, 0.58, 1).
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  slide->setEasingCurve(curve);
  m_animating = true;
  connect(slide, &QPropertyAnimation::finished, this, [this, dropPrevious] {
    m_animating = false;
    dropPrevious();
  });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void RouterView::keyPressEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Escape || isRunningOnDesktop() || !m_router.canPop())
    return QStackedWidget::keyPressEvent(event);
  m_router.pop();
}

} // namespace tavrin

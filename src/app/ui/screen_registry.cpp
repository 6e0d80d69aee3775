/*
 * Builds screens and frames from registered factories and answers with a substitute when one is
 * missing, returns null or throws a standard exception. add and addShell fill the maps that build
 * and buildShell look up, so registration has to come before the first route is shown. A failed
 * screen becomes a RouteErrorView, a failed frame a PlainShellFrame.
 */
#include "app/ui/screen_registry.h"

#include "app/model/app_container.h"
#include "app/model/app_log.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <typeinfo>

namespace tavrin {

PlainShellFrame::PlainShellFrame(QWidget *parent) : ShellFrame(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

// Takes over `body` and deletes the one before it once the event loop runs. Pass a new widget each
// time: the current one passed again would be deleted as well.
void PlainShellFrame::setBody(QWidget *body) {
  if (m_body) {
    layout()->removeWidget(m_body);
    m_body->deleteLater();
  }
  m_body = body;
  layout()->addWidget(body);
}

// Prefers the user's container and falls back to the route's own. Called inside a factory, the
// exception ends in build's error page or buildShell's plain frame.
AppContainer &RouteContext::scope() const {
  if (!container)
    throw std::logic_error("The route has no container");
  if (AppContainer *user = container->userScope())
    return *user;
  return *container;
}

// Adding a name again replaces its factory.
void ScreenRegistry::add(const QString &screen, ScreenFactory factory) {
  m_screens[screen] = std::move(factory);
}

void ScreenRegistry::addShell(RouteShell shell, ShellFactory factory) {
  m_shells[shell] = std::move(factory);
}

QWidget *ScreenRegistry::build(const QString &screen, const RouteContext &context,
                               const std::function<void()> &onBack) const {
  QString failure;
  const auto it = m_screens.find(screen);
  if (it == m_screens.end()) {
    failure = "No screen " + screen + " for " + context.location;
  } else {
    // std::bad_any_cast derives from std::exception, so its handler has to come first to give its
    // own message. A null result falls through to the failure path.
    try {
      if (QWidget *widget = it->second(context))
        return widget;
      failure = "Screen " + screen + " built nothing";
    } catch (const std::bad_any_cast &) {
      failure = "Screen " + screen + " was opened without what it shows";
    } catch (const std::exception &error) {
      failure = "Screen " + screen + " failed: " + QString::fromUtf8(error.what());
    }
  }
  qCWarning(lcApp).noquote() << "[Router] " + failure;
  return new RouteErrorView(RouteErrorView::kFailedText, onBack, failure);
}

ShellFrame *ScreenRegistry::buildShell(RouteShell shell, const RouteContext &context) const {
  if (const auto it = m_shells.find(shell); it != m_shells.end()) {
    try {
      if (ShellFrame *frame = it->second(context))
        return frame;
    } catch (const std::exception &error) {
      qCWarning(lcApp).noquote() << "[Router] frame failed: " + QString::fromUtf8(error.what());
    }
  }
  // The screen still shows, only without its decoration.
  return new PlainShellFrame;
}

RouteErrorView::RouteErrorView(const QString &message, std::function<void()> onBack, QString detail,
                               QWidget *parent)
    : QWidget(parent), m_message(message), m_detail(std::move(detail)) {
  auto *outer = new QVBoxLayout(this);
  auto *column = new QWidget;
  column->setMaximumWidth(420);
  // Between stretches, never aligned: an aligned column keeps its size hint and a wrapped
  // message loses its lines past the first.
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  // The weight of 100 against 1 and 1 gives the column nearly all of a narrow row; in a row 1000
  // wide it stops at 420 and the stretches share the rest.
  row->addWidget(column, 100);
  row->addStretch(1);
  auto *layout = new QVBoxLayout(column);
  auto *icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
  icon->setAlignment(Qt::AlignCenter);
  auto *text = new QLabel(message);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  auto *back = new QPushButton("Back to projects");
  // `onBack` may be empty; the button then does nothing.
  connect(back, &QPushButton::clicked, this, [onBack = std::move(onBack)] {
    if (onBack)
      onBack();
  });
  layout->addWidget(icon);
  layout->addSpacing(12);
  layout->addWidget(text);
  layout->addSpacing(16);
  layout->addWidget(back, 0, Qt::AlignCenter);
  outer->addStretch();
  outer->addLayout(row);
  outer->addStretch();
}

} // namespace tavrin

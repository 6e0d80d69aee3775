#include "app/ui/screen_registry.h"

#include <QDebug>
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

void PlainShellFrame::setBody(QWidget *body) {
  if (m_body) {
    layout()->removeWidget(m_body);
    m_body->deleteLater();
  }
  m_body = body;
  layout()->addWidget(body);
}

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
  qWarning().noquote() << "[Router] " + failure;
  return new RouteErrorView(failure, onBack);
}

ShellFrame *ScreenRegistry::buildShell(RouteShell shell, const RouteContext &context) const {
  if (const auto it = m_shells.find(shell); it != m_shells.end()) {
    try {
      if (ShellFrame *frame = it->second(context))
        return frame;
    } catch (const std::exception &error) {
      qWarning().noquote() << "[Router] frame failed: " + QString::fromUtf8(error.what());
    }
  }
  return new PlainShellFrame;
}

RouteErrorView::RouteErrorView(const QString &message, std::function<void()> onBack,
                               QWidget *parent)
    : QWidget(parent), m_message(message) {
  auto *outer = new QVBoxLayout(this);
  auto *column = new QWidget;
  column->setMaximumWidth(420);
  auto *layout = new QVBoxLayout(column);
  auto *icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
  icon->setAlignment(Qt::AlignCenter);
  auto *text = new QLabel(message);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  auto *back = new QPushButton("Back to projects");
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
  outer->addWidget(column, 0, Qt::AlignCenter);
  outer->addStretch();
}

} // namespace tavrin

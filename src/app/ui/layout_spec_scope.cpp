#include "app/ui/layout_spec_scope.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavrin {

LayoutSpecScope::LayoutSpecScope(QWidget *content, QWidget *parent)
    : QWidget(parent), m_spec(LayoutSpec::forScreen(size())) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

LayoutSpec LayoutSpecScope::of(const QWidget *widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (const auto *scope = qobject_cast<const LayoutSpecScope *>(widget))
      return scope->spec();
  }
  throw std::logic_error("No LayoutSpecScope above this widget");
}

void LayoutSpecScope::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const LayoutSpec next = LayoutSpec::forScreen(event->size());
  if (next == m_spec)
    return;
  m_spec = next;
  emit specChanged(m_spec);
}

ResponsiveLayout::ResponsiveLayout(QWidget *phone, QWidget *tablet, QWidget *desktop,
                                   QWidget *secondDesktop, QWidget *parent)
    : QWidget(parent), m_phone(phone), m_tablet(tablet),
      m_desktop(secondDesktop ? secondDesktop : desktop) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget *child : {phone, tablet, desktop, secondDesktop}) {
    if (child) {
      layout->addWidget(child);
      child->hide();
    }
  }
}

void ResponsiveLayout::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  choose();
}

void ResponsiveLayout::choose() {
  QWidget *wanted = m_desktop;
  try {
    switch (LayoutSpecScope::of(this).formFactor) {
    case DeviceFormFactor::phone:
      wanted = m_phone;
      break;
    case DeviceFormFactor::tablet:
      wanted = m_tablet;
      break;
    case DeviceFormFactor::desktop:
      break;
    }
  } catch (const std::logic_error &) {
    // Outside a scope: the desktop variant.
  }
  if (wanted == m_shown)
    return;
  if (m_shown)
    m_shown->hide();
  m_shown = wanted;
  if (m_shown)
    m_shown->show();
}

} // namespace tavrin

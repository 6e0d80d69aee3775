/*
 * Derives a layout from a scope's size and platform, signals when it changes and swaps screen
 * variants by it. Lookups walk up the parents, so the answer depends on where a widget sits when
 * it asks. ResponsiveLayout therefore chooses again each time it is shown, and follows the scope
 * it finds through followLayoutScope. Its choose either builds one variant on demand or shows one
 * of the children it was given.
 */
#include "app/ui/layout_spec_scope.h"

#include "app/model/app_log.h"

#include <QDebug>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace tavrin {

// screenLayout() reads m_platform, so m_platform must stay declared before m_announced.
LayoutSpecScope::LayoutSpecScope(QWidget *content, TargetPlatform platform, QWidget *parent)
    : QWidget(parent), m_platform(platform), m_announced(screenLayout()) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
}

LayoutSpecScope *LayoutSpecScope::find(const QWidget *widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (auto *scope = qobject_cast<LayoutSpecScope *>(const_cast<QWidget *>(widget)))
      return scope;
  }
  return nullptr;
}

TargetPlatform LayoutSpecScope::platformAround(const QWidget *widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (auto *scope = qobject_cast<LayoutSpecScope *>(const_cast<QWidget *>(widget)))
      return scope->m_platform;
    if (auto *held = widget->findChild<LayoutSpecScope *>({}, Qt::FindDirectChildrenOnly))
      return held->m_platform;
  }
  return currentTargetPlatform();
}

LayoutSpec LayoutSpecScope::of(const QWidget *widget) {
  if (const LayoutSpecScope *scope = find(widget))
    return scope->screenLayout();
  throw std::logic_error("No LayoutSpecScope above this widget");
}

void LayoutSpecScope::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const LayoutSpec next = LayoutSpec::forScreen(event->size(), m_platform);
  if (next == m_announced)
    return;
  // Stored before the signal, so a slot that resizes the scope again is compared with the new
  // layout.
  m_announced = next;
  emit screenLayoutChanged(m_announced);
}

ResponsiveLayout::ResponsiveLayout(QWidget *phone, QWidget *tablet, QWidget *desktop,
                                   QWidget *secondDesktop, QWidget *parent)
    : QWidget(parent), m_phone(phone), m_tablet(tablet),
      m_desktop(secondDesktop ? secondDesktop : desktop) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The plain desktop child is adopted even when a second one replaces it; it then stays hidden.
  for (QWidget *child : {phone, tablet, desktop, secondDesktop}) {
    if (child) {
      layout->addWidget(child);
      child->hide();
    }
  }
}

ResponsiveLayout::ResponsiveLayout(VariantFactory build, QWidget *parent)
    : QWidget(parent), m_build(std::move(build)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // m_built is still empty here, so a variant is built although the widget is not visible yet.
  choose();
}

void ResponsiveLayout::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  choose();
}

LayoutSpecScope *followLayoutScope(QWidget *widget, QPointer<LayoutSpecScope> &followed,
                                   const std::function<void()> &onChange) {
  LayoutSpecScope *scope = LayoutSpecScope::find(widget);
  // The same scope keeps its connection, so repeated calls do not stack up callbacks.
  if (scope != followed) {
    if (followed)
      QObject::disconnect(followed, nullptr, widget, nullptr);
    followed = scope;
    if (followed)
      QObject::connect(followed, &LayoutSpecScope::screenLayoutChanged, widget, onChange);
  }
  return scope;
}

void ResponsiveLayout::choose() {
  LayoutSpecScope *scope = followLayoutScope(this, m_scope, [this] { choose(); });
  const DeviceFormFactor formFactor =
      scope ? scope->screenLayout().formFactor
            : LayoutSpec::forScreen(size(), LayoutSpecScope::platformAround(this)).formFactor;
  if (m_build) {
    // A hidden variant waits: showing it chooses again.
    if (m_built == formFactor || (m_built && !isVisible()))
      return;
    // The previous variant goes once the event that changed the form has been handled.
    if (m_shown) {
      // Hidden at once, so the old and the new variant do not share the space until the deletion.
      m_shown->hide();
      m_shown->deleteLater();
    }
    m_shown = nullptr;
    // Recorded before the build: a factory that throws is not run again for the same form factor,
    // and nothing is shown until the form factor changes.
    m_built = formFactor;
    try {
      m_shown = m_build(formFactor);
    } catch (const std::exception &error) {
      qCWarning(lcApp).noquote() << "A screen variant could not be built: " +
                                        QString::fromUtf8(error.what());
    }
    if (m_shown)
      layout()->addWidget(m_shown);
    return;
  }
  QWidget *wanted = m_desktop; // outside a scope too
  if (scope) {
    switch (formFactor) {
    case DeviceFormFactor::phone:
      wanted = m_phone;
      break;
    case DeviceFormFactor::tablet:
      wanted = m_tablet;
      break;
    case DeviceFormFactor::desktop:
      break;
    }
  }
  // Also covers a missing variant when nothing is shown yet, as both pointers are null.
  if (wanted == m_shown)
    return;
  if (m_shown)
    m_shown->hide();
  m_shown = wanted;
  if (m_shown)
    m_shown->show();
}

} // namespace tavrin

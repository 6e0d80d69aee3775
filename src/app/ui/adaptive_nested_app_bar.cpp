/*
 * Builds a back button and a trail of breadcrumbs from the location given at construction. The
 * widgets are laid out once, in the constructor, while goBack works out the crumbs and the form
 * again at each press. setTitle rewrites whichever widget build left in m_last, and addTrailing
 * relies on the stretch that build gave the title or put after the crumbs to push new controls to
 * the far end.
 */
#include "app/ui/adaptive_nested_app_bar.h"

#include "app/model/app_router.h"
#include "app/model/breadcrumbs.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tavrin {

AdaptiveNestedAppBar::AdaptiveNestedAppBar(AppRouter &router, const QString &location,
                                           QWidget *parent)
    : QWidget(parent), m_router(router), m_location(location) {
  // m_form stays empty here, so goBack later follows the window as it is at that moment and not
  // the form built now.
  build(layoutAround(parent ? parent : this).formFactor);
}

AdaptiveNestedAppBar::AdaptiveNestedAppBar(AppRouter &router, const QString &location,
                                           DeviceFormFactor form, QWidget *parent)
    : QWidget(parent), m_router(router), m_location(location), m_form(form) {
  build(form);
}

DeviceFormFactor AdaptiveNestedAppBar::form() const {
  return m_form ? *m_form : layoutAround(this).formFactor;
}

void AdaptiveNestedAppBar::build(DeviceFormFactor form) {
  const bool phone = form == DeviceFormFactor::phone;
  const AppTheme &theme = AppTheme::current();
  const std::vector<Breadcrumb> crumbs = breadcrumbsFor(m_location);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 16, 8);
  layout->setSpacing(4);

  auto *back = new QToolButton;
  back->setObjectName("backButton");
  back->setToolTip("Back");
  back->setFixedSize(48, 48);
  back->setAutoRaise(true);
  back->setAccessibleName("Back");
  // The icon is a pixmap with its colour drawn in, which no palette or style sheet can recolour,
  // so it is drawn again at each theme change.
  followTheme(back, [back] {
    back->setIcon(AppIcons::material("arrow_back", 24, AppTheme::current().onSurface));
  });
  back->setIconSize(QSize(24, 24));
  connect(back, &QToolButton::clicked, this, &AdaptiveNestedAppBar::goBack);
  layout->addWidget(back);

  if (phone) {
    auto *title = new QLabel(crumbs.empty() ? QString() : crumbs.back().label);
    title->setObjectName("crumb");
    title->setFont(appFont(18, 700));
    layout->addWidget(title, 1);
    m_last = title;
    return;
  }
  for (size_t i = 0; i < crumbs.size(); ++i) {
    const Breadcrumb &crumb = crumbs[i];
    if (i > 0) {
      auto *chevron = new QLabel;
      chevron->setPixmap(AppIcons::material("chevron_right", 20, theme.hint));
      layout->addWidget(chevron);
    }
    auto *item = new QPushButton(crumb.label);
    item->setObjectName("crumb");
    item->setProperty("variant", "flat");
    item->setFont(appFont(16, crumb.tappable ? 500 : 700));
    item->setEnabled(crumb.tappable);
    if (crumb.tappable) {
      item->setCursor(Qt::PointingHandCursor);
      // The path is copied into the handler because the crumbs are gone once build returns.
      connect(item, &QPushButton::clicked, this, [this, path = crumb.path] { m_router.go(path); });
    }
    layout->addWidget(item);
    m_last = item;
  }
  layout->addStretch(1);
}

// Without crumbs on a wide layout m_last is null, both casts give null and the call does nothing.
void AdaptiveNestedAppBar::setTitle(const QString &title) {
  if (auto *label = qobject_cast<QLabel *>(m_last))
    label->setText(title);
  else if (auto *button = qobject_cast<QPushButton *>(m_last))
    button->setText(title);
}

void AdaptiveNestedAppBar::addTrailing(QWidget *control) { layout()->addWidget(control); }

void AdaptiveNestedAppBar::goBack() {
  const std::vector<Breadcrumb> crumbs = breadcrumbsFor(m_location);
  const bool phone = form() == DeviceFormFactor::phone;
  // Three crumbs lead to the one at index 1. The test also keeps the unsigned subtraction below
  // from wrapping; with fewer than two crumbs only a pop is left, and if the router cannot pop,
  // the press does nothing.
  const bool hasPrevious = crumbs.size() >= 2;
  if (phone && m_router.canPop())
    m_router.pop();
  else if (hasPrevious)
    m_router.go(crumbs[crumbs.size() - 2].path);
  else if (m_router.canPop())
    m_router.pop();
}

} // namespace tavrin

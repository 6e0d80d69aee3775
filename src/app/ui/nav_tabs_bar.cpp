/*
 * Paints the row of section tabs and runs a tab's callback when it is clicked. NavTabsBar builds
 * its four NavItems once and marks the one matching the section it was given. An item's selected
 * flag is set in its constructor and then only read, so showing another section takes a new bar.
 */
#include "app/ui/nav_tabs_bar.h"

#include "app/ui/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tavrin {

NavItem::NavItem(const QString &label, bool selected, std::function<void()> command, bool enabled,
                 QWidget *parent)
    : QAbstractButton(parent), m_selected(selected) {
  setText(label);
  setObjectName("navItem");
  setFont(appFont(14, 600));
  // An item without a command is disabled even when `enabled` is true; this is how an empty home,
  // page or calculator command greys its tab.
  setEnabled(enabled && command);
  if (isEnabled()) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [command] { command(); });
  }
}

// Room for the padding and a 3-pixel strip for the underline: a 40 x 17 label asks for 56 x 32.
QSize NavItem::sizeHint() const { return fontMetrics().size(0, text()) + QSize(16, 12 + 3); }

void NavItem::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const AppTheme &theme = AppTheme::current();
  QColor color = m_selected ? theme.accentText : theme.onSurface;
  if (!isEnabled())
    color = theme.disabledIcon;
  painter.setPen(color);
  painter.setFont(font());
  // The bottom inset of 9 is the padding of 6 plus the underline's 3, which keeps the text clear
  // of the line.
  painter.drawText(rect().adjusted(8, 6, -8, -9), Qt::AlignCenter, text());
  if (m_selected)
    painter.fillRect(QRect(8, height() - 3, width() - 16, 2), theme.accentText);
}

NavTabsBar::NavTabsBar(DesktopSection section, const NavTabsCommands &commands, QWidget *trailing,
                       QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 16, 6);
  row->setSpacing(18);
  row->addWidget(
      new NavItem("Project", section == DesktopSection::projects, commands.project, true));
  row->addWidget(new NavItem("Home", section == DesktopSection::home, commands.home, true));
  row->addWidget(new NavItem("Page", section == DesktopSection::page, commands.page, true));
  row->addWidget(
      new NavItem("Calculator", section == DesktopSection::calculator, commands.calculator, true));
  // Takes the spare width, so the tabs stay left and `trailing` is pushed to the right end.
  row->addStretch(1);
  if (trailing)
    row->addWidget(trailing);
}

NavItem *NavTabsBar::item(const QString &label) const {
  for (NavItem *item : findChildren<NavItem *>())
    if (item->text() == label)
      return item;
  // Null when no label matches exactly; callers have to check.
  return nullptr;
}

void NavTabsBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), AppTheme::current().surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::current().border);
}

} // namespace tavrin

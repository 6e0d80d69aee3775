// The desktop shell's section tabs: "Project", "Home", "Page", "Calculator" and a trailing area.
#pragma once

#include "app/model/desktop_section.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace tavrin {

// A tab label (weight 600) padded 8 × 6; a disabled item does not react.
class NavItem : public QAbstractButton {
  Q_OBJECT
public:
  NavItem(const QString &label, bool selected, std::function<void()> command, bool enabled,
          QWidget *parent = nullptr);
  bool isSelected() const { return m_selected; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool m_selected;
};

struct NavTabsCommands {
  std::function<void()> project;                // always given
  std::function<void()> home, page, calculator; // empty: the tab is disabled
};

class NavTabsBar : public QWidget {
  Q_OBJECT
public:
  // `trailing` (taken, may be null) sits at the right end.
  NavTabsBar(DesktopSection section, const NavTabsCommands &commands, QWidget *trailing = nullptr,
             QWidget *parent = nullptr);
  NavItem *item(const QString &label) const;

protected:
  void paintEvent(QPaintEvent *event) override;
};

} // namespace tavrin

/*
 * Clamps a popup's origin to a window, and applies this to a menu through an event filter at each
 * showing.
 */
#include "app/ui/menu_placement.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tavrin {

QPoint popupOriginWithin(QSize size, QPoint at, QRect window) {
  // right() is the last column inside, hence the + 1. In a window from 0 to 399, a menu 150 wide
  // asked for at 300 goes to 250; one 500 wide would get -100, which the outer max raises to 0.
  const int x = std::max(window.left(), std::min(at.x(), window.right() + 1 - size.width()));
  const int y = std::max(window.top(), std::min(at.y(), window.bottom() + 1 - size.height()));
  return {x, y};
}

namespace {

// Watches the menu's showing: by then it has its size and the place it was asked to open at.
class MenuWithinWindow : public QObject {
public:
  MenuWithinWindow(QMenu &menu, const QWidget &anchor) : QObject(&menu), m_anchor(&anchor) {
    menu.installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Show || !m_anchor)
      return false;
    auto *menu = static_cast<QMenu *>(watched);
    const QWidget *window = m_anchor->window();
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QPoint at = popupOriginWithin(menu->size(), menu->pos(), bounds);
    if (at != menu->pos())
      menu->move(at);
    // The menu still has to handle its own Show.
    return false;
  }

private:
  QPointer<const QWidget> m_anchor;
};

} // namespace

void keepMenuWithinWindow(QMenu &menu, const QWidget &anchor) {
  // The menu is the filter's parent and deletes it.
  new MenuWithinWindow(menu, anchor);
}

} // namespace tavrin

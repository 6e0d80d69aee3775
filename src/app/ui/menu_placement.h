// Popup menus kept inside their window: on a phone or tablet the window is the whole screen, and
// a menu reaching past it is cut off.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

namespace tavrin {

// Where a popup of `size` asked to open at `at` goes so that it lies inside `window` (all global):
// moved left and up as far as needed; a popup larger than the window starts at its top left.
QPoint popupOriginWithin(QSize size, QPoint at, QRect window);

// Moves `menu`, each time it opens (by a call or from a tool button), inside `anchor`'s window.
void keepMenuWithinWindow(QMenu &menu, const QWidget &anchor);

} // namespace tavrin

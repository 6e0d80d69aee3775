/*
 * Keeps one dotted child widget stretched over the whole area and replaces it when the theme
 * changes.
 */
#include "canvas/ui/canvas_dots.h"

#include "app/ui/app_theme.h"
#include "app/ui/sheet_decorations.h"

namespace tavrin {

CanvasDots::CanvasDots(QWidget *parent) : QWidget(parent) {
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    // The colours are constructor arguments, so new ones need a new child, which must be shown
    // explicitly once the parent is visible.
    delete m_dots;
    m_dots = new DottedBackground(theme.surface, 28, 2,
                                  theme.isDark ? QColor(0xFF2A3140) : QColor(0xFFD5DAE1), this);
    m_dots->setGeometry(rect());
    m_dots->show();
  });
}

void CanvasDots::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_dots->setGeometry(rect());
}

} // namespace tavrin

/*
 * Puts the tool buttons in one evenly spaced row and paints the shadowed card behind them. The
 * buttons, the scale icon and the handling of a selection belong to CanvasToolButtons; the calls
 * here pass straight through to it.
 */
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"

#include "app/ui/app_theme.h"
#include "canvas/ui/canvas_tool_buttons.h"
#include "shared/ui/card_shadow.h"
#include "shared/ui/toolbar_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tavrin {

namespace {

// Elevation 10: black at 10 %.
constexpr CardShadow kToolbarShadow{.radius = 20, .blur = 20, .offsetY = 4, .alpha = 26};

} // namespace

CanvasBottomToolbarDesktop::CanvasBottomToolbarDesktop(CanvasSession &session, HomeNotifier &home,
                                                       SnackbarService &snackbar, QWidget *parent)
    : QWidget(parent), m_tools(new CanvasToolButtons(session, home, snackbar, this)) {
  setObjectName("canvasBottomToolbar");
  auto *row = new QHBoxLayout(this);
  // The shadow is painted inside this widget, so its margins are added to the card's own padding
  // of 18 and 20. Without them the buttons would sit off centre on the card wherever the shadow is
  // uneven.
  row->setContentsMargins(QMargins(18, 20, 18, 20) + kToolbarShadow.margins());
  row->setSpacing(kGap);
  for (ToolbarButton *button : m_tools->buttons()) {
    button->setFixedWidth(kButtonWidth);
    row->addWidget(button);
  }
  followTheme(this, [this] { update(); });
}

ToolbarButton *CanvasBottomToolbarDesktop::button(CanvasMeasurmentType tool) const {
  return m_tools->button(tool);
}

RulerWithCheckBadge *CanvasBottomToolbarDesktop::scaleIcon() const { return m_tools->scaleIcon(); }

void CanvasBottomToolbarDesktop::handleSelect(CanvasMeasurmentType tool) {
  m_tools->handleSelect(tool);
}

void CanvasBottomToolbarDesktop::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  kToolbarShadow.paint(painter, rect());
}

} // namespace tavrin

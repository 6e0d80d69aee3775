/*
 * Lays out the buttons of a CanvasToolButtons across one row and forwards lookups and taps to that
 * object, which is a child of the row and so is destroyed with it.
 */
#include "canvas/ui/scale_toolbar_row.h"

#include "canvas/ui/canvas_tool_buttons.h"
#include "shared/ui/toolbar_button.h"

#include <QHBoxLayout>

namespace tavrin {

ScaleToolbarRow::ScaleToolbarRow(CanvasSession &session, HomeNotifier &home,
                                 SnackbarService &snackbar, QWidget *parent)
    : QWidget(parent), m_tools(new CanvasToolButtons(session, home, snackbar, this)) {
  setObjectName("scaleToolbarRow");
  setAccessibleName("Measuring tools");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(kPaddingX, 0, kPaddingX, 0);
  row->setSpacing(0);
  for (ToolbarButton *button : m_tools->buttons()) {
    // A stretch goes in front of each button but the first, so the outer buttons sit at the
    // padding and the gaps share the spare width: three buttons get two stretches.
    if (row->count() > 0)
      row->addStretch(1);
    row->addWidget(button);
  }
}

ToolbarButton *ScaleToolbarRow::button(CanvasMeasurmentType tool) const {
  return m_tools->button(tool);
}

RulerWithCheckBadge *ScaleToolbarRow::scaleIcon() const { return m_tools->scaleIcon(); }

void ScaleToolbarRow::handleSelect(CanvasMeasurmentType tool) { m_tools->handleSelect(tool); }

} // namespace tavrin

/*
 * Arranges the tool controls as a floating card and draws the card's shadow. The constructor
 * creates one MeasureToolPanelControls from the session and puts the widgets it hands out into a
 * column: title, chip and close button, then description, pad and buttons. The accessors and
 * refresh() pass straight through to that object, so the panel keeps no copy of the tool's state.
 * The margins of kPanelShadow enter the width limit and the layout, and paintEvent draws the same
 * shadow, so a change to it carries through all three.
 */
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"

#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/ui/directional_pad.h"
#include "canvas/ui/measure_tool_panel_controls.h"
#include "canvas/ui/measurement_value_chip.h"
#include "shared/ui/card_shadow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Black at 8 %, blur 18, 8 down.
constexpr CardShadow kPanelShadow{.radius = 24, .blur = 18, .offsetY = 8, .alpha = 20};

} // namespace

CanvasMeasureToolPanelDesktop::CanvasMeasureToolPanelDesktop(CanvasSession &session,
                                                             QWidget *parent)
    : QWidget(parent),
      m_controls(new MeasureToolPanelControls(
          session, {.fontSize = 13, .borderRadius = 999.0, .collapseToSecondary = true},
          new TavrinCircleIconButton("assets/svgs/shared/close.svg", {}, 32),
          DirectionalPad::kDesktopButtonSize, this)) {
  setObjectName("canvasMeasureToolPanel");
  setAccessibleName("Measure tool panel");
  // The limit is on the whole widget, shadow included, so the card itself may still reach
  // kMaxWidth. With shadow margins of 20 at each side it would be 290 + 20 + 20 = 330.
  setMaximumWidth(kMaxWidth + kPanelShadow.margins().left() + kPanelShadow.margins().right());
  MeasureToolPanelControls &controls = *m_controls;
  auto *column = new QVBoxLayout(this);
  // 16 of padding inside the card, on top of the room the shadow takes around it.
  column->setContentsMargins(QMargins(16, 16, 16, 16) + kPanelShadow.margins());
  column->setSpacing(0);
  auto *top = new QHBoxLayout;
  top->setSpacing(0);
  controls.title()->setFont(appFont(16, 600));
  top->addWidget(controls.title());
  top->addSpacing(24);
  // The stretch gives the chip the row's spare width and keeps the close button at the right edge.
  top->addWidget(controls.chip(), 1, Qt::AlignVCenter);
  top->addWidget(controls.closeButton());
  column->addLayout(top);
  column->addSpacing(8);
  controls.description()->setWordWrap(true);
  column->addWidget(controls.description());
  column->addSpacing(16);
  auto *padRow = new QHBoxLayout;
  padRow->addSpacing(8);
  padRow->addWidget(controls.pad());
  padRow->addStretch();
  column->addLayout(padRow);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(controls.primaryButton(), 1);
  buttons->addWidget(controls.doneButton());
  column->addSpacing(12);
  column->addLayout(buttons);
}

const std::optional<MeasureToolPanelState> &CanvasMeasureToolPanelDesktop::shownState() const {
  return m_controls->shownState();
}
QPushButton *CanvasMeasureToolPanelDesktop::primaryButton() const {
  return m_controls->primaryButton();
}
QPushButton *CanvasMeasureToolPanelDesktop::doneButton() const { return m_controls->doneButton(); }
QAbstractButton *CanvasMeasureToolPanelDesktop::closeButton() const {
  return m_controls->closeButton();
}
MeasurementValueChip *CanvasMeasureToolPanelDesktop::chip() const { return m_controls->chip(); }
DirectionalPad *CanvasMeasureToolPanelDesktop::pad() const { return m_controls->pad(); }
QLabel *CanvasMeasureToolPanelDesktop::description() const { return m_controls->description(); }
void CanvasMeasureToolPanelDesktop::refresh() { m_controls->refresh(); }

void CanvasMeasureToolPanelDesktop::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  kPanelShadow.paint(painter, rect());
}

} // namespace tavrin

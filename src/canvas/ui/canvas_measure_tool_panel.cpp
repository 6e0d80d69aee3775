#include "canvas/ui/canvas_measure_tool_panel.h"

#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/directional_pad.h"
#include "canvas/ui/measure_tool_panel_controls.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavrin {

namespace {

constexpr int kTouchPanelButtonGap = 8;
constexpr int kPadGap = 8;

} // namespace

CanvasMeasureToolPanel::CanvasMeasureToolPanel(CanvasSession &session,
                                               std::function<void()> afterDone, QWidget *parent)
    : QWidget(parent),
      // The back button sits on the theme's field fill, which reads in both themes.
      m_controls(new MeasureToolPanelControls(
          session, {.fontSize = 14, .borderRadius = 8.0, .collapseToSecondary = true},
          new TavrinCircleIconButton("assets/svgs/shared/chevron_left.svg", {}, 32),
          DirectionalPad::kTouchButtonSize, this)),
      m_afterDone(std::move(afterDone)), m_buttons(new QBoxLayout(QBoxLayout::LeftToRight)) {
  setObjectName("canvasMeasureToolPanelTouch");
  setAccessibleName("Measure tool panel");
  MeasureToolPanelControls &controls = *m_controls;
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto *column = new QVBoxLayout;
  column->setSpacing(0);
  auto *header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(controls.closeButton());
  controls.title()->setFont(appFont(16, 700));
  header->addWidget(controls.title());
  // The chip takes what the title leaves, collapsing to the total when short of room.
  controls.chip()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(controls.chip(), 1, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(6);
  // The description wraps rather than losing its end; the sheet holding the panel grows to it.
  controls.description()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  controls.description()->setWordWrap(true);
  column->addWidget(controls.description());
  column->addSpacing(12);
  m_buttons->setSpacing(kTouchPanelButtonGap);
  m_buttons->addWidget(controls.primaryButton());
  m_buttons->addWidget(controls.doneButton());
  m_buttons->addStretch();
  column->addLayout(m_buttons);
  row->addLayout(column, 1);
  row->addSpacing(kPadGap);
  row->addWidget(controls.pad(), 0, Qt::AlignVCenter);

  const auto runAfterDone = [this] {
    if (m_afterDone)
      m_afterDone();
  };
  connect(m_controls, &MeasureToolPanelControls::finished, this, runAfterDone);
  connect(m_controls, &MeasureToolPanelControls::left, this, runAfterDone);
  // After the controls took the new state in.
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasMeasureToolPanel::wrapButtons);
}

const std::optional<MeasureToolPanelState> &CanvasMeasureToolPanel::shownState() const {
  return m_controls->shownState();
}
QPushButton *CanvasMeasureToolPanel::primaryButton() const { return m_controls->primaryButton(); }
QPushButton *CanvasMeasureToolPanel::doneButton() const { return m_controls->doneButton(); }
QAbstractButton *CanvasMeasureToolPanel::closeButton() const { return m_controls->closeButton(); }
MeasurementValueChip *CanvasMeasureToolPanel::chip() const { return m_controls->chip(); }
DirectionalPad *CanvasMeasureToolPanel::pad() const { return m_controls->pad(); }
QLabel *CanvasMeasureToolPanel::title() const { return m_controls->title(); }
QLabel *CanvasMeasureToolPanel::description() const { return m_controls->description(); }

void CanvasMeasureToolPanel::refresh() {
  m_controls->refresh();
  wrapButtons();
}

void CanvasMeasureToolPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  wrapButtons();
}

// The two buttons share a line while both fit beside the pad, else "Done" wraps under the
// primary button.
void CanvasMeasureToolPanel::wrapButtons() {
  const int needed =
      primaryButton()->sizeHint().width() + kTouchPanelButtonGap + doneButton()->sizeHint().width();
  const int padWidth = pad()->isHidden() ? 0 : pad()->sizeHint().width() + kPadGap;
  const bool oneLine = needed <= width() - padWidth;
  const QBoxLayout::Direction direction =
      oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (m_buttons->direction() != direction)
    m_buttons->setDirection(direction);
}

} // namespace tavrin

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
constexpr int kHeaderGap = 8;
constexpr int kButtonsGap = 12;

} // namespace

CanvasMeasureToolPanel::CanvasMeasureToolPanel(CanvasSession &session,
                                               std::function<void()> afterDone, QWidget *parent)
    : QWidget(parent),
      // The back button sits on the theme's field fill, which reads in both themes.
      m_controls(new MeasureToolPanelControls(
          session, {.fontSize = 14, .borderRadius = 8.0, .collapseToSecondary = true},
          new TavrinCircleIconButton("assets/svgs/shared/chevron_left.svg", {}, 32),
          DirectionalPad::kTouchButtonSize, this)),
      m_afterDone(std::move(afterDone)), m_outer(new QVBoxLayout(this)), m_column(new QVBoxLayout),
      m_top(new QVBoxLayout), m_header(new QHBoxLayout), m_chipLine(new QHBoxLayout),
      m_bottom(new QVBoxLayout), m_buttons(new QBoxLayout(QBoxLayout::LeftToRight)) {
  setObjectName("canvasMeasureToolPanelTouch");
  setAccessibleName("Measure tool panel");
  MeasureToolPanelControls &controls = *m_controls;
  m_outer->setContentsMargins(0, 0, 0, 0);
  m_outer->setSpacing(0);
  m_column->setSpacing(0);

  // Above the description: the back button, the title and the chip, which takes what the title
  // leaves, collapsing to the total when short of room; where even that leaves its value cut, it
  // takes a line of its own under the title.
  m_top->setSpacing(0);
  m_header->setSpacing(kHeaderGap);
  m_header->addWidget(controls.closeButton());
  controls.title()->setFont(appFont(16, 700));
  m_header->addWidget(controls.title());
  controls.chip()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_header->addWidget(controls.chip(), 1, Qt::AlignVCenter);
  m_header->addStretch(); // the title stays at the back button while no chip follows it
  m_top->addLayout(m_header);
  m_top->addLayout(m_chipLine);
  m_top->addSpacing(6);
  m_column->addLayout(m_top);
  // The description wraps rather than losing its end; the sheet holding the panel grows to it.
  controls.description()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  controls.description()->setWordWrap(true);
  m_column->addWidget(controls.description());
  // Under it, the buttons.
  m_bottom->setSpacing(0);
  m_bottom->addSpacing(kButtonsGap);
  m_buttons->setSpacing(kTouchPanelButtonGap);
  m_buttons->addWidget(controls.primaryButton());
  m_buttons->addWidget(controls.doneButton());
  m_buttons->addStretch();
  m_bottom->addLayout(m_buttons);
  m_column->addLayout(m_bottom);
  auto *row = new QHBoxLayout;
  row->setSpacing(0);
  row->addLayout(m_column, 1);
  row->addSpacing(kPadGap);
  row->addWidget(controls.pad(), 0, Qt::AlignVCenter);
  m_outer->addLayout(row);

  const auto runAfterDone = [this] {
    if (m_afterDone)
      m_afterDone();
  };
  connect(m_controls, &MeasureToolPanelControls::finished, this, runAfterDone);
  connect(m_controls, &MeasureToolPanelControls::left, this, runAfterDone);
  // After the controls took the new state in.
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasMeasureToolPanel::refit);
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
  refit();
}

bool CanvasMeasureToolPanel::chipOnOwnLine() const { return m_chipLine->count() > 0; }

bool CanvasMeasureToolPanel::acrossPanel() const { return m_outer->indexOf(m_top) >= 0; }

void CanvasMeasureToolPanel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  refit();
}

// The two buttons share a line while both fit beside the pad, else "Done" wraps under the
// primary button. Where even one of them is wider than the room beside the pad, the title's line
// and the buttons leave it the description alone: they go above and under it, across the panel.
// The chip stays beside the title while its value shows whole there.
void CanvasMeasureToolPanel::refit() {
  const int padWidth = pad()->isHidden() ? 0 : pad()->sizeHint().width() + kPadGap;
  const int column = width() - padWidth;
  const int primary = primaryButton()->sizeHint().width();
  const int done = doneButton()->sizeHint().width();
  const bool across = std::max(primary, done) > column;
  bool moved = false;
  if (across != acrossPanel()) {
    moved = true;
    for (QLayout *part : {m_top, m_bottom}) {
      m_column->removeItem(part);
      m_outer->removeItem(part);
    }
    if (across) {
      m_outer->insertLayout(0, m_top);
      m_outer->addLayout(m_bottom);
    } else {
      m_column->insertLayout(0, m_top);
      m_column->addLayout(m_bottom);
    }
  }
  const int room = across ? width() : column;
  const QBoxLayout::Direction direction = primary + kTouchPanelButtonGap + done <= room
                                              ? QBoxLayout::LeftToRight
                                              : QBoxLayout::TopToBottom;
  if (m_buttons->direction() != direction) {
    moved = true;
    m_buttons->setDirection(direction);
  }

  MeasurementValueChip *valueChip = chip();
  const int besideTitle =
      room - closeButton()->sizeHint().width() - title()->sizeHint().width() - 2 * kHeaderGap;
  const bool ownLine = valueChip->wholeWidth() > besideTitle;
  if (ownLine != chipOnOwnLine()) {
    moved = true;
    (ownLine ? m_header : m_chipLine)->removeWidget(valueChip);
    if (ownLine)
      m_chipLine->addWidget(valueChip, 1);
    else
      m_header->insertWidget(2, valueChip, 1, Qt::AlignVCenter);
  }
  if (moved)
    emit rearranged();
}

} // namespace tavrin

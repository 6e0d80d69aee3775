/*
 * Stacks three faces in one widget, a button, a spinner panel and a bar panel, and shows the one
 * that fits the FileProgress passed to setState. Only setState changes the mode, which the click
 * handler and text() then read. It also fixes the widget's height, as the bar face is taller than
 * the other two.
 */
#include "projects/ui/progress_button.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// A rounded panel in the button's colour, for the two busy forms.
QWidget *busyPanel(const char *name) {
  // The name is both object name and id selector, so the background stays on the panel and does
  // not spread to the labels and bar inside it.
  auto *panel = new QWidget;
  panel->setObjectName(name);
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QString("#%1 { background: %2; border-radius: 14px; }")
                           .arg(name, AppColors::blue(600).name())); // as the primary button
  return panel;
}

QLabel *whiteLabel() {
  auto *label = new QLabel;
  label->setFont(appFont(16, 600));
  label->setStyleSheet("color: white; background: transparent;");
  label->setAlignment(Qt::AlignCenter);
  return label;
}

} // namespace

ProgressButton::ProgressButton(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(label), m_button(new PrimaryButton(label)),
      m_busy(busyPanel("progressButtonBusy")), m_busyLabel(whiteLabel()),
      m_determinate(busyPanel("progressButtonDeterminate")), m_determinateLabel(whiteLabel()),
      m_bar(new QProgressBar) {
  setObjectName("progressButton");
  auto *stack = new QStackedLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  m_button->setObjectName("progressButtonAction");
  m_button->setCursor(Qt::PointingHandCursor);
  connect(m_button, &QPushButton::clicked, this, [this] {
    if (m_mode == Mode::idle)
      emit pressed();
  });
  stack->addWidget(m_button);

  auto *busyRow = new QHBoxLayout(m_busy);
  busyRow->setSpacing(10);
  auto *spinner = new AdaptiveIndicator(20);
  spinner->setColor(Qt::white);
  busyRow->addStretch(1);
  busyRow->addWidget(spinner);
  busyRow->addWidget(m_busyLabel);
  busyRow->addStretch(1);
  stack->addWidget(m_busy);

  auto *column = new QVBoxLayout(m_determinate);
  column->setContentsMargins(16, 10, 16, 12);
  column->setSpacing(8);
  column->addWidget(m_determinateLabel);
  // QProgressBar counts in whole numbers, so a fraction from 0 to 1 is spread over 1000 steps.
  m_bar->setRange(0, 1000);
  m_bar->setTextVisible(false);
  m_bar->setFixedHeight(6);
  m_bar->setStyleSheet(QString("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                               "QProgressBar::chunk { background: white; border-radius: 3px; }")
                           .arg(QColor::fromRgba(kTrackColor).name()));
  column->addWidget(m_bar);
  stack->addWidget(m_determinate);
  // Comes last because it needs the layout and all three faces in place; it picks the first face
  // and height.
  setState({});
}

void ProgressButton::setState(const FileProgress &state) {
  auto *stack = static_cast<QStackedLayout *>(layout());
  // A negative progress means unknown: -1 shows the spinner, while 0 already shows an empty bar
  // and 1 a full one, until inProgress turns false.
  if (state.inProgress && state.progress < 0) {
    m_mode = Mode::indeterminate;
    setFixedHeight(kHeight);
    m_busyLabel->setText(state.progressLabel);
    stack->setCurrentWidget(m_busy);
  } else if (state.inProgress) {
    m_mode = Mode::determinate;
    setFixedHeight(kDeterminateHeight);
    m_determinateLabel->setText(state.progressLabel);
    // The cast cuts the rest off: 0.4567 gives 456.
    m_bar->setValue(int(state.progress * 1000));
    stack->setCurrentWidget(m_determinate);
  } else {
    m_mode = Mode::idle;
    setFixedHeight(kHeight);
    m_button->setEnabled(state.file.has_value() && !state.inProgress);
    stack->setCurrentWidget(m_button);
  }
}

QString ProgressButton::text() const {
  switch (m_mode) {
  case Mode::indeterminate:
    return m_busyLabel->text();
  case Mode::determinate:
    return m_determinateLabel->text();
  case Mode::idle:
    // Idle leaves the switch for the button's own label. With no default case, a compiler can warn
    // when a Mode is added.
    break;
  }
  return m_button->text();
}

} // namespace tavrin

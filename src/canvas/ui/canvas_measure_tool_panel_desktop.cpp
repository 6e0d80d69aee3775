#include "canvas/ui/canvas_measure_tool_panel_desktop.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/tool_actions.h"
#include "canvas/ui/card_shadow.h"
#include "canvas/ui/directional_pad.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/toolbar_button.h"
#include "support/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Black at 8 %, blur 18, 8 down.
constexpr CardShadow kPanelShadow{.radius = 24, .blur = 18, .offsetY = 8, .alpha = 20};

} // namespace

CanvasMeasureToolPanelDesktop::CanvasMeasureToolPanelDesktop(CanvasSession &session,
                                                             QWidget *parent)
    : QWidget(parent), m_session(session), m_title(new QLabel),
      m_chip(new MeasurementValueChip(
          {.fontSize = 13, .borderRadius = 999.0, .collapseToSecondary = true})),
      m_close(nullptr), m_description(new QLabel),
      m_pad(new DirectionalPad(session.canvas(), TimerFactory::system())),
      m_primary(new QPushButton), m_done(new QPushButton("Done")) {
  ensureCanvasUiAssets();
  setObjectName("canvasMeasureToolPanel");
  setAccessibleName("Measure tool panel");
  setMaximumWidth(kMaxWidth + kPanelShadow.margins().left() + kPanelShadow.margins().right());
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(QMargins(16, 16, 16, 16) + kPanelShadow.margins());
  column->setSpacing(0);
  auto *top = new QHBoxLayout;
  top->setSpacing(0);
  m_title->setObjectName("toolPanelTitle");
  m_title->setFont(appFont(16, 600));
  m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  top->addWidget(m_title);
  top->addSpacing(24);
  top->addWidget(m_chip, 1, Qt::AlignVCenter);
  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", {}, 32);
  close->setAccessibleName("Close tool");
  close->setCursor(Qt::PointingHandCursor);
  m_close = close;
  top->addWidget(close);
  column->addLayout(top);
  column->addSpacing(8);
  m_description->setObjectName("toolPanelDescription");
  m_description->setWordWrap(true);
  m_description->setFont(appFont(14, 400));
  column->addWidget(m_description);
  column->addSpacing(16);
  auto *padRow = new QHBoxLayout;
  padRow->addSpacing(8);
  padRow->addWidget(m_pad);
  padRow->addStretch();
  column->addLayout(padRow);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  m_primary->setObjectName("toolPanelPrimary");
  m_primary->setProperty("variant", "primary"); // the theme's filled action colours
  m_primary->setFixedHeight(44);
  m_primary->setIconSize({22, 22});
  m_primary->setFont(appFont(14, 600));
  m_primary->setCursor(Qt::PointingHandCursor);
  buttons->addWidget(m_primary, 1);
  m_done->setObjectName("toolPanelDone");
  m_done->setAccessibleName("Done");
  m_done->setFixedHeight(44);
  m_done->setFont(appFont(14, 600));
  m_done->setCursor(Qt::PointingHandCursor);
  buttons->addWidget(m_done);
  column->addSpacing(12);
  column->addLayout(buttons);

  connect(m_primary, &QPushButton::clicked, this, &CanvasMeasureToolPanelDesktop::pressPrimary);
  connect(m_done, &QPushButton::clicked, this, &CanvasMeasureToolPanelDesktop::finish);
  connect(close, &QAbstractButton::clicked, this, &CanvasMeasureToolPanelDesktop::leave);
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasMeasureToolPanelDesktop::refresh);
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    QColor body = theme.onSurface;
    body.setAlphaF(0.7f);
    m_title->setStyleSheet(QString("color: %1;").arg(theme.onSurface.name()));
    m_description->setStyleSheet(QString("color: %1;").arg(body.name(QColor::HexArgb)));
    m_done->setStyleSheet(QString("QPushButton { background: transparent; color: %1; "
                                  "border: 1px solid %2; border-radius: 14px; padding: 0 16px; }"
                                  "QPushButton:disabled { color: %3; }"
                                  "QPushButton:focus { border-color: %4; }")
                              .arg(theme.onSurface.name(), theme.border.name(),
                                   theme.disabledIcon.name(),
                                   QColor::fromRgba(kCanvasAccent).name()));
    m_primary->setIcon(AppIcons::svg("assets/svgs/shared/add.svg", {22, 22}, Qt::white));
    update();
  });
  refresh();
}

void CanvasMeasureToolPanelDesktop::refresh() {
  CanvasLocalNotifier &canvas = m_session.canvas();
  const CanvasState &state = canvas.state();
  auto next = MeasureToolPanelState::of(state, state.mode, canvas.canCloseArea());
  if (next == m_shown)
    return;
  const bool first = !m_shown;
  const auto before = m_shown;
  m_shown = std::move(next);
  if (!m_shown)
    return;
  const MeasureToolPanelState &panel = *m_shown;
  const auto changed = [&](auto field) { return first || (*before).*field != panel.*field; };
  if (changed(&MeasureToolPanelState::title))
    m_title->setText(panel.title);
  if (changed(&MeasureToolPanelState::description))
    m_description->setText(panel.description);
  if (changed(&MeasureToolPanelState::showsDpad))
    m_pad->setVisible(panel.showsDpad);
  if (changed(&MeasureToolPanelState::doneEnabled))
    m_done->setEnabled(panel.doneEnabled);
  if (changed(&MeasureToolPanelState::closesShape) ||
      changed(&MeasureToolPanelState::primaryLabel)) {
    m_primary->setText(panel.primaryLabel);
    m_primary->setAccessibleName(panel.primaryLabel);
    m_primary->setIconSize(panel.closesShape ? QSize(0, 0) : QSize(22, 22));
  }
  if (changed(&MeasureToolPanelState::chip)) {
    m_chip->setVisible(panel.chip.visible);
    m_chip->setTexts(panel.chip.text, panel.chip.secondaryText);
  }
}

// Adds the point or count at the crosshair, or closes the outline into the save editor.
void CanvasMeasureToolPanelDesktop::pressPrimary() {
  if (m_session.canvas().canCloseArea())
    finish();
  else
    m_session.canvas().onFabPressed();
}

void CanvasMeasureToolPanelDesktop::finish() { finishShapeIntoEditor(m_session); }

void CanvasMeasureToolPanelDesktop::leave() { leaveTool(m_session.canvas()); }

void CanvasMeasureToolPanelDesktop::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  kPanelShadow.paint(painter, rect());
}

} // namespace tavrin

/*
 * Creates the widgets of a measuring tool's panel and keeps them in step with the canvas, leaving
 * their layout to the owner. Each canvas state change runs refresh(), which derives a panel state,
 * compares it with the last one shown and touches only the widgets whose values differ. Button
 * presses go the other way, into the canvas or the tool actions, and the new state returns through
 * the same signal. The finished and left signals tell the owner that Done or the close button was
 * used.
 */
#include "canvas/ui/measure_tool_panel_controls.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/tool_actions.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "canvas/ui/directional_pad.h"
#include "shared/ui/toolbar_button.h"
#include "support/clock.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace tavrin {

namespace {

// One line cut with an ellipsis where the text does not fit; wrapped text paints as usual. The
// label keeps its whole text for assistive tools.
class OneLineLabel : public QLabel {
public:
  // An explicit minimum lets a layout make the label narrower than its text, which QLabel's own
  // size hint would prevent; only then is there something to cut.
  OneLineLabel() { setMinimumWidth(1); }

protected:
  void paintEvent(QPaintEvent *event) override {
    if (wordWrap()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    painter.drawText(box, int(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
};

} // namespace

// This object is a child of `panel` and goes with it. The close button is the caller's and is only
// set up here, while the labels and push buttons made here start without a parent.
MeasureToolPanelControls::MeasureToolPanelControls(CanvasSession &session,
                                                   MeasurementValueChip::Settings chip,
                                                   QAbstractButton *close, int padButtonSize,
                                                   QWidget *panel)
    : QObject(panel), m_session(session), m_panel(panel), m_title(new OneLineLabel),
      m_chip(new MeasurementValueChip(chip)), m_close(close), m_description(new OneLineLabel),
      m_pad(new DirectionalPad(session.canvas(), TimerFactory::system(), nullptr, padButtonSize)),
      m_primary(new QPushButton), m_done(new QPushButton("Done")) {
  ensureCanvasUiAssets();
  m_title->setObjectName("toolPanelTitle");
  m_description->setObjectName("toolPanelDescription");
  m_description->setFont(appFont(14, 400));
  close->setAccessibleName("Close tool");
  close->setCursor(Qt::PointingHandCursor);
  m_primary->setObjectName("toolPanelPrimary");
  m_primary->setProperty("variant", "primary"); // the theme's filled action colours
  m_primary->setFixedHeight(44);
  m_primary->setIconSize({22, 22});
  m_primary->setFont(appFont(14, 600));
  m_primary->setCursor(Qt::PointingHandCursor);
  m_done->setObjectName("toolPanelDone");
  m_done->setAccessibleName("Done");
  m_done->setFixedHeight(44);
  m_done->setFont(appFont(14, 600));
  m_done->setCursor(Qt::PointingHandCursor);

  connect(m_primary, &QPushButton::clicked, this, &MeasureToolPanelControls::pressPrimary);
  // The shape is finished before the signal goes out, so listeners find the canvas already
  // changed. Closing keeps the same order.
  connect(m_done, &QPushButton::clicked, this, [this] {
    finishShapeIntoEditor(m_session);
    emit finished();
  });
  connect(close, &QAbstractButton::clicked, this, [this] {
    leaveTool(m_session.canvas());
    emit left();
  });
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &MeasureToolPanelControls::refresh);
  // The style sheets and the icon hold fixed colours, so they are built again in this callback and
  // not once above.
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    QColor body = theme.onSurface;
    body.setAlphaF(0.7f);
    m_title->setStyleSheet(QString("color: %1;").arg(theme.onSurface.name()));
    // HexArgb keeps the alpha, which plain name() would drop: 0.7 becomes the leading b3.
    m_description->setStyleSheet(QString("color: %1;").arg(body.name(QColor::HexArgb)));
    m_done->setStyleSheet(QString("QPushButton { background: transparent; color: %1; "
                                  "border: 1px solid %2; border-radius: 14px; padding: 0 16px; }"
                                  "QPushButton:disabled { color: %3; }"
                                  "QPushButton:focus { border-color: %4; }")
                              .arg(theme.onSurface.name(), theme.border.name(),
                                   theme.disabledIcon.name(),
                                   QColor::fromRgba(kCanvasAccent).name()));
    m_primary->setIcon(AppIcons::svg("assets/svgs/shared/add.svg", {22, 22}, Qt::white));
    m_panel->update();
  });
  // Fills the widgets from the present state, as no signal may come until the canvas next changes.
  refresh();
}

// An empty state means there is nothing to show: it is remembered and the widgets keep their last
// values. The next filled state then counts as the first and sets them all.
void MeasureToolPanelControls::refresh() {
  CanvasLocalNotifier &canvas = m_session.canvas();
  const CanvasState &state = canvas.state();
  auto next = MeasureToolPanelState::of(state, state.mode, canvas.canCloseArea());
  if (next == m_shown)
    return;
  const bool first = !m_shown;
  // Copied before m_shown is overwritten, as the comparisons below need the old values.
  const auto before = m_shown;
  m_shown = std::move(next);
  if (!m_shown)
    return;
  const MeasureToolPanelState &panel = *m_shown;
  // On the first fill `before` is empty, so `first` has to be tested ahead of the dereference.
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
    // A zero size hides the plus icon while the button closes the shape, without replacing the
    // icon itself.
    m_primary->setIconSize(panel.closesShape ? QSize(0, 0) : QSize(22, 22));
  }
  if (changed(&MeasureToolPanelState::chip)) {
    m_chip->setVisible(panel.chip.visible);
    m_chip->setTexts(panel.chip.text, panel.chip.secondaryText);
  }
}

// Adds the point or count at the crosshair, or closes the outline into the save editor.
void MeasureToolPanelControls::pressPrimary() {
  // The same question feeds the panel state in refresh(), so the button's label and its action
  // agree. It is asked again at the press and not taken from m_shown.
  if (m_session.canvas().canCloseArea())
    finishShapeIntoEditor(m_session);
  else
    m_session.canvas().onFabPressed();
}

} // namespace tavrin

/*
 * Handles touch, pinch and key input on the plan for a canvas whose crosshair marker is painted at
 * the centre of the widget. An event filter on the inner canvas lets presses, moves and releases
 * through to the viewer while watching them for a tap, and consumes pinches to change the
 * session's view transform itself. Taps write to the session's canvas, whose state changes then
 * repaint the marker and the loupe. The canvas, loupe and marker are layers of equal size.
 */
#include "canvas/ui/canvas_widget_mobile.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_input_rules.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/crosshair_painter.h"
#include "canvas/ui/canvas_widget_parts.h"
#include "canvas/ui/interactive_canvas.h"
#include "support/clock.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>

namespace tavrin {

namespace {

// The loupe over the plan while M is held; it takes no input.
class MobileMagnifier : public QWidget {
public:
  // The layer spans the whole canvas, so it must let input through and keep its background clear,
  // or it would block and hide the plan.
  MobileMagnifier(CanvasWidgetMobile &owner, CanvasSession &session)
      : QWidget(&owner), m_owner(owner), m_session(session) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    if (!m_owner.showsMagnifier())
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The loupe is centred on the stored crosshair position and is given the current view matrix,
    // so it follows pans and zooms.
    CanvasMagnifierOverlay{m_owner.crosshairPosition(), QSizeF(size()),
                           m_session.canvas().transformationController().value(),
                           CanvasWidgetMobile::kMagnifierDiameter}
        .paint(painter, *m_owner.canvas());
  }

private:
  CanvasWidgetMobile &m_owner;
  CanvasSession &m_session;
};

} // namespace

// Two sources decide what the marker shows: the canvas state gives the mode and the prompt, the
// preferences give the look. It repaints on changes of either; without preferences only the state
// is followed.
CenterMarker::CenterMarker(CanvasSession &session, const PreferencesLocalNotifier *preferences,
                           QWidget *parent)
    : QWidget(parent), m_session(session), m_preferences(preferences) {
  setObjectName("centerMarker");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          qOverload<>(&QWidget::update));
  if (preferences)
    connect(preferences, &PreferencesLocalNotifier::stateChanged, this,
            qOverload<>(&QWidget::update));
}

void CenterMarker::paintEvent(QPaintEvent *) {
  const CanvasState &state = m_session.canvas().state();
  if (!drawsAtCrosshair(state.mode))
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The marker uses the middle of the widget, not the stored crosshair position: in a 400 by 800
  // widget it sits at (200, 400).
  const QPointF centre(width() / 2.0, height() / 2.0);
  const CrosshairLook look = CrosshairLook::of(m_preferences);
  if (look.guides)
    CrosshairPainterMobile{look.colour, kCrosshairGlyphSize}.paint(painter, QSizeF(size()));
  paintCrosshairGlyph(painter, look, centre);
  paintToolPrompt(painter, state, centre + QPointF(0, kPromptOffset), width() * 0.6);
  paintCrosshairValueChip(painter, state, centre, kChipOffset);
}

CanvasWidgetMobile::CanvasWidgetMobile(CanvasSession &session,
                                       const PreferencesLocalNotifier *preferences, QWidget *parent)
    : QWidget(parent), m_session(session),
      m_canvas(new InteractiveCanvas(session, preferences, Clock::system(), this)),
      m_magnifier(new MobileMagnifier(*this, session)),
      m_marker(new CenterMarker(session, preferences, this)) {
  setObjectName("canvasWidgetMobile");
  setAccessibleName("Canvas");
  setFocusPolicy(Qt::StrongFocus);
  // Panning stays on whatever the tool, because a drag here never draws; the desktop canvas
  // switches it by mode and held buttons instead.
  m_canvas->setPanEnabled(true);
  m_canvas->setAttribute(Qt::WA_AcceptTouchEvents);
  // Qt delivers pinch gestures only to a widget that has grabbed them, and recognising them on a
  // touch screen needs the touch events accepted above.
  m_canvas->grabGesture(Qt::PinchGesture);
  m_canvas->installEventFilter(this);
  // Focus meant for the canvas comes to this widget, whose key handlers serve the loupe and the
  // tools.
  m_canvas->setFocusProxy(this);
  m_magnifier->hide();
  // The loupe follows the plan and the crosshair while it shows.
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, m_magnifier,
          qOverload<>(&QWidget::update));
}

CanvasWidgetMobile::~CanvasWidgetMobile() = default;

// The stored position is returned as it is, without being limited to the widget; the centre stands
// in only when none is stored.
QPointF CanvasWidgetMobile::crosshairPosition() const {
  const auto &screen = m_session.canvas().state().crosshairScreenPosition;
  return screen.value_or(QPointF(width() / 2.0, height() / 2.0));
}

void CanvasWidgetMobile::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Before the layers take the size: the plan canvas records it too, and would leave nothing
  // to move.
  CanvasLocalNotifier &canvas = m_session.canvas();
  canvas.resizeViewport(QSizeF(size()));
  // The casts give the list a single element type. No layout manages these layers, so each needs
  // its geometry set on every resize.
  for (QWidget *layer :
       {static_cast<QWidget *>(m_canvas), m_magnifier, static_cast<QWidget *>(m_marker)})
    layer->setGeometry(rect());
  if (!canvas.state().crosshairScreenPosition)
    canvas.updateCrosshairPosition(); // the centre moved with the size
}

// A canvas laid out while hidden (built for a form before it shows) had no viewport to centre
// the crosshair in: it is centred once the canvas shows.
void CanvasWidgetMobile::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  CanvasLocalNotifier &canvas = m_session.canvas();
  if (!canvas.state().crosshairScreenPosition)
    canvas.updateCrosshairPosition();
}

// A standard exception from the input code is logged and ends here, since it must not pass through
// Qt's event delivery. The event that caused it is consumed.
bool CanvasWidgetMobile::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_canvas)
    return QWidget::eventFilter(watched, event);
  try {
    return filterCanvasEvent(event);
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] input failed: " + QString::fromUtf8(error.what());
    return true;
  }
}

// Presses, drags and releases go on to the viewer (pan, edit handles); a release close to its
// press is also a tap.
bool CanvasWidgetMobile::filterCanvasEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *press = static_cast<QMouseEvent *>(event);
    // Only a left press starts a possible tap; m_pressAt holds its position for as long as the tap
    // is still possible.
    if (press->button() == Qt::LeftButton)
      m_pressAt = press->position();
    return false;
  }
  case QEvent::MouseMove: {
    const QPointF at = static_cast<QMouseEvent *>(event)->position();
    // Moving past the slop ends the possible tap for good, so a finger that drags the plan and
    // returns to its start does not tap.
    if (m_pressAt && QLineF(*m_pressAt, at).length() > kTapSlop)
      m_pressAt.reset();
    return false;
  }
  case QEvent::MouseButtonRelease: {
    auto *release = static_cast<QMouseEvent *>(event);
    if (!hasFocus())
      setFocus(Qt::MouseFocusReason);
    // Taking the position out clears it before anything else runs, so no release can leave an old
    // press behind for the next one.
    const auto pressAt = std::exchange(m_pressAt, std::nullopt);
    // The distance is checked again because the release may lie far from the press without a move
    // event in between.
    if (release->button() == Qt::LeftButton && pressAt &&
        QLineF(*pressAt, release->position()).length() <= kTapSlop)
      tapped(release->position());
    return false;
  }
  case QEvent::Gesture: {
    auto *gestures = static_cast<QGestureEvent *>(event);
    auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture));
    if (!pinch)
      return false;
    m_pressAt.reset(); // two fingers: no tap
    // The pinch reports the factor since its previous event, so the steps multiply: two steps of
    // 1.1 give 1.21 in all. Its centre is in screen coordinates and must be mapped to the canvas.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
      zoomAbout(m_canvas->mapFromGlobal(pinch->centerPoint()), pinch->scaleFactor());
    gestures->accept(pinch);
    return true;
  }
  case QEvent::NativeGesture: {
    auto *gesture = static_cast<QNativeGestureEvent *>(event);
    if (gesture->gestureType() != Qt::ZoomNativeGesture)
      return false;
    // The value is a relative change, so 0.1 zooms by a factor of 1.1 and -0.1 by 0.9.
    zoomAbout(gesture->position(), 1 + gesture->value());
    return true;
  }
  default:
    return false;
  }
}

// A note in the Note tool, else the removal of the count dot under the tap. Points come from the
// host's add-point button, never from taps.
void CanvasWidgetMobile::tapped(QPointF local) {
  // Rounding can push a position on the edge outside: in a canvas 400 wide, x = 399.6 becomes 400,
  // one past the last pixel, and the tap is dropped.
  if (!m_canvas->rect().contains(local.toPoint()))
    return;
  CanvasLocalNotifier &canvas = m_session.canvas();
  const CanvasState &state = canvas.state();
  if (state.mode == CanvasMeasurmentType::note) {
    // The note is stored in the plan's coordinates, so the tap is converted from its position on
    // screen, which shifts with pan and zoom.
    canvas.createNoteDraftAt(m_canvas->toCanvas(local));
    return;
  }
  // The dot is looked up from the screen position and the view matrix together. A tap that finds
  // no removable dot changes nothing.
  if (const auto dot = removableDotAt(state, m_session.providers().editingMeasurement.value(),
                                      canvas.transformationController().value(), local))
    canvas.removeDotFromInProgressCounter(*dot);
}

// Both kinds of pinch end here. When no matrix comes back for the factor, the view keeps its
// present one.
void CanvasWidgetMobile::zoomAbout(QPointF local, double factor) {
  auto &view = m_session.canvas().transformationController();
  if (const auto zoomed = zoomedViewMatrixAbout(view.value(), local, factor))
    view.setValue(*zoomed);
}

// Showing a loupe that is already visible repaints nothing, so the update asks for it explicitly.
void CanvasWidgetMobile::showMagnifierAsAsked() {
  m_magnifier->setVisible(m_showMagnifier);
  m_magnifier->update();
}

// The loupe's flag may have changed with the key, so its visibility is brought in line after each
// handled one. Unhandled keys go to QWidget, which leaves them to the parent.
void CanvasWidgetMobile::keyPressEvent(QKeyEvent *event) {
  if (!handleCanvasKey(m_session.canvas(), *event, true, m_showMagnifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  showMagnifierAsAsked();
  event->accept();
}

// The same path with false for the key state; without it the loupe would stay up after its key is
// let go.
void CanvasWidgetMobile::keyReleaseEvent(QKeyEvent *event) {
  if (!handleCanvasKey(m_session.canvas(), *event, false, m_showMagnifier)) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  showMagnifierAsAsked();
  event->accept();
}

} // namespace tavrin

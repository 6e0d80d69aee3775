/*
 * Turns mouse, wheel, trackpad and key input over the plan into edits of the session's canvas, and
 * paints the crosshair layer above it. An event filter on the inner InteractiveCanvas sees its
 * events first and decides whether to consume them or let the viewer have them. The results come
 * back through stateChanged, which closes a menu that no longer applies, recomputes the pan flag
 * and repaints the overlay. Held buttons and the open menu are kept in m_hold, so code that
 * changes it must call updatePanFlag afterwards.
 */
#include "canvas/ui/canvas_widget_desktop.h"

#include "app/model/desktop_section.h"
#include "app/ui/app_theme.h"
#include "app/ui/desktop_shell.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/crosshair_painter.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/tool_actions.h"
#include "canvas/ui/canvas_widget_parts.h"
#include "canvas/ui/interactive_canvas.h"
#include "support/clock.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tavrin {

namespace {

// Distance in widget pixels from the crosshair down to the point given to the tool prompt: a
// crosshair at (300, 200) puts it at (300, 242). The value chip is given the same distance.
constexpr double kPromptOffset = 42;
constexpr double kMagnifierDiameter = 180;

} // namespace

// What sits over the plan and takes no input: guides, glyph, prompt and the magnifier.
class CanvasOverlay : public QWidget {
public:
  CanvasOverlay(CanvasWidgetDesktop &owner, CanvasSession &session,
                const PreferencesLocalNotifier *preferences)
      : QWidget(&owner), m_owner(owner), m_session(session), m_preferences(preferences) {
    // The overlay covers the whole canvas, so without this it would take the presses and moves
    // that the event filter on the canvas waits for.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const CanvasState &state = m_session.canvas().state();
    // The magnifier also works in modes that draw nothing at the crosshair, so painting is skipped
    // only when neither is wanted.
    if (!drawsAtCrosshair(state.mode) && !m_owner.showsMagnifier())
      return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF at = m_owner.crosshairPosition();
    // Painted first, so that the guides, glyph and prompt land on top of the magnified plan.
    if (m_owner.showsMagnifier())
      CanvasMagnifierOverlay{at, QSizeF(size()),
                             m_session.canvas().transformationController().value(),
                             kMagnifierDiameter}
          .paint(painter, *m_owner.canvas());
    if (!drawsAtCrosshair(state.mode))
      return;
    const CrosshairLook look = CrosshairLook::of(m_preferences);
    if (look.guides)
      CrosshairPainterDesktop{look.colour, kCrosshairGlyphSize, at}.paint(painter, QSizeF(size()));
    paintCrosshairGlyph(painter, look, at);
    paintToolPrompt(painter, state, at + QPointF(0, kPromptOffset), width() * 0.6);
    paintCrosshairValueChip(painter, state, at, kPromptOffset, coveringRects());
  }

private:
  // Where the screen's floating widgets (the tool panel, the tool bar, the pages chip) cover the
  // plan: the siblings stacked above the canvas.
  std::vector<QRectF> coveringRects() const {
    std::vector<QRectF> rects;
    const QWidget *area = m_owner.parentWidget();
    if (!area)
      return rects;
    // Qt keeps child widgets in stacking order, with the topmost last, so the siblings listed
    // after the canvas are the ones that can cover it. Hidden ones are left out.
    bool above = false;
    for (const QObject *child : area->children()) {
      above = above || child == &m_owner;
      const auto *widget = qobject_cast<const QWidget *>(child);
      if (!above || child == &m_owner || !widget || !widget->isVisible())
        continue;
      const QRect box = widget->geometry();
      // Sibling geometry is in the area's coordinates, while painting uses the overlay's. With the
      // canvas at (0, 40) in the area, a panel at (10, 50) is reported at (10, 10).
      rects.emplace_back(QRectF(mapFrom(area, box.topLeft()), QSizeF(box.size())));
    }
    return rects;
  }

  CanvasWidgetDesktop &m_owner;
  CanvasSession &m_session;
  const PreferencesLocalNotifier *m_preferences;
};

// The overlay is created after the canvas and so stacks above it. The menu is created before its
// Done button, which needs it as parent.
CanvasWidgetDesktop::CanvasWidgetDesktop(CanvasSession &session,
                                         const PreferencesLocalNotifier *preferences,
                                         QWidget *parent)
    : QWidget(parent), m_session(session), m_preferences(preferences),
      m_canvas(new InteractiveCanvas(session, preferences, Clock::system(), this)),
      m_overlay(new CanvasOverlay(*this, session, preferences)),
      m_menu(new QFrame(parent ? parent : this)), m_done(new QPushButton("Done", m_menu)) {
  setObjectName("canvasWidgetDesktop");
  setAccessibleName("Canvas");
  setFocusPolicy(Qt::StrongFocus);
  // The canvas would otherwise handle its own input. The filter gives this widget the first say,
  // and the focus proxy sends the keys here as well, where keyPressEvent handles them.
  m_canvas->installEventFilter(this);
  m_canvas->setFocusProxy(this);

  m_menu->setObjectName("canvasDoneMenu");
  m_menu->setAccessibleName("Finish shape");
  m_menu->setFixedSize(kDoneMenuSize.toSize());
  // The colours are read inside the callback, so each run builds the style from the theme that is
  // current at that moment.
  followTheme(m_menu, [menu = m_menu] {
    const AppTheme &theme = AppTheme::current();
    menu->setStyleSheet(
        QString("#canvasDoneMenu { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(theme.surface.name(), theme.border.name()));
  });
  auto *shadow = new QGraphicsDropShadowEffect(m_menu);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 10);
  shadow->setColor(QColor(0, 0, 0, 41));
  m_menu->setGraphicsEffect(shadow);
  auto *column = new QVBoxLayout(m_menu);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  auto *close = new QPushButton("Close", m_menu);
  for (QPushButton *button : {m_done, close}) {
    button->setFixedHeight(36);
    button->setAccessibleName(button->text());
    column->addWidget(button);
  }
  m_done->setObjectName("canvasDoneButton");
  close->setObjectName("canvasCloseButton");
  // The brand blue's deeper shade, on which white reads.
  m_done->setStyleSheet(QString("QPushButton { background: %1; color: white; font-weight: 600; "
                                "border-radius: 8px; } QPushButton:disabled { background: %2; }")
                            .arg(AppColors::blue(600).name(), AppColors::blue(200).name()));
  close->setProperty("variant", "flat");
  connect(m_done, &QPushButton::clicked, this, &CanvasWidgetDesktop::finishShape);
  connect(close, &QPushButton::clicked, this, &CanvasWidgetDesktop::closeShape);
  m_menu->hide();

  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasWidgetDesktop::stateChanged);
  // No state change has arrived yet, so the first pan setting is made by hand.
  updatePanFlag();
}

// A menu placed under the widget's parent is not deleted by Qt along with this widget, so it is
// deleted here. If the parent has already destroyed it, the QPointer is null and nothing is
// deleted twice. A menu that is this widget's own child is left to the QWidget destructor.
CanvasWidgetDesktop::~CanvasWidgetDesktop() {
  if (m_menu && m_menu->parent() != this)
    delete m_menu;
}

// In an 800 by 600 widget, a stored position of (820, 300) gives (800, 300), and no stored
// position gives (400, 300).
QPointF CanvasWidgetDesktop::crosshairPosition() const {
  const auto &screen = m_session.canvas().state().crosshairScreenPosition;
  const QPointF at = screen.value_or(QPointF(width() / 2.0, height() / 2.0));
  return {std::clamp(at.x(), 0.0, double(width())), std::clamp(at.y(), 0.0, double(height()))};
}

// No layout manages the two layers, so both are sized by hand, and the session is told the size of
// the visible area.
void CanvasWidgetDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  m_canvas->setGeometry(rect());
  m_overlay->setGeometry(rect());
  m_session.canvas().recordViewportSize(QSizeF(size()));
}

void CanvasWidgetDesktop::stateChanged() {
  // A state change can take away what Done would finish while the menu is open; the menu is then
  // closed instead of being left with a dead button.
  if (m_menuAnchor && !canShowDone(m_session.canvas().state()))
    closeMenu();
  m_done->setEnabled(canShowDone(m_session.canvas().state()));
  updatePanFlag();
  m_overlay->update();
}

// The flag is worked out afresh from the mode and the holds, not switched on and off, so
// overlapping buttons cannot leave it in an outdated setting.
void CanvasWidgetDesktop::updatePanFlag() {
  m_canvas->setPanEnabled(canvasPanEnabled(m_session.canvas().state().mode, m_hold));
}

// Returning true stops the event before the canvas sees it; returning false lets the viewer handle
// it too. Standard exceptions are logged here and the event is consumed, because they must not
// travel through Qt's event delivery.
bool CanvasWidgetDesktop::eventFilter(QObject *watched, QEvent *event) {
  if (watched != m_canvas)
    return QWidget::eventFilter(watched, event);
  try {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      return pointerPressed(static_cast<QMouseEvent *>(event));
    case QEvent::MouseMove:
      pointerMoved(static_cast<QMouseEvent *>(event));
      return false;
    case QEvent::MouseButtonRelease:
      pointerReleased(static_cast<QMouseEvent *>(event));
      return false;
    case QEvent::Wheel:
      return wheelTurned(static_cast<QWheelEvent *>(event));
    case QEvent::NativeGesture: {
      auto *gesture = static_cast<QNativeGestureEvent *>(event);
      if (gesture->gestureType() != Qt::ZoomNativeGesture)
        return false;
      auto &view = m_session.canvas().transformationController();
      // The gesture value is a change relative to the present scale: 0.05 asks for a factor of
      // 1.05, and -0.05 for 0.95. Without a resulting matrix the view stays as it is, yet the
      // gesture still counts as handled.
      if (const auto zoomed =
              zoomedViewMatrixAbout(view.value(), gesture->position(), 1 + gesture->value()))
        view.setValue(*zoomed);
      return true;
    }
    default:
      return false;
    }
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Canvas] input failed: " + QString::fromUtf8(error.what());
    return true;
  }
}

bool CanvasWidgetDesktop::pointerPressed(QMouseEvent *event) {
  const QPointF local = event->position();
  if (!m_canvas->rect().contains(local.toPoint()))
    return true;
  CanvasLocalNotifier &canvas = m_session.canvas();
  // The crosshair moves to the press before anything else, so a point lands where the button went
  // down even if no move came first. An empty result means there is no place for a point.
  const auto point = canvas.updateCrosshairPositionFromLocal(local);
  // A right press may become a drag or a click. Only the release decides, from m_secondaryMoved,
  // so the flag and the start position are set anew here.
  if (event->button() == Qt::RightButton) {
    m_hold.secondaryDown = true;
    m_secondaryMoved = false;
    m_secondaryDownAt = event->globalPosition();
    updatePanFlag();
    return false;
  }
  if (event->button() == Qt::MiddleButton) {
    m_hold.middleDown = true;
    updatePanFlag();
    return false;
  }
  if (event->button() != Qt::LeftButton)
    return true;
  // The press that dismisses the menu is not used up by it: it carries on below and can place a
  // point in a drawing mode.
  if (m_menuAnchor)
    closeMenu();
  setFocus(Qt::MouseFocusReason);
  const CanvasState &state = canvas.state();
  updatePanFlag();
  if (!point || m_hold.secondaryDown || m_hold.middleDown ||
      m_session.providers().draggableSheetMode.value() == MeasurementSheetMode::editing ||
      !drawsAtCrosshair(state.mode))
    return false; // the viewer pans or dispatches the press
  // In the count tool a press on a removable dot takes that dot away; elsewhere it falls through
  // and adds a new one.
  if (state.mode == CanvasMeasurmentType::countMarker) {
    if (const auto dot = removableDotAt(state, m_session.providers().editingMeasurement.value(),
                                        canvas.transformationController().value(), local)) {
      canvas.removeDotFromInProgressCounter(*dot);
      return true;
    }
  }
  if (state.mode == CanvasMeasurmentType::note)
    canvas.createNoteDraftAt(*point);
  else
    canvas.addPointAt(*point);
  // Consumed, so that the viewer does not also treat the drawing press as its own.
  return true;
}

void CanvasWidgetDesktop::pointerMoved(QMouseEvent *event) {
  // A hovered canvas takes the keys, but never from a text field being typed in.
  if (!hasFocus() && !isEditableFocusActive())
    setFocus(Qt::OtherFocusReason);
  // While the menu is open the crosshair stays put, so it does not wander off as the mouse travels
  // to a button.
  if (m_menuAnchor)
    return;
  if (m_hold.secondaryDown) {
    // Once the straight-line distance from the press exceeds the slop, the flag stays set until
    // the release, so dragging back to the start does not turn the drag into a click.
    if (m_secondaryDownAt &&
        QLineF(event->globalPosition(), *m_secondaryDownAt).length() > kSecondaryDragSlop)
      m_secondaryMoved = true;
    return;
  }
  if (m_hold.middleDown)
    return;
  if (m_canvas->rect().contains(event->position().toPoint()))
    m_session.canvas().updateCrosshairPositionFromLocal(event->position());
}

void CanvasWidgetDesktop::pointerReleased(QMouseEvent *event) {
  if (event->button() == Qt::MiddleButton)
    m_hold.middleDown = false;
  // A right release whose press was not recorded here is ignored. The menu opens only after a
  // click without a drag, inside the canvas, and with something that can be finished.
  if (event->button() == Qt::RightButton && m_hold.secondaryDown) {
    m_hold.secondaryDown = false;
    const QPointF local = event->position();
    if (!m_secondaryMoved && m_secondaryDownAt && m_canvas->rect().contains(local.toPoint()) &&
        canShowDone(m_session.canvas().state()))
      openMenu(local);
    m_secondaryDownAt.reset();
    m_secondaryMoved = false;
  }
  updatePanFlag();
}

bool CanvasWidgetDesktop::wheelTurned(QWheelEvent *event) {
  // A touchpad's two-finger scroll carries pixel deltas: it pans, by the fingers' travel on
  // screen. A mouse wheel (angle only) zooms in the viewer.
  if (event->pixelDelta().isNull())
    return false;
  // With the menu open the scroll is swallowed without panning, since the plan would slide away
  // from under the menu's anchor.
  if (!m_menuAnchor)
    panBy(QPointF(event->pixelDelta()));
  return true;
}

// The translation is multiplied on the right, so it applies after the view's scale and the delta
// stays in screen pixels. At scale 2 a delta of 10 moves the plan by 10 pixels; the reverse order
// would move it by 20.
void CanvasWidgetDesktop::panBy(QPointF screenDelta) {
  auto &view = m_session.canvas().transformationController();
  view.setValue(view.value() * QTransform::fromTranslate(screenDelta.x(), screenDelta.y()));
}

void CanvasWidgetDesktop::openMenu(QPointF anchor) {
  m_menuAnchor = anchor;
  m_hold.menuOpen = true;
  const QRect placed = doneMenuRect(anchor, QSizeF(size())).toRect();
  // The placement is computed in this widget's coordinates, but the menu may belong to its parent.
  // With the widget at (200, 0) there, (50, 60) becomes (250, 60).
  m_menu->setGeometry(QRect(mapTo(m_menu->parentWidget(), placed.topLeft()), placed.size()));
  m_done->setEnabled(canShowDone(m_session.canvas().state()));
  m_menu->show();
  m_menu->raise();
  updatePanFlag();
}

// The anchor doubles as the open flag, so it is cleared together with the hold. Calling this on a
// closed menu changes nothing.
void CanvasWidgetDesktop::closeMenu() {
  m_menuAnchor.reset();
  m_hold.menuOpen = false;
  m_menu->hide();
  updatePanFlag();
}

// If finishing the shape changes the state, stateChanged may already have closed the menu; the
// second close is harmless.
void CanvasWidgetDesktop::finishShape() {
  finishShapeIntoEditor(m_session);
  closeMenu();
}

// The Close button does more than hide the menu: it leaves the tool first.
void CanvasWidgetDesktop::closeShape() {
  leaveTool(m_session.canvas());
  closeMenu();
}

// Keys the canvas does not use go to QWidget, which passes them on to the parent. The overlay is
// repainted here because the magnifier depends on m_showMagnifier, which lies outside the canvas
// state.
void CanvasWidgetDesktop::keyPressEvent(QKeyEvent *event) {
  if (!handleCanvasKey(m_session.canvas(), *event, true, m_showMagnifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  m_overlay->update();
  event->accept();
}

// Releases must be handled as well as presses, since the magnifier lasts only as long as its key
// is held.
void CanvasWidgetDesktop::keyReleaseEvent(QKeyEvent *event) {
  if (!handleCanvasKey(m_session.canvas(), *event, false, m_showMagnifier)) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  m_overlay->update();
  event->accept();
}

} // namespace tavrin

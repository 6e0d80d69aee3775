// The desktop canvas: the interactive view with the pointer, trackpad and key input of the
// drawing tools over it, the crosshair, guides and prompts that follow the mouse, the
// "Done"/"Close" menu of a right click and the magnifier held by M.
#pragma once

#include "canvas/model/canvas_input_rules.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QFrame;
class QPushButton;

namespace tavrin {

class CanvasOverlay;
class CanvasSession;
class InteractiveCanvas;
class PreferencesLocalNotifier;

class CanvasWidgetDesktop : public QWidget {
  Q_OBJECT
public:
  CanvasWidgetDesktop(CanvasSession &session, const PreferencesLocalNotifier *preferences,
                      QWidget *parent = nullptr);
  ~CanvasWidgetDesktop() override;

  InteractiveCanvas *canvas() const { return m_canvas; }
  bool isDoneMenuOpen() const { return m_menuAnchor.has_value(); }
  // A child of the widget's parent (the canvas area), where it can stack above the panels and
  // the tool bar over the canvas; it goes with this widget.
  QFrame *doneMenu() const { return m_menu; }
  bool showsMagnifier() const { return m_showMagnifier; }
  // Where the crosshair is drawn: the state's screen position, else the centre, kept inside.
  QPointF crosshairPosition() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  bool pointerPressed(QMouseEvent *event);
  void pointerMoved(QMouseEvent *event);
  void pointerReleased(QMouseEvent *event);
  bool wheelTurned(QWheelEvent *event);
  void panBy(QPointF screenDelta);
  void updatePanFlag();
  void openMenu(QPointF anchor);
  void closeMenu();
  void finishShape();
  void closeShape();
  void stateChanged();

  CanvasSession &m_session;
  const PreferencesLocalNotifier *m_preferences;
  InteractiveCanvas *m_canvas;
  CanvasOverlay *m_overlay;
  QPointer<QFrame> m_menu;
  QPushButton *m_done;
  PointerHold m_hold;
  std::optional<QPointF> m_secondaryDownAt; // global position
  bool m_secondaryMoved = false;
  std::optional<QPointF> m_menuAnchor;
  bool m_showMagnifier = false;
};

} // namespace tavrin

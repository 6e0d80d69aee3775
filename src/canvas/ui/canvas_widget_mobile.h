// The tablet and phone canvas: the interactive view, always free to pan and pinch, under a fixed
// centre crosshair (`CenterMarker`). Points come from the host's add-point button; a tap places
// a note in the Note tool and otherwise removes the count dot under it. The keys A, Escape and M
// work as on the desktop; M shows the magnifier at the crosshair.
#pragma once

#include <QWidget>

#include <optional>

namespace tavrin {

class CanvasSession;
class InteractiveCanvas;
class PreferencesLocalNotifier;

// The crosshair glyph at the centre of its box, with the guides when the user wants them, the
// tool's prompt 40 px and the live value chip 42 px below it. Shown while a drawing tool is on;
// it takes no input.
class CenterMarker : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPromptOffset = 40;
  static constexpr double kChipOffset = 42;

  // `preferences` may be null (the defaults hold). Both outlive the widget.
  CenterMarker(CanvasSession &session, const PreferencesLocalNotifier *preferences,
               QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CanvasSession &m_session;
  const PreferencesLocalNotifier *m_preferences;
};

class CanvasWidgetMobile : public QWidget {
  Q_OBJECT
public:
  static constexpr double kMagnifierDiameter = 150;

  // `preferences` may be null (the defaults hold). Both outlive the widget.
  CanvasWidgetMobile(CanvasSession &session, const PreferencesLocalNotifier *preferences,
                     QWidget *parent = nullptr);
  ~CanvasWidgetMobile() override;

  // The viewport: what the share sheet captures.
  InteractiveCanvas *canvas() const { return m_canvas; }
  CenterMarker *centerMarker() const { return m_marker; }
  bool showsMagnifier() const { return m_showMagnifier; }
  // Where the magnifier looks: the crosshair's screen position, else the centre.
  QPointF crosshairPosition() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  bool filterCanvasEvent(QEvent *event);
  void tapped(QPointF local);
  void zoomAbout(QPointF local, double factor);
  void showMagnifierAsAsked();

  CanvasSession &m_session;
  InteractiveCanvas *m_canvas;
  QWidget *m_magnifier;
  CenterMarker *m_marker;
  std::optional<QPointF> m_pressAt; // a touch that may still end as a tap
  bool m_showMagnifier = false;
};

} // namespace tavrin

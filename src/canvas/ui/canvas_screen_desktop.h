// The desktop canvas screen of one page: the canvas with the tool row floating at its bottom
// and the tool panel floating at its right. Opening it opens the page
// on the canvas (measurements, picture, repairs, page index); closing it clears the canvas.
#pragma once

#include "canvas/model/home_notifier.h"
#include "domain/project.h"
#include "domain/project_page.h"

#include <QWidget>

#include <functional>

namespace tavrin {

class CanvasBottomToolbarDesktop;
class CanvasMeasureToolPanelDesktop;
class CanvasScope;
class CanvasSession;
class CanvasWidgetDesktop;
class PreferencesLocalNotifier;
class ProjectsSession;
class SnackbarService;

class CanvasScreenDesktop : public QWidget {
  Q_OBJECT
public:
  // `canvas` must be started. `projects` may be null (no repairs, no page index); `preferences`
  // may be null. When the canvas closes first (the user signs out) the screen goes blank.
  CanvasScreenDesktop(CanvasScope &canvas, ProjectsSession *projects,
                      const PreferencesLocalNotifier *preferences, SnackbarService &snackbar,
                      Project project, ProjectPage page, QWidget *parent = nullptr);
  ~CanvasScreenDesktop() override;

  CanvasWidgetDesktop *canvasWidget() const { return m_canvas; }
  HomeNotifier &home() { return m_home; }
  CanvasBottomToolbarDesktop *toolbar() const { return m_toolbar; }
  CanvasMeasureToolPanelDesktop *toolPanel() const { return m_panel; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void showToolPanel();
  void placeFloating();

  CanvasSession &m_session;
  bool m_closed = false; // the session went before the screen
  int m_opening = 0;      // the session's openings once this screen opened its page
  SnackbarService &m_snackbar;
  HomeNotifier m_home;
  CanvasWidgetDesktop *m_canvas;
  CanvasBottomToolbarDesktop *m_toolbar;
  CanvasMeasureToolPanelDesktop *m_panel;
};

} // namespace tavrin

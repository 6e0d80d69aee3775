// The root window (BootstrapApp): sizes and centres itself on desktops, starts local data and sync
// once, tells sync of every return to the foreground, turns a pending notification route into a
// navigation, applies the theme of the theme mode, and shows the routed application inside the
// layout's scope; while the local data cannot be used, says why instead. A close asks first when a
// measurement is being drawn.
#pragma once

#include "app/ui/confirmation_dialog.h"

#include <QWidget>

#include "support/coro.h"

namespace tavrin {

class AppContainer;
class CanvasSession;
class LocalDataProblemView;
class AppRouter;
class RouterView;
class ScreenRegistry;
class ShellFrame;

// The system's text scale, limited to 1.3 (no lower limit).
double clampedTextScale(double systemScale);

class RootWindow : public QWidget {
  Q_OBJECT
public:
  static constexpr QSize kMinimumSize{834, 720};
  static constexpr QSize kInitialSize{1280, 820};
  // Asked when the window is closed while a shape is drawn or a measurement, label or note editor
  // is open.
  inline static const ConfirmationDialog::Content kDiscardOnCloseQuestion{
      "assets/svgs/delete_fill.svg", "Discard Measurement",
      "The measurement you are drawing is not saved. Close Tavrin and discard it?", "Yes, Discard",
      "No, Go back"};

  // The container holds the router, the screens, the sync start-up and the pending route.
  explicit RootWindow(AppContainer &container, QWidget *parent = nullptr);

  RouterView &routerView() { return *m_view; }
  AppContainer &container() { return m_container; }

  // Null while the local data can be used.
  LocalDataProblemView *localDataProblemView() const { return m_problemView; }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // The signed-in user's canvas; null while nobody is signed in.
  CanvasSession *canvasSession() const;
  // A shape is being drawn, or an editor is open with a save not started.
  bool closeWouldDropDrawing() const;
  void consumePendingRoute(const std::optional<QString> &route);
  void followLocalDataProblem();
  QCoro::Task<void> repairLocalData();
  QWidget *guardAppShell(ShellFrame *shell);

  AppContainer &m_container;
  RouterView *m_view;
  QWidget *m_content;
  LocalDataProblemView *m_problemView = nullptr;
  bool m_discardConfirmed = false;
};

} // namespace tavrin

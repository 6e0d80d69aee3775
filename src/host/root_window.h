// The root window (BootstrapApp): sizes and centres itself on desktops, starts local data and
// sync once, tells sync whether the window is on screen (hidden, minimised, restored), turns a
// pending notification route into a navigation, applies the theme of the theme mode, and shows the
// routed application inside the layout's scope; while the local data cannot be used, says why
// instead.
#pragma once

#include <QWidget>

#include "support/coro.h"

namespace tavrin {

class AppContainer;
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

  // The container holds the router, the screens, the sync start-up and the pending route.
  explicit RootWindow(AppContainer &container, QWidget *parent = nullptr);

  RouterView &routerView() { return *m_view; }
  AppContainer &container() { return m_container; }

  // Null while the local data can be used.
  LocalDataProblemView *localDataProblemView() const { return m_problemView; }

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  // Tells sync whether the window is on screen (shown and not minimised).
  void reportVisibility();
  void consumePendingRoute(const std::optional<QString> &route);
  void followLocalDataProblem();
  QCoro::Task<void> repairLocalData();
  QWidget *guardAppShell(ShellFrame *shell);

  AppContainer &m_container;
  RouterView *m_view;
  QWidget *m_content;
  LocalDataProblemView *m_problemView = nullptr;
};

} // namespace tavrin

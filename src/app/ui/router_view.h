// Shows the router's current entry: its screen, inside its frame when it has one. Entries of
// one frame keep the frame and swap the body; a sliding entry comes in from the right in 300 ms.
// A change of the router that keeps the location and passes no object keeps the shown screen.
#pragma once

#include "app/model/route_table.h"

#include <QPointer>
#include <QStackedWidget>

namespace tavrin {

class AppContainer;
class AppRouter;
class ScreenRegistry;
class ShellFrame;
struct RouteEntry;

class RouterView : public QStackedWidget {
  Q_OBJECT
public:
  // The application frame is wrapped by `wrapAppShell` (the auth guard) when given.
  RouterView(AppRouter &router, const ScreenRegistry &screens, AppContainer &container,
             std::function<QWidget *(ShellFrame *)> wrapAppShell = {}, QWidget *parent = nullptr);

  // The top-level widget of the current entry (the frame, or the screen itself).
  QWidget *currentPage() const { return currentWidget(); }
  // The screen body of the current entry.
  QWidget *currentBody() const { return m_body; }
  bool isAnimating() const { return m_animating; }

protected:
  // On phones and tablets, Escape that no screen took is the system back: one page back.
  void keyPressEvent(QKeyEvent *event) override;

private:
  void showEntry(const RouteEntry &entry);
  void replacePage(QWidget *page, PageTransition transition);

  AppRouter &m_router;
  const ScreenRegistry &m_screens;
  AppContainer &m_container;
  std::function<QWidget *(ShellFrame *)> m_wrapAppShell;
  RouteShell m_shellKind = RouteShell::none;
  QPointer<ShellFrame> m_shell;
  QPointer<QWidget> m_body;
  QString m_shown; // the location and error of the shown entry
  bool m_animating = false;
};

} // namespace tavrin

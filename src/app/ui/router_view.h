// Shows the router's stack of entries: the top entry's screen, inside its frame when it has one,
// over the screens of the entries beneath, which stay built (hidden) until their entry leaves the
// stack; a pop shows the one beneath as it was left. Consecutive entries of one frame share the
// frame, which shows the top one's body. A sliding entry comes in from the right in 300 ms. A
// change of the router that keeps the top location and passes no object keeps the shown screen.
#pragma once

#include "app/model/route_table.h"

#include <QAbstractAnimation>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <vector>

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
  bool isAnimating() const { return !m_slide.isNull(); }

protected:
  // On phones and tablets, Escape that no screen took is the system back: one page back.
  void keyPressEvent(QKeyEvent *event) override;

private:
  // One page of the stack: a frame shared by consecutive entries of that frame, or one screen.
  struct Layer {
    int firstKey = 0; // the key of the layer's bottom entry
    int shownKey = 0; // the key of the entry whose screen shows
    QString shown;    // its location and error
    RouteShell shell = RouteShell::none;
    QPointer<QWidget> page;
    QPointer<ShellFrame> frame; // for a frame's layer
    QPointer<QWidget> body;
  };

  void followStack();
  // The screen of `entry` (the error page when it has none); `transition` is how it enters.
  QWidget *buildBody(const RouteEntry &entry, PageTransition &transition);
  // Builds the layer of `entry` and shows it over the others.
  void pushLayer(const RouteEntry &entry, int firstKey);
  void showPage(QWidget *page, PageTransition transition);
  void dropLayersFrom(std::size_t index);
  // Hides every page but `shown` and `beneath` (one a slide may still paint below).
  void hideAllBut(QWidget *shown, QWidget *beneath = nullptr);

  AppRouter &m_router;
  const ScreenRegistry &m_screens;
  AppContainer &m_container;
  std::function<QWidget *(ShellFrame *)> m_wrapAppShell;
  std::vector<Layer> m_layers; // bottom first
  QPointer<QWidget> m_body;
  QPointer<QAbstractAnimation> m_slide; // the running slide
};

} // namespace tavrin

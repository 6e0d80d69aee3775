/*
 * Keeps a stack of pages in step with the router's stack of entries. Each change of the router
 * runs followStack, which groups the entries, keeps the layers that still match from the bottom
 * up, drops the rest and pushes new ones through pushLayer, buildBody and showPage. m_layers
 * mirrors those groups, and the entry keys stored in it tell what can be kept. Pages, frames and
 * bodies are held by QPointer, so one destroyed elsewhere reads as null.
 */
#include "app/ui/router_view.h"

#include "app/model/app_log.h"
#include "app/model/app_router.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/screen_registry.h"

#include <QDebug>
#include <QKeyEvent>
#include <QPropertyAnimation>

namespace tavrin {

namespace {

// A failed entry counts as frameless, so its error page stands alone. Any other result than none
// implies that `match` is set.
RouteShell shellOf(const RouteEntry &entry) {
  return entry.match && entry.error.isEmpty() ? entry.match->row->shell : RouteShell::none;
}

// The error is part of the text, so a location that failed and now succeeds is not taken for the
// same screen.
QString shownText(const RouteEntry &entry) { return entry.location + '\n' + entry.error; }

} // namespace

RouterView::RouterView(AppRouter &router, const ScreenRegistry &screens, AppContainer &container,
                       std::function<QWidget *(ShellFrame *)> wrapAppShell, QWidget *parent)
    : QStackedWidget(parent), m_router(router), m_screens(screens), m_container(container),
      m_wrapAppShell(std::move(wrapAppShell)) {
  connect(&m_router, &AppRouter::changed, this, &RouterView::followStack);
  // The signal only tells of later changes; this shows the stack as it already is.
  followStack();
}

void RouterView::followStack() {
  const std::vector<RouteEntry> &entries = m_router.entries();
  // Entries of one frame that lie one on another share a layer.
  struct Group {
    std::size_t first;
    std::size_t top;
    RouteShell shell;
  };
  // Frameless entries never merge. Shells app, app, none, app give the groups 0-1, 2 and 3: the
  // last app entry gets a frame of its own because another page lies between.
  std::vector<Group> groups;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RouteShell shell = shellOf(entries[i]);
    if (!groups.empty() && shell != RouteShell::none && groups.back().shell == shell)
      groups.back().top = i;
    else
      groups.push_back({i, i, shell});
  }
  // The stack must hold at least one entry here.
  const RouteEntry &top = entries.back();
  // A new stack of one entry that keeps the shown location and passes no object (a late redirect
  // check, a repeated go) keeps the shown screen and what was typed into it.
  if (entries.size() == 1 && !m_layers.empty() && m_layers.back().body &&
      m_layers.back().shown == shownText(top) && m_layers.back().shell == shellOf(top) &&
      !top.extra.has_value()) {
    // Taken off the list before the rest is dropped, because dropLayersFrom deletes the page of
    // each layer it removes. The new key lets the next change recognise the layer.
    Layer kept = m_layers.back();
    m_layers.pop_back();
    dropLayersFrom(0);
    kept.firstKey = kept.shownKey = top.key;
    m_layers.push_back(kept);
    return;
  }
  // Layers stay while they match the stack from the bottom: the same entry, or a frame of the
  // same kind (which keeps the frame and takes the new body).
  std::size_t kept = 0;
  for (; kept < m_layers.size() && kept < groups.size(); ++kept) {
    Layer &layer = m_layers[kept];
    const int firstKey = entries[groups[kept].first].key;
    // A frameless layer must match by key; a frame may change its bottom entry. If entry 7
    // replaces entry 3 in the same kind of frame, the layer stays with firstKey 7 and the loop
    // below swaps its body.
    if (layer.firstKey != firstKey && !(layer.frame && layer.shell == groups[kept].shell))
      break;
    layer.firstKey = firstKey;
  }
  dropLayersFrom(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    Layer &layer = m_layers[i];
    const RouteEntry &shown = entries[groups[i].top];
    // A frameless layer got this far by its key alone, so its screen is already the right one.
    if (layer.shownKey == shown.key || !layer.frame)
      continue;
    if (layer.shown == shownText(shown) && !shown.extra.has_value()) {
      layer.shownKey = shown.key; // the same screen again: it stays as it was
      continue;
    }
    // Another entry of the same frame: the frame keeps, the body changes.
    PageTransition transition = PageTransition::none;
    // The transition is not used: a new body in a kept frame appears in place, without a slide.
    QWidget *body = buildBody(shown, transition);
    layer.frame->setBody(body);
    layer.body = body;
    layer.shownKey = shown.key;
    layer.shown = shownText(shown);
  }
  if (kept > 0) {
    // No new layer is pushed yet, so the last one is the topmost kept. After a pop it has to be
    // made current explicitly, as the stacked widget picks its own successor when a page is
    // removed.
    const Layer &layer = m_layers.back();
    if (layer.page && currentWidget() != layer.page) {
      setCurrentWidget(layer.page);
      hideAllBut(layer.page);
    }
    m_body = layer.body;
  }
  // Built from the bottom up, each shown over the one before, so the last leaves its page current
  // and its body in m_body.
  for (std::size_t i = kept; i < groups.size(); ++i)
    pushLayer(entries[groups[i].top], entries[groups[i].first].key);
}

QWidget *RouterView::buildBody(const RouteEntry &entry, PageTransition &transition) {
  // Captures the router rather than the view, and goes to a fixed location, which works even with
  // nothing to pop to.
  const auto back = [router = &m_router] { router->go("/project"); };
  if (!entry.match || !entry.error.isEmpty()) {
    qCWarning(lcApp).noquote() << "[Router] " + entry.error;
    transition = PageTransition::none;
    return new RouteErrorView(RouteErrorView::kFailedText, back, entry.error);
  }
  const RouteRow &row = *entry.match->row;
  const RouteContext context{entry.location, entry.match->params, entry.extra, &m_container,
                             &m_router};
  QWidget *body = m_screens.build(row.screen, context, back);
  setRouteLocation(body, entry.location);
  transition = pageTransitionFor(entry.location, row);
  return body;
}

void RouterView::pushLayer(const RouteEntry &entry, int firstKey) {
  Layer layer;
  layer.firstKey = firstKey;
  layer.shownKey = entry.key;
  layer.shown = shownText(entry);
  layer.shell = shellOf(entry);
  PageTransition transition = PageTransition::none;
  QWidget *body = buildBody(entry, transition);
  layer.body = body;
  layer.page = body;
  if (layer.shell != RouteShell::none) {
    // A shell other than none means `match` is set, so it can be read without a check.
    const RouteContext context{entry.location, entry.match->params, entry.extra, &m_container,
                               &m_router};
    ShellFrame *frame = m_screens.buildShell(layer.shell, context);
    frame->setBody(body);
    layer.frame = frame;
    // The page may be a wrapper around the frame. layer.frame still points at the frame itself,
    // since followStack hands later bodies to it.
    layer.page = layer.shell == RouteShell::app && m_wrapAppShell ? m_wrapAppShell(frame) : frame;
  }
  m_layers.push_back(layer);
  m_body = body;
  showPage(layer.page, transition);
}

void RouterView::dropLayersFrom(std::size_t index) {
  while (m_layers.size() > index) {
    if (QWidget *page = m_layers.back().page) {
      removeWidget(page);
      // removeWidget does not delete. The deletion waits for the event loop because the change may
      // have started in a handler of this very page, such as a button click.
      page->deleteLater();
    }
    m_layers.pop_back();
  }
}

void RouterView::showPage(QWidget *page, PageTransition transition) {
  QWidget *previous = currentWidget();
  addWidget(page);
  setCurrentWidget(page);
  // Without a visible view and another page to slide over, the page just appears.
  if (transition != PageTransition::slide || !isVisible() || !previous || previous == page)
    return hideAllBut(page);
  // The new page slides over the one beneath, which stays painted below until it ends.
  hideAllBut(page, previous);
  // Making the new page current hid this one; it is shown again, and the new page raised above it.
  previous->show();
  page->raise();
  // Owned by the page, so dropping the page in mid-slide ends the animation too.
  auto *slide = new QPropertyAnimation(page, "pos", page);
  slide->setDuration(static_cast<int>(kSlideDuration.count()));
  slide->setStartValue(QPoint(width(), 0));
  slide->setEndValue(QPoint(0, 0));
  slide->setEasingCurve(easeInOutCurve());
  m_slide = slide;
  connect(slide, &QPropertyAnimation::finished, this,
          [this, previous = QPointer<QWidget>(previous)] {
            // By the end the previous page may be deleted, or current again after a quick pop;
            // then it must not be hidden.
            if (previous && previous != currentWidget())
              previous->hide();
          });
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void RouterView::hideAllBut(QWidget *shown, QWidget *beneath) {
  for (int i = 0; i < count(); ++i)
    if (QWidget *page = widget(i); page != shown && page != beneath)
      page->hide();
}

void RouterView::keyPressEvent(QKeyEvent *event) {
  // Other keys, desktop, and a stack with nothing to pop leave the event to the base class.
  if (event->key() != Qt::Key_Escape ||
      LayoutSpecScope::platformAround(this) == TargetPlatform::desktop || !m_router.canPop())
    return QStackedWidget::keyPressEvent(event);
  m_router.pop();
}

} // namespace tavrin

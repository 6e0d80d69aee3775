/*
 * Turns the gate model's result into one widget at a time: a progress bar, an error view or the
 * screen from the builder. Each change signal leads to refresh(), which compares the result with
 * what is shown and then does nothing, lets the current screen follow the selection, or swaps in a
 * new widget through showPage().
 */
#include "app/ui/canvas_project_gate.h"

#include "app/model/app_log.h"
#include "app/ui/screen_registry.h"

#include <QDebug>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavrin {
namespace {

QWidget *loadingView() {
  auto *view = new QWidget;
  auto *layout = new QVBoxLayout(view);
  auto *progress = new QProgressBar;
  // An empty range makes the bar a busy indicator with no percentage.
  progress->setRange(0, 0);
  progress->setMaximumWidth(160);
  layout->addStretch();
  layout->addWidget(progress, 0, Qt::AlignCenter);
  layout->addStretch();
  return view;
}

} // namespace

CanvasProjectGate::CanvasProjectGate(ProjectLookup &projects, PageLookup &pages,
                                     ActiveSelection &selection, CanvasGateArgs args,
                                     Builder builder, std::function<void()> backToProjects,
                                     QWidget *parent)
    : QStackedWidget(parent), m_model(projects, pages, selection), m_builder(std::move(builder)),
      m_back(std::move(backToProjects)) {
  connect(&m_model, &CanvasProjectGateModel::changed, this, &CanvasProjectGate::refresh);
  m_model.setArgs(std::move(args));
  refresh();
}

void CanvasProjectGate::refresh() {
  using Kind = CanvasProjectGateModel::Kind;
  const auto result = m_model.evaluate();
  const QString pageId = result.page ? result.page->uid : QString();
  // m_shownKind starts as loading, so without m_built a first loading result would pass for one
  // already shown and the stack would stay empty.
  const bool same = m_built && result.kind == m_shownKind && result.error == m_shownError &&
                    pageId == m_shownPageId;
  if (same)
    return;
  const QString projectId = result.project ? result.project->uid : QString();
  if (m_built && result.kind == Kind::ready && m_shownKind == Kind::ready &&
      projectId == m_shownProjectId) {
    // A screen that does not implement the interface, or declines the page, falls through to a
    // rebuild.
    auto *shown = dynamic_cast<FollowsGateSelection *>(currentWidget());
    if (shown && shown->followSelection(*result.project, result.page)) {
      m_shownPageId = pageId;
      return;
    }
  }
  // Recorded before the builder runs: if it throws, the same result arriving again leaves the
  // error view up instead of calling the builder once more.
  m_built = true;
  m_shownProjectId = projectId;
  m_shownKind = result.kind;
  m_shownError = result.error;
  m_shownPageId = pageId;
  switch (result.kind) {
  case Kind::loading:
    showPage(loadingView());
    break;
  case Kind::error:
    showPage(new RouteErrorView(result.error, m_back));
    break;
  case Kind::ready:
    try {
      showPage(m_builder(*result.project, result.page));
    } catch (const std::exception &error) {
      const QString detail = "Canvas gate failed: " + QString::fromUtf8(error.what());
      qCWarning(lcApp).noquote() << "[Router] " + detail;
      showPage(new RouteErrorView(RouteErrorView::kFailedText, m_back, detail));
    }
    break;
  }
}

void CanvasProjectGate::showPage(QWidget *page) {
  QWidget *previous = currentWidget();
  addWidget(page);
  setCurrentWidget(page);
  // removeWidget() does not delete the page. Deletion waits for the event loop, as the change may
  // have started in one of the page's own handlers.
  if (previous) {
    removeWidget(previous);
    previous->deleteLater();
  }
}

} // namespace tavrin

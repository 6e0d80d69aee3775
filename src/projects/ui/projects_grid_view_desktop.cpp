#include "projects/ui/projects_grid_view_desktop.h"

#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/error_text.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_grid_metrics.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {
namespace {

constexpr int kBottomPadding = 24;

QWidget *emptyState() {
  auto *empty = new QWidget;
  empty->setObjectName("noProjectYet");
  auto *column = new QVBoxLayout(empty);
  column->addStretch();
  auto *picture = new QLabel;
  picture->setPixmap(AppIcons::svg("assets/svgs/project/file_light_border.svg", QSize(32, 32)));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto *text = new QLabel("No project yet");
  text->setObjectName("emptyText");
  text->setFont(appFont(15, 500));
  column->addWidget(text, 0, Qt::AlignHCenter);
  column->addStretch();
  return empty;
}

} // namespace

std::vector<Project> shownProjects(const std::vector<Project> &projects,
                                   std::optional<ProjectStatus> statusFilter) {
  if (!statusFilter)
    return projects;
  std::vector<Project> shown;
  for (const Project &project : projects)
    if (project.status == *statusFilter)
      shown.push_back(project);
  return shown;
}

void openProject(const ProjectsScreenContext &context, const Project &project) {
  context.selection.setActiveProject(project);
  context.selection.setActivePage(std::nullopt);
  context.selection.setCurrentPageIndex(-1);
  context.router.go(projectCanvasHomePath(project.uid), project);
}

ProjectsGridViewDesktop::ProjectsGridViewDesktop(ProjectsScreenContext context,
                                                 std::optional<ProjectStatus> statusFilter,
                                                 QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_statusFilter(statusFilter),
      m_stack(new QStackedWidget), m_scroll(new QScrollArea), m_content(new QWidget),
      m_refreshIndicator(new AdaptiveIndicator(22)) {
  ensureProjectsScreenAssets();
  setObjectName("projectsGrid");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_refreshIndicator->setObjectName("refreshIndicator");
  m_refreshIndicator->setFixedHeight(40);
  m_refreshIndicator->hide();
  column->addWidget(m_refreshIndicator);
  column->addWidget(m_stack, 1);

  auto *spinner = new QWidget;
  spinner->setObjectName("gridLoading");
  auto *spinnerLayout = new QVBoxLayout(spinner);
  spinnerLayout->addWidget(new AdaptiveIndicator(28), 0, Qt::AlignCenter);
  m_stack->addWidget(spinner);
  m_stack->addWidget(emptyState());
  m_scroll->setAccessibleName("Projects");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_scroll->setWidgetResizable(false);
  m_scroll->setWidget(m_content);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_content->setAutoFillBackground(false);
  m_scroll->viewport()->installEventFilter(this);
  m_stack->addWidget(m_scroll);
  for (QWidget *page : {m_stack->widget(0), m_stack->widget(1)})
    page->installEventFilter(this);

  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &ProjectsGridViewDesktop::checkLoadMore);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &ProjectsGridViewDesktop::checkLoadMore);
  connect(&m_context.session.list(), &ProjectsListController::stateChanged, this,
          &ProjectsGridViewDesktop::rebuild);
  rebuild();
}

ProjectsGridViewDesktop::View ProjectsGridViewDesktop::view() const {
  return static_cast<View>(m_stack->currentIndex());
}

std::vector<ProjectGridItemDesktop *> ProjectsGridViewDesktop::cards() const { return m_order; }

void ProjectsGridViewDesktop::setCurrent(bool current) {
  m_current = current;
  checkLoadMore();
}

void ProjectsGridViewDesktop::rebuild() {
  const ProjectsListState &state = m_context.session.list().state();
  const std::vector<Project> shown = shownProjects(state.projects, m_statusFilter);

  std::map<QString, ProjectGridItemDesktop *> kept;
  m_order.clear();
  for (const Project &project : shown) {
    ProjectGridItemDesktop *card = nullptr;
    if (auto it = m_cards.find(project.uid); it != m_cards.end()) {
      card = it->second;
      m_cards.erase(it);
      card->setProject(project);
    } else {
      const QString uid = project.uid;
      card = new ProjectGridItemDesktop(
          m_context, project, [this, uid] { openCard(uid); }, m_content);
      card->setObjectName("project_" + uid);
    }
    kept.emplace(project.uid, card);
    m_order.push_back(card);
  }
  for (auto &[uid, card] : m_cards) {
    card->hide();
    card->deleteLater();
  }
  m_cards = std::move(kept);

  if (state.isLoading && state.projects.empty())
    m_stack->setCurrentIndex(int(View::loading));
  else
    m_stack->setCurrentIndex(int(shown.empty() ? View::empty : View::grid));
  relayout();
  checkLoadMore();
}

void ProjectsGridViewDesktop::openCard(const QString &uid) {
  if (const auto it = m_cards.find(uid); it != m_cards.end())
    openProject(m_context, it->second->project());
}

void ProjectsGridViewDesktop::relayout() {
  const int width = m_scroll->viewport()->width();
  const ProjectGridMetrics metrics = projectGridMetrics(width);
  m_columns = metrics.columns;
  const int tileWidth = int(std::floor(metrics.tileWidth));
  const int tileHeight = int(ProjectGridMetrics::kTileHeight);
  for (size_t i = 0; i < m_order.size(); ++i) {
    const int row = int(i) / metrics.columns;
    const int col = int(i) % metrics.columns;
    m_order[i]->setGeometry(int(ProjectGridMetrics::kSidePadding +
                                col * (metrics.tileWidth + ProjectGridMetrics::kColumnGap)),
                            int(row * (tileHeight + ProjectGridMetrics::kRowGap)), tileWidth,
                            tileHeight);
    if (m_order[i]->isHidden())
      m_order[i]->show();
  }
  const int rows = (int(m_order.size()) + metrics.columns - 1) / metrics.columns;
  const int height = rows == 0 ? 0
                               : rows * tileHeight + (rows - 1) * int(ProjectGridMetrics::kRowGap) +
                                     kBottomPadding;
  m_content->resize(width, height);
}

void ProjectsGridViewDesktop::checkLoadMore() {
  if (!m_current)
    return;
  const QScrollBar *bar = m_scroll->verticalScrollBar();
  const bool scrolls = view() == View::grid;
  if (scrolls && bar->value() < bar->maximum() - kLoadMoreReach)
    return;
  loadMore(m_context.session.list());
}

QCoro::Task<void> ProjectsGridViewDesktop::loadMore(ProjectsListController &list) {
  const ProjectsListState &state = list.state();
  if (state.isLoading || !state.hasMore)
    co_return;
  try {
    co_await list.loadMoreProjects();
  } catch (...) {
    qWarning().noquote() << "[ProjectsGrid] load more failed: " +
                                errorTextOf(std::current_exception());
  }
}

void ProjectsGridViewDesktop::overscrolled(double pixels) {
  m_overscroll += pixels;
  if (m_overscroll < kRefreshDisplacement || m_refreshing)
    return;
  m_overscroll = 0;
  pullToRefresh(this, m_context.session.list());
}

QCoro::Task<void> ProjectsGridViewDesktop::pullToRefresh(QPointer<ProjectsGridViewDesktop> grid,
                                                         ProjectsListController &list) {
  grid->m_refreshing = true;
  grid->m_refreshIndicator->show();
  try {
    co_await list.refreshProjects(true);
  } catch (...) {
    qWarning().noquote() << "[ProjectsGrid] refresh failed: " +
                                errorTextOf(std::current_exception());
  }
  if (!grid)
    co_return;
  grid->m_refreshing = false;
  grid->m_refreshIndicator->hide();
}

bool ProjectsGridViewDesktop::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
    relayout();
    checkLoadMore();
  }
  if (event->type() == QEvent::Wheel) {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint pixels =
        wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    const bool atTop = view() != View::grid || m_scroll->verticalScrollBar()->value() ==
                                                   m_scroll->verticalScrollBar()->minimum();
    if (pixels.y() > 0 && std::abs(pixels.y()) > std::abs(pixels.x()) && atTop)
      overscrolled(pixels.y());
    else if (pixels.y() < 0 || wheel->phase() == Qt::ScrollEnd)
      m_overscroll = 0;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin

/*
 * Shows a project list, optionally cut down to one status, as a grid of cards or a column of rows.
 * The shared base view reacts to the list controller: a state change runs rebuild(), which matches
 * item widgets to projects by uid, picks the spinner, empty or grid page, lays the items out and
 * checks whether to load more. Scrolling, range changes and resizes lead to that same check. The
 * two subclasses supply the item widgets and their geometry, and start the first rebuild()
 * themselves. Free functions open a project's canvas and wire up what a row does.
 */
#include "projects/ui/projects_grid_view_desktop.h"

#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/router_names.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "projects/model/error_text.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_grid_metrics.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/projects_tour.h"
#include "projects/ui/pull_to_refresh.h"

#include <algorithm>

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {
namespace {

constexpr int kBottomPadding = 24;
// The row column's padding above, below and on the right, and the loading-more spinner's size.
constexpr int kListTopPadding = 14;
constexpr int kListBottomPadding = 42;
constexpr int kListRightPadding = 20; // phones: their rows pad only their left side
constexpr int kLoadingMoreDiameter = 24;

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
  // The selection is changed before the router moves, so code run by the navigation already finds
  // the new project with the previous page cleared.
  context.selection.setActiveProject(project);
  context.selection.setActivePage(std::nullopt);
  context.selection.setCurrentPageIndex(-1);
  context.router.go(projectCanvasHomePath(project.uid), project);
}

ProjectsCollectionView::ProjectsCollectionView(ProjectsScreenContext context,
                                               std::optional<ProjectStatus> statusFilter,
                                               const char *logName, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_statusFilter(statusFilter),
      m_logName(logName), m_stack(new QStackedWidget), m_scroll(new QScrollArea),
      m_content(new QWidget), m_refreshIndicator(new AdaptiveIndicator(22)) {
  ensureProjectsScreenAssets();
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
  // The pages must be added in the order of the View enum (loading 0, empty 1, grid 2), because
  // view() and rebuild() convert between the enum and the stack index.
  m_stack->addWidget(spinner);
  m_stack->addWidget(emptyState());
  m_scroll->setAccessibleName("Projects");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // relayout() sizes the content itself from what layoutItems() answers, so the scroll area must
  // not stretch it.
  m_scroll->setWidgetResizable(false);
  m_scroll->setWidget(m_content);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_content->setAutoFillBackground(false);
  // A row that changes its height (expanding, or its previews fading in) asks for a new layout.
  m_content->installEventFilter(this);
  // The viewport's width, not this widget's, decides the layout, so its resizes are the ones to
  // watch.
  m_scroll->viewport()->installEventFilter(this);
  m_stack->addWidget(m_scroll);
  m_pull = new PullToRefresh(
      m_refreshIndicator, [this] { return refreshList(m_context.session.list()); },
      [this] {
        // Tells whether a pull may start: in the grid just at the very top, on the spinner and
        // empty pages at any time, as they have nothing to scroll.
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        return view() != View::grid || bar->value() == bar->minimum();
      },
      this);
  // A finger scrolls the list, and pulls it where there is nothing to scroll.
  for (QWidget *page : {m_stack->widget(0), m_stack->widget(1), m_scroll->viewport()})
    m_pull->watch(page);

  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &ProjectsCollectionView::checkLoadMore);
  // The end can come into reach without any scrolling, for example when rows collapse and the
  // range shrinks.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &ProjectsCollectionView::checkLoadMore);
  connect(&m_context.session.list(), &ProjectsListController::stateChanged, this,
          &ProjectsCollectionView::rebuild);
}

ProjectsCollectionView::View ProjectsCollectionView::view() const {
  return static_cast<View>(m_stack->currentIndex());
}

QWidget *ProjectsCollectionView::itemFor(const QString &uid) const {
  // Answers null for a project that is no longer listed, which callers have to check.
  const auto it = m_items.find(uid);
  return it == m_items.end() ? nullptr : it->second;
}

void ProjectsCollectionView::setCurrent(bool current) {
  m_current = current;
  // A list that has just come on screen may already be near its end, and no scroll event would say
  // so. When the flag is off the check returns at once.
  checkLoadMore();
}

// Reuses widgets instead of building the list anew, so an item keeps its own state and any press
// in progress. With items A, B, C and a new list B, C, D, the widgets of B and C are updated, D
// gets a new one and A's is deleted.
void ProjectsCollectionView::rebuild() {
  const ProjectsListState &state = m_context.session.list().state();
  const std::vector<Project> shown = shownProjects(state.projects, m_statusFilter);

  std::map<QString, QWidget *> kept;
  m_order.clear();
  for (const Project &project : shown) {
    // A project still listed keeps its item, brought up to date under a finger that may be on it.
    QWidget *item = nullptr;
    if (auto it = m_items.find(project.uid); it != m_items.end() && !kept.count(project.uid)) {
      item = it->second;
      // Taking reused items out leaves m_items holding just those whose projects have gone, which
      // the loop below removes.
      m_items.erase(it);
      updateItem(item, project);
    }
    if (!item) {
      item = makeItem(project, m_content);
      item->setObjectName("project_" + project.uid);
    }
    kept.emplace(project.uid, item);
    m_order.push_back(item);
  }
  for (auto &[uid, item] : m_items) {
    // Hidden now because deleteLater() waits for the event loop; until then the widget would still
    // show at its old place. The delay also lets a handler of that item finish if it caused this
    // rebuild.
    item->hide();
    item->deleteLater();
  }
  m_items = std::move(kept);

  // The spinner depends on the whole list, not the filtered one: once some projects are loaded, a
  // filter that matches none shows the empty page even during a load.
  if (state.isLoading && state.projects.empty())
    m_stack->setCurrentIndex(int(View::loading));
  else
    m_stack->setCurrentIndex(int(shown.empty() ? View::empty : View::grid));
  // The page is chosen before these calls because checkLoadMore() reads it through view(), and it
  // needs the scroll range the layout produces.
  relayout();
  checkLoadMore();
}

void ProjectsCollectionView::relayout() {
  const int width = m_scroll->viewport()->width();
  const int height = layoutItems(m_order, width);
  // Children added to a parent already on screen start hidden. They are shown after being placed,
  // so they don't flash at a default position.
  for (QWidget *item : m_order)
    if (item->isHidden())
      item->show();
  // The content's size sets the scroll range, and a changed range comes back through rangeChanged
  // to checkLoadMore().
  m_content->resize(width, height);
}

void ProjectsCollectionView::checkLoadMore() {
  if (!m_current)
    return;
  const QScrollBar *bar = m_scroll->verticalScrollBar();
  const bool scrolls = view() == View::grid;
  // With a maximum of 1000, a value of 799 stops here and 800 loads more. A grid that fits has a
  // maximum of 0, which counts as in reach. The empty page gets past this as well, since projects
  // not loaded yet may match the filter.
  if (scrolls && bar->value() < bar->maximum() - kLoadMoreReach)
    return;
  loadMore(m_context.session.list(), m_logName);
}

bool ProjectsCollectionView::isRefreshing() const { return m_pull->isRefreshing(); }

// Static, like loadMore(): the coroutine holds the controller and not the view, so a view deleted
// during the wait isn't touched afterwards. The controller has to outlive the wait.
QCoro::Task<void> ProjectsCollectionView::refreshList(ProjectsListController &list) {
  co_await list.refreshProjects(true);
}

// The log name is taken by value because the coroutine may resume after the view, and its
// m_logName, are gone.
QCoro::Task<void> ProjectsCollectionView::loadMore(ProjectsListController &list, QString logName) {
  const ProjectsListState &state = list.state();
  // One change can trigger several checks, through rebuild(), the range and the scroll value, so
  // calls during a load or at the end of the list do nothing.
  if (state.isLoading || !state.hasMore)
    co_return;
  try {
    co_await list.loadMoreProjects();
  } catch (...) {
    qCWarning(lcProjects).noquote()
        << "[" + logName + "] load more failed: " + errorTextOf(std::current_exception());
  }
}

bool ProjectsCollectionView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
    relayout();
    // Checked explicitly, as a resize may leave the scroll value and range as they were.
    checkLoadMore();
  } else if (watched == m_content && event->type() == QEvent::LayoutRequest) {
    relayout();
  }
  return QWidget::eventFilter(watched, event);
}

ProjectsGridViewDesktop::ProjectsGridViewDesktop(ProjectsScreenContext context,
                                                 std::optional<ProjectStatus> statusFilter,
                                                 QWidget *parent)
    : ProjectsCollectionView(std::move(context), statusFilter, "ProjectsGrid", parent) {
  setObjectName("projectsGrid");
  // Called here and not in the base constructor, where the subclass's makeItem(), updateItem() and
  // layoutItems() can't be reached yet.
  rebuild();
}

std::vector<ProjectGridItemDesktop *> ProjectsGridViewDesktop::cards() const {
  std::vector<ProjectGridItemDesktop *> cards;
  // The cast holds because the items all come from this class's makeItem(); rows() in the list
  // view relies on the same rule.
  for (QWidget *item : items())
    cards.push_back(static_cast<ProjectGridItemDesktop *>(item));
  return cards;
}

QWidget *ProjectsGridViewDesktop::makeItem(const Project &project, QWidget *content) {
  const QString uid = project.uid;
  return new ProjectGridItemDesktop(
      context(), project,
      [this, uid] {
        // The card is looked up at the click and asked for its project, because updateItem() may
        // have replaced the data since the card was made.
        if (auto *card = static_cast<ProjectGridItemDesktop *>(itemFor(uid)))
          openProject(context(), card->project());
      },
      content);
}

void ProjectsGridViewDesktop::updateItem(QWidget *item, const Project &project) {
  static_cast<ProjectGridItemDesktop *>(item)->setProject(project);
}

int ProjectsGridViewDesktop::layoutItems(const std::vector<QWidget *> &items, int width) {
  // The column count is used as a divisor below, so it must be at least 1 for any width, including
  // 0.
  const ProjectGridMetrics metrics = projectGridMetrics(width);
  m_columns = metrics.columns;
  const int tileWidth = int(std::floor(metrics.tileWidth));
  const int tileHeight = int(ProjectGridMetrics::kTileHeight);
  for (size_t i = 0; i < items.size(); ++i) {
    const int row = int(i) / metrics.columns;
    const int col = int(i) % metrics.columns;
    // Positions come from the unrounded tile width and are cut to whole pixels once, so the
    // fractions don't add up to a drift. With tiles 200.5 wide, the third column starts after 401
    // pixels of tiles, not 400.
    items[i]->setGeometry(int(ProjectGridMetrics::kSidePadding +
                              col * (metrics.tileWidth + ProjectGridMetrics::kColumnGap)),
                          int(row * (tileHeight + ProjectGridMetrics::kRowGap)), tileWidth,
                          tileHeight);
  }
  // Rounds up to count a partly filled last row: 7 items in 3 columns give (7 + 2) / 3 = 3 rows,
  // with 2 gaps between them.
  const int rows = (int(items.size()) + metrics.columns - 1) / metrics.columns;
  return rows == 0
             ? 0
             : rows * tileHeight + (rows - 1) * int(ProjectGridMetrics::kRowGap) + kBottomPadding;
}

ProjectsListView::ProjectsListView(ProjectsScreenContext context,
                                   std::optional<ProjectStatus> statusFilter, bool tablet,
                                   QWidget *parent)
    : ProjectsCollectionView(std::move(context), statusFilter,
                             tablet ? "ProjectsListViewTablet" : "ProjectsListView", parent),
      m_tablet(tablet) {
  setObjectName("projectsList");
  // Made before rebuild(), because layoutItems() uses it. It is a child of the content, so it
  // scrolls with the rows, but it isn't among the items and rebuild() leaves it alone.
  m_loadingMore = new AdaptiveIndicator(kLoadingMoreDiameter, content());
  m_loadingMore->setObjectName("loadingMoreIndicator");
  m_loadingMore->setAccessibleName("Loading more projects");
  m_loadingMore->hide();
  rebuild();
}

std::vector<ProjectSlidableItem *> ProjectsListView::rows() const {
  std::vector<ProjectSlidableItem *> rows;
  for (QWidget *item : items())
    rows.push_back(static_cast<ProjectSlidableItem *>(item));
  return rows;
}

// The callbacks keep the bare host pointer, and the page callback also keeps references to the
// services and the router, so these must outlive the rows that hold them.
ProjectRowServices projectRowServices(QWidget *host, const ProjectsScreenContext &screen) {
  const ProjectsSessionServices &services = screen.session.services();
  AppRouter &router = screen.router;
  return {screen.session.controller(), services.db,
          [host, screen](const Project &opened) { openProjectDetail(host, screen, opened); },
          [host, screen](const Project &shown, const ModalOptions &options) {
            Methods::openAdaptiveModal(host, new ProjectActionsSheet(screen, shown), options);
          },
          [&services, &router, host](const Project &owner, const ProjectPage &page) {
            // Built at each tap, so it takes the services' members as they are then.
            PageOpening opening{services.projectActive, services.openPage, services.canvas, router,
                                host};
            openProjectPage(opening, owner, page);
          }};
}

QWidget *ProjectsListView::makeItem(const Project &project, QWidget *content) {
  // Both row types share the ProjectSlidableItem base, which is what lets updateItem() and rows()
  // treat them alike.
  if (m_tablet)
    return new ProjectSlidableItemTablet(projectRowServices(this, context()), project, content);
  return new ProjectSlidableItemMobile(projectRowServices(this, context()), project, content);
}

void ProjectsListView::updateItem(QWidget *item, const Project &project) {
  static_cast<ProjectSlidableItem *>(item)->setProject(project);
}

// Stacks the rows from the top, asking each for its height at the given width, so a row that
// expands pushes the later ones down on the next layout.
int ProjectsListView::layoutItems(const std::vector<QWidget *> &items, int width) {
  int y = kListTopPadding;
  for (QWidget *item : items) {
    // A phone viewport 390 wide gives rows of 370, while a tablet row takes the full width. The
    // lower bound keeps a very narrow viewport from giving a negative width.
    const int rowWidth = std::max(0, width - (m_tablet ? 0 : kListRightPadding));
    const int height = item->heightForWidth(rowWidth);
    item->setGeometry(0, y, rowWidth, height);
    y += height;
  }
  // The list's extra last item: the spinner while more projects are stored than it holds.
  const bool loadingMore = !items.empty() && context().session.list().state().hasMore;
  // Set on each layout, so a state change that ends the list hides the spinner through rebuild().
  m_loadingMore->setVisible(loadingMore);
  if (loadingMore) {
    // If the rows end at 500, the spinner sits at 516 and y moves on to 556, making the content
    // 598 high.
    m_loadingMore->setGeometry((width - kLoadingMoreDiameter) / 2, y + kLoadingMorePadding,
                               kLoadingMoreDiameter, kLoadingMoreDiameter);
    y += kLoadingMoreDiameter + 2 * kLoadingMorePadding;
  }
  // An empty list has no height at all, so the top padding already in y is dropped.
  return items.empty() ? 0 : y + kListBottomPadding;
}

} // namespace tavrin

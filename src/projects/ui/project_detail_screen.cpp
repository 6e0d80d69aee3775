/*
 * Shows one project with its status, name, description and pages, and keeps them in step with two
 * sources: the session's project list and the project's own page list. The constructor builds the
 * widgets once, connects both sources, then calls followList and followPageList, so the first fill
 * takes the same path as later changes. followList refreshes the header, swaps in a spinner while
 * the list first loads, and schedules leaveDetail when the project drops out of a settled list.
 * followPages rebuilds the rows around the tiles it can keep. A tapped row goes through openPage,
 * to the tour or to openProjectPage.
 */
#include "projects/ui/project_detail_screen.h"

#include "app/model/app_router.h"
#include "app/ui/accessible_press.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/adaptive_nested_app_bar.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/page_list_tile.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_tour.h"
#include "projects/ui/pull_to_refresh.h"
#include "shared/ui/toolbar_button.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {
namespace {

QString boolText(bool value) { return value ? "true" : "false"; }

// Returns a copy, so the result stays valid when the list's state changes; nullopt means the list
// does not hold the uid now, which during a load need not mean the project is gone.
std::optional<Project> listed(const ProjectsListController &list, const QString &uid) {
  for (const Project &project : list.state().projects)
    if (project.uid == uid)
      return project;
  return std::nullopt;
}

QToolButton *assetButton(const QString &name, const QString &accessibleName, const QString &asset) {
  QToolButton *button = appBarIconButton(name, accessibleName);
  // The colour is read inside the callback, not captured, so each run of it draws the icon in the
  // theme current at that moment.
  followTheme(button, [button, asset] {
    button->setIcon(QIcon(AppIcons::svg(asset, button->iconSize(), AppTheme::current().onSurface)));
  });
  return button;
}

// Leaves the detail of the project `projectId` routed at `location`: the entries over it (the
// canvas of one of its pages) go with it. Unrouted, the top entry goes.
void leaveDetail(AppRouter &router, const std::optional<QString> &location,
                 const QString &projectId) {
  // depth is the number of entries to keep. Unrouted, three entries give a depth of 2, so a single
  // pop follows.
  const std::vector<RouteEntry> &entries = router.entries();
  std::size_t depth = entries.size() - 1;
  if (location) {
    // Searches from the top down, so the uppermost match wins. The location alone is not enough:
    // the entry must also carry this project, and the pointer form of any_cast gives null rather
    // than throwing when an entry carries something else.
    const auto detail =
        std::find_if(entries.rbegin(), entries.rend(), [&](const RouteEntry &entry) {
          const auto *shown = std::any_cast<Project>(&entry.extra);
          return entry.location == *location && shown && shown->uid == projectId;
        });
    if (detail == entries.rend())
      return; // already left
    // Turns the reverse iterator into an index from the bottom. With entries home, detail, canvas,
    // the match is at distance 2 from rend, so depth is 1 and the loop pops the canvas and the
    // detail, leaving home.
    depth = std::size_t(entries.rend() - detail) - 1;
  }
  // canPop is asked before each pop, so the loop also ends if the router refuses to go further
  // down.
  while (router.canPop() && router.entries().size() > depth)
    router.pop();
}

} // namespace

ProjectDetailScreenView::ProjectDetailScreenView(ProjectsScreenContext context, Project project,
                                                 DeviceFormFactor form, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_project(std::move(project)),
      m_tablet(form == DeviceFormFactor::tablet) {
  ensureProjectsScreenAssets();
  setObjectName(form == DeviceFormFactor::tablet ? "projectDetailScreenTablet"
                                                 : "projectDetailScreenMobile");
  // The list's copy replaces the one passed in. A project that is not listed yet keeps the passed
  // copy and leaves m_listed false, which stops followList from treating its absence as a removal.
  if (auto current = listed(m_context.session.list(), m_project.uid)) {
    m_project = *current;
    m_listed = true;
  }
  const int side = form == DeviceFormFactor::tablet ? 64 : 20;
  const HeaderSpacing spacing = headerSpacing(form);
  // The order of the two pages is fixed: followList and isWaitingForProjects take index 0 as the
  // body and index 1 as the spinner.
  m_stack = new QStackedLayout(this);
  auto *body = new QWidget;
  m_stack->addWidget(body);
  auto *waiting = new QWidget;
  waiting->setObjectName("waitingForProjects");
  (new QVBoxLayout(waiting))->addWidget(new AdaptiveIndicator(28), 0, Qt::AlignCenter);
  m_stack->addWidget(waiting);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_edit = assetButton("editProject", "Edit project", "assets/svgs/project/edit.svg");
  m_more = assetButton("projectActions", "Project actions", "assets/svgs/shared/more_horiz.svg");
  ModalOptions sheet;
  sheet.isScrollControlled = true;
  if (form == DeviceFormFactor::tablet)
    sheet.barrierDismissible = false; // a dialog that closes only through its own controls
  else
    sheet.borderRadius = ModalOverlay::kSheetRadius;
  // The lambdas copy the modal options but read m_project through this at the time of the click,
  // so the form and the sheet get the project as followList last stored it.
  connect(m_edit, &QToolButton::clicked, this,
          [this, sheet] { openEditProject(this, m_context, m_project, sheet); });
  connect(m_more, &QToolButton::clicked, this, [this, sheet] {
    Methods::openAdaptiveModal(this, new ProjectActionsSheet(m_context, m_project), sheet);
  });
  AppRouter &router = m_context.router;
  if (m_tablet) {
    // The crumbs of the location, the last one named after the project.
    m_appBar = new AdaptiveNestedAppBar(router, router.current().location, form, this);
    m_appBar->setObjectName("projectDetailAppBar");
    m_appBar->setFixedHeight(64);
    // With side at 64 this leaves 48 on the left and 40 on the right.
    m_appBar->setContentsMargins(side - 16, 0, side - 24, 0);
    m_appBar->addTrailing(m_edit);
    m_appBar->addTrailing(m_more);
    column->addWidget(m_appBar);
  } else {
    auto *bar = new QWidget;
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    // The 6 above and below leave 44 of the bar's 56 for the buttons; sideways, 20 - 10 leaves 10.
    barRow->setContentsMargins(side - 10, 6, side - 10, 6);
    QToolButton *back = assetButton("detailBack", "Back", "assets/svgs/arrow_lefts.svg");
    connect(back, &QToolButton::clicked, this, [&router] { router.pop(); });
    barRow->addWidget(back);
    barRow->addStretch(1);
    barRow->addWidget(m_edit);
    barRow->addWidget(m_more);
    column->addWidget(bar);
  }

  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Pages");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  m_headerColumn = new QVBoxLayout(content);
  m_headerColumn->setContentsMargins(side, spacing.top, side, 96);
  m_headerColumn->setSpacing(0);
  m_name = new QLabel;
  m_name->setObjectName("projectName");
  m_name->setFont(appFont(22, 700));
  m_name->setWordWrap(true);
  m_description = new QLabel;
  m_description->setObjectName("projectDescription");
  m_description->setFont(appFont(14, 400));
  m_description->setWordWrap(true);
  // Inside the label, so that the gap goes with it.
  m_description->setContentsMargins(0, spacing.beforeDescription, 0, 0);
  m_hint = new InfoHintCard("Hold on a plan to edit");
  auto *pagesTitle = new QLabel("Pages");
  pagesTitle->setObjectName("pagesTitle");
  pagesTitle->setFont(appFont(16, 700));
  m_headerColumn->addSpacing(spacing.afterChip); // below the status chip, which goes first
  m_headerColumn->addWidget(m_name);
  m_headerColumn->addWidget(m_description);
  m_headerColumn->addSpacing(spacing.beforePages);
  m_headerColumn->addWidget(pagesTitle);
  // Two gaps in one: 8 + 12 = 20 on tablets, 8 + 0 = 8 on phones.
  m_headerColumn->addSpacing(spacing.afterPages + spacing.bottom);
  m_headerColumn->addWidget(m_hint, 0, Qt::AlignLeft);
  m_headerColumn->addSpacing(12);
  m_rows = new QVBoxLayout;
  m_rows->setSpacing(12);
  m_headerColumn->addLayout(m_rows);
  m_headerColumn->addStretch(1);
  scroll->setWidget(content);
  // Placed in the column above the scroll area rather than over it. A hidden widget takes no room
  // in a layout, so the pages move down by 40 only while it shows.
  auto *refreshing = new AdaptiveIndicator(22);
  refreshing->setObjectName("refreshIndicator");
  refreshing->setFixedHeight(40);
  refreshing->hide();
  column->addWidget(refreshing);
  column->addWidget(scroll, 1);
  // A finger scrolls the pages; a pull past the top reloads them.
  m_pull = new PullToRefresh(
      refreshing, [this] { return pages().refresh(); },
      [scroll] {
        return scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->minimum();
      },
      this);
  m_pull->watch(scroll->viewport());

  // A child of the screen itself, not of either page of m_stack, so switching the stack does not
  // hide it; followList does that separately.
  m_newPage =
      new FloatingActionButton("New Page", "fab-project-detail-" + m_project.uid, 48, 12, this);
  connect(m_newPage, &QPushButton::clicked, this,
          [this] { showAddNewPage(this, m_context.session.addPage(), m_project); });

  // Built after the widgets it may look at and before followPageList below, whose first run of
  // followPages already calls the tour. Without onboarding m_tour stays null.
  if (m_context.onboarding)
    m_tour = new ProjectDetailTour(*this, m_context, form);
  connect(&m_context.session.list(), &ProjectsListController::stateChanged, this,
          &ProjectDetailScreenView::followList);
  // The signal names the project whose controller was replaced; the others are ignored, since this
  // screen's connection still points at a live controller.
  connect(&m_context.session.pageLists(), &ProjectPagesControllers::replaced, this,
          [this](const QString &projectId) {
            if (projectId == m_project.uid)
              followPageList();
          });
  // These come last because they touch nearly every widget made above, m_newPage and m_pull's
  // neighbours in the column included.
  followList();
  followPageList();
}

// Designated initializers must follow the order of declaration in HeaderSpacing, and a field left
// out becomes 0 without an error, so a new gap has to be added to both tables.
ProjectDetailScreenView::HeaderSpacing
ProjectDetailScreenView::headerSpacing(DeviceFormFactor form) {
  if (form == DeviceFormFactor::tablet)
    return {.top = 12,
            .afterChip = 8,
            .beforeDescription = 4,
            .beforePages = 32,
            .afterPages = 8,
            .bottom = 12};
  return {.top = 12,
          .afterChip = 8,
          .beforeDescription = 6,
          .beforePages = 24,
          .afterPages = 8,
          .bottom = 0};
}

bool ProjectDetailScreenView::isWaitingForProjects() const { return m_stack->currentIndex() == 1; }

// Looked up on each call instead of being kept, because the session can replace the controller and
// a stored reference would then point at the old one.
ProjectPagesController &ProjectDetailScreenView::pages() const {
  return m_context.session.pageLists().of(m_project.uid);
}

void ProjectDetailScreenView::followPageList() {
  // Drops the connection to the former controller, so that its late changes no longer rebuild the
  // rows. On the first call the handle is empty and disconnect does nothing.
  disconnect(m_pagesFollowed);
  m_pagesFollowed = connect(&pages(), &ProjectPagesController::stateChanged, this,
                            &ProjectDetailScreenView::followPages);
  // The new controller may already hold pages and emit nothing more, so its state is read at once.
  followPages();
}

bool ProjectDetailScreenView::isRefreshing() const { return m_pull->isRefreshing(); }

// Walks the layout, not the child widgets: rows that followPages took out and that still await
// deletion are not counted, and the loading spinner fails the name test.
QList<QWidget *> ProjectDetailScreenView::pageRows() const {
  QList<QWidget *> rows;
  for (int i = 0; i < m_rows->count(); ++i)
    if (QWidget *row = m_rows->itemAt(i)->widget(); row && row->objectName().startsWith("pageRow_"))
      rows.append(row);
  return rows;
}

void ProjectDetailScreenView::followList() {
  const ProjectsListState &state = m_context.session.list().state();
  // Only an empty list counts as waiting. A reload with projects already there leaves the body in
  // view.
  const bool waiting = state.projects.empty() && state.isLoading;
  m_stack->setCurrentIndex(waiting ? 1 : 0);
  m_newPage->setVisible(!waiting);
  const std::optional<Project> current = listed(m_context.session.list(), m_project.uid);
  if (m_tablet)
    qCDebug(lcProjects).noquote()
        << QString("[ProjectDetailTablet][projects] update isLoading=%1 hasError=false"
                   " prevHad=%2 nowHas=%3 canPop=%4 routeCurrent=%5")
               .arg(boolText(state.isLoading), boolText(m_listed), boolText(current.has_value()),
                    boolText(m_context.router.canPop()), boolText(isVisible()));
  if (!current) {
    // Gone from a settled list it was in: deleted, here or elsewhere.
    if (m_listed && !state.isLoading) {
      if (m_tablet)
        qCDebug(lcProjects).noquote()
            << "[ProjectDetailTablet][projects] popping route because project was removed";
      // Cleared before the timer is set, so a further list change does not schedule a second
      // departure.
      m_listed = false;
      // Popping can destroy this view, so it waits until the current signal has been delivered.
      // The timer's context is the router and the lambda holds only values, which lets it run even
      // if the view is gone by then; the location is taken now, while the view still exists.
      QTimer::singleShot(0, &m_context.router,
                         [router = &m_context.router, location = routeLocationOf(this),
                          id = m_project.uid] { leaveDetail(*router, location, id); });
    }
  } else {
    m_listed = true;
    m_project = *current;
  }
  // The chip takes its status at construction, so a new one is made each time. Deleting a widget
  // also removes it from its layout, which frees index 0 for the replacement, above the fixed gap.
  // A project that has just gone keeps its last known values on show.
  delete m_chip;
  m_chip = new ProjectStatusChip(m_project.status);
  m_headerColumn->insertWidget(0, m_chip, 0, Qt::AlignLeft);
  m_name->setText(m_project.name);
  if (m_appBar)
    m_appBar->setTitle(m_project.name);
  m_description->setText(m_project.description);
  m_description->setVisible(!m_project.description.isEmpty());
}

void ProjectDetailScreenView::followPages() {
  const ProjectPagesState &state = pages().state();
  // A listed page keeps its row, brought up to date under a finger that may be on it; a row goes
  // only when its page leaves the list.
  std::map<QString, PageListTile *> rows;
  // takeAt hands over the layout item but leaves its widget alive, so the item is deleted here
  // while a page row is kept in the map. Anything else, such as the spinner, is made afresh below
  // if still needed.
  while (QLayoutItem *item = m_rows->takeAt(0)) {
    if (auto *row = qobject_cast<PageListTile *>(item->widget()))
      rows.emplace(row->page().uid, row);
    else
      delete item->widget();
    delete item;
  }
  // Rows go back in the order of the state. With rows A, B, C and pages C, A, D, the tiles of C
  // and A are reused in that order, D gets a new one, and B stays in the map to be removed.
  for (const ProjectPage &page : state.pages) {
    PageListTile *row = nullptr;
    if (auto it = rows.find(page.uid); it != rows.end()) {
      row = it->second;
      rows.erase(it);
      row->setPage(m_project, page);
    } else {
      // The callback receives the page as an argument instead of capturing it, so a tile later
      // updated by setPage needs no new callback.
      row = new PageListTile({m_context.session.controller(), m_context.session.services().canvas,
                              [this](const ProjectPage &shown) { openPage(shown); }},
                             m_project, page);
    }
    m_rows->addWidget(row);
  }
  for (auto &[uid, row] : rows) {
    // Hidden at once because it has left the layout and would otherwise stay painted where it was;
    // deleted later because the row may be in the middle of handling an event.
    row->hide();
    row->deleteLater();
  }
  if (state.isLoading && state.pages.empty())
    m_rows->addWidget(new AdaptiveIndicator(24), 0, Qt::AlignHCenter);
  m_hint->setVisible(!state.pages.empty());
  if (m_tour)
    m_tour->follow();
}

void ProjectDetailScreenView::openPage(const ProjectPage &page) {
  // The tour's step waits on the first page.
  const std::vector<ProjectPage> &listed = pages().state().pages;
  // Only the first page is the tour's target, and only while the tour says so; any other row opens
  // normally even during the tour.
  if (m_tour && m_tour->isTarget() && !listed.empty() && listed.front().uid == page.uid)
    return m_tour->pageTapped(page);
  const auto &services = m_context.session.services();
  PageOpening opening{services.projectActive, services.openPage, services.canvas, m_context.router,
                      this};
  openProjectPage(opening, m_project, page);
}

ProjectDetailScreenMobile::ProjectDetailScreenMobile(ProjectsScreenContext context, Project project,
                                                     QWidget *parent)
    : ProjectDetailScreenView(std::move(context), std::move(project), DeviceFormFactor::phone,
                              parent) {}

// Differs from the phone class only in the form factor it passes, from which the base picks the
// app bar, padding, gaps and modal style.
ProjectDetailScreenTablet::ProjectDetailScreenTablet(ProjectsScreenContext context, Project project,
                                                     QWidget *parent)
    : ProjectDetailScreenView(std::move(context), std::move(project), DeviceFormFactor::tablet,
                              parent) {}

} // namespace tavrin

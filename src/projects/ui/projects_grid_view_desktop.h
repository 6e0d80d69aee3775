// The projects of one status filter (none: every project): a spinner while the first projects
// load, "No project yet" when none is shown, otherwise one item a project: the desktop grid of
// cards laid out by projectGridMetrics, or the phone and tablet column of swipeable rows.
// Scrolling near the end asks the list for more, and so does any list change or resize that
// leaves the end in reach (a list whose items all fit never scrolls). A finger dragged up or down
// scrolls it; scrolling or dragging on past the top refreshes from the cloud.
#pragma once

#include "domain/project.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/projects_screen_context.h"

#include "support/coro.h"
#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;

namespace tavrin {

class AdaptiveIndicator;
class PullToRefresh;
class ProjectGridItemDesktop;

// The projects a grid shows: all for no filter, else those of that status, in list order.
std::vector<Project> shownProjects(const std::vector<Project> &projects,
                                   std::optional<ProjectStatus> statusFilter);

// What a swipe row does from `host`: a tap pushes the project's detail, a long press or "Edit"
// opens its actions sheet, a page line opens that page on the canvas.
ProjectRowServices projectRowServices(QWidget *host, const ProjectsScreenContext &screen);

// Opens the project's canvas: it becomes the open project, with no open page (index -1).
void openProject(const ProjectsScreenContext &context, const Project &project);

class ProjectsCollectionView : public QWidget {
  Q_OBJECT
public:
  static constexpr double kLoadMoreReach = 200; // from the end of the scroll range

  enum class View { loading, empty, grid };

  std::optional<ProjectStatus> statusFilter() const { return m_statusFilter; }
  View view() const;
  QScrollArea *scrollArea() const { return m_scroll; }
  bool isRefreshing() const;

  // Only the list on screen asks for more projects.
  void setCurrent(bool current);
  // Lays the items out again for the current width.
  void relayout();

protected:
  ProjectsCollectionView(ProjectsScreenContext context, std::optional<ProjectStatus> statusFilter,
                         const char *logName, QWidget *parent);
  // Shows the list's current projects; each subclass calls it once it is built.
  void rebuild();
  bool eventFilter(QObject *watched, QEvent *event) override;

  // A new item for `project` (a child of `content`), and an item brought up to date in place: an
  // item is replaced only when its project leaves the list.
  virtual QWidget *makeItem(const Project &project, QWidget *content) = 0;
  virtual void updateItem(QWidget *item, const Project &project) = 0;
  // Places the items in display order across `width`; answers the content height.
  virtual int layoutItems(const std::vector<QWidget *> &items, int width) = 0;

  const ProjectsScreenContext &context() const { return m_context; }
  // What the scroll area shows: the items' parent.
  QWidget *content() const { return m_content; }
  const std::vector<QWidget *> &items() const { return m_order; }
  QWidget *itemFor(const QString &uid) const;

private:
  void checkLoadMore();
  static QCoro::Task<void> loadMore(ProjectsListController &list, QString logName);
  static QCoro::Task<void> refreshList(ProjectsListController &list);

  ProjectsScreenContext m_context;
  std::optional<ProjectStatus> m_statusFilter;
  QString m_logName;
  QStackedWidget *m_stack;
  QScrollArea *m_scroll;
  QWidget *m_content;
  AdaptiveIndicator *m_refreshIndicator;
  std::map<QString, QWidget *> m_items;
  std::vector<QWidget *> m_order;
  bool m_current = false;
  PullToRefresh *m_pull;
};

// The desktop grid of project cards.
class ProjectsGridViewDesktop final : public ProjectsCollectionView {
  Q_OBJECT
public:
  ProjectsGridViewDesktop(ProjectsScreenContext context, std::optional<ProjectStatus> statusFilter,
                          QWidget *parent = nullptr);
  // The cards in display order.
  std::vector<ProjectGridItemDesktop *> cards() const;
  int columns() const { return m_columns; }

protected:
  QWidget *makeItem(const Project &project, QWidget *content) override;
  void updateItem(QWidget *item, const Project &project) override;
  int layoutItems(const std::vector<QWidget *> &items, int width) override;

private:
  int m_columns = 1;
};

// The phone and tablet column of swipeable project rows (ProjectSlidableItemMobile or
// ProjectSlidableItemTablet), and after the last row a spinner while more projects are stored than
// the list holds.
class ProjectsListView final : public ProjectsCollectionView {
  Q_OBJECT
public:
  static constexpr int kLoadingMorePadding = 16; // above and below the spinner

  ProjectsListView(ProjectsScreenContext context, std::optional<ProjectStatus> statusFilter,
                   bool tablet, QWidget *parent = nullptr);
  std::vector<ProjectSlidableItem *> rows() const;
  // The spinner after the last row; shown while the list has more to load.
  AdaptiveIndicator *loadingMoreIndicator() const { return m_loadingMore; }

protected:
  QWidget *makeItem(const Project &project, QWidget *content) override;
  void updateItem(QWidget *item, const Project &project) override;
  int layoutItems(const std::vector<QWidget *> &items, int width) override;

private:
  bool m_tablet;
  AdaptiveIndicator *m_loadingMore = nullptr;
};

} // namespace tavrin

// The desktop grid of project cards for one status filter (none: every project): a spinner while
// the first projects load, "No project yet" when none is shown, otherwise cards laid out by
// projectGridMetrics. Scrolling near the end asks the list for more, and so does any list change
// or resize that leaves the end in reach (a grid whose cards all fit never scrolls). Scrolling on
// past the top refreshes from the cloud.
#pragma once

#include "domain/project.h"
#include "projects/ui/projects_screen_context.h"

#include <QPointer>
#include <QWidget>
#ifndef Q_MOC_RUN // moc cannot parse the C++20 headers behind QCoro
#include <QCoro/QCoroTask>
#endif

#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedWidget;

namespace tavrin {

class AdaptiveIndicator;
class ProjectGridItemDesktop;

// The projects a grid shows: all for no filter, else those of that status, in list order.
std::vector<Project> shownProjects(const std::vector<Project> &projects,
                                   std::optional<ProjectStatus> statusFilter);

// Opens the project's canvas: it becomes the open project, with no open page (index -1).
void openProject(const ProjectsScreenContext &context, const Project &project);

class ProjectsGridViewDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr double kLoadMoreReach = 200; // from the end of the scroll range
  static constexpr double kRefreshDisplacement = 40;

  enum class View { loading, empty, grid };

  ProjectsGridViewDesktop(ProjectsScreenContext context, std::optional<ProjectStatus> statusFilter,
                          QWidget *parent = nullptr);

  std::optional<ProjectStatus> statusFilter() const { return m_statusFilter; }
  View view() const;
  // The cards in display order.
  std::vector<ProjectGridItemDesktop *> cards() const;
  QScrollArea *scrollArea() const { return m_scroll; }
  int columns() const { return m_columns; }
  bool isRefreshing() const { return m_refreshing; }

  // Only the grid on screen asks for more projects.
  void setCurrent(bool current);
  // Lays the cards out again for the current width.
  void relayout();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void rebuild();
  void openCard(const QString &uid);
  void checkLoadMore();
  void overscrolled(double pixels);
  static QCoro::Task<void> loadMore(ProjectsListController &list);
  static QCoro::Task<void> pullToRefresh(QPointer<ProjectsGridViewDesktop> grid,
                                         ProjectsListController &list);

  ProjectsScreenContext m_context;
  std::optional<ProjectStatus> m_statusFilter;
  QStackedWidget *m_stack;
  QScrollArea *m_scroll;
  QWidget *m_content;
  AdaptiveIndicator *m_refreshIndicator;
  std::map<QString, ProjectGridItemDesktop *> m_cards;
  std::vector<ProjectGridItemDesktop *> m_order;
  int m_columns = 1;
  bool m_current = false;
  bool m_refreshing = false;
  double m_overscroll = 0;
};

} // namespace tavrin

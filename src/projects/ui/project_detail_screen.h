// One project on phones and tablets: its status, name, description and pages, with editing and
// the project's actions in the app bar (on tablets beside the crumbs, the last one the project's
// name) and "New Page" below. The screen closes when the project leaves the list (deleted here or
// elsewhere).
#pragma once

#include "domain/project.h"
#include "domain/responsive_context.h"
#include "projects/ui/projects_screen_context.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class AdaptiveNestedAppBar;
class InfoHintCard;
class ProjectDetailTour;
class ProjectPagesController;
class ProjectStatusChip;
class PullToRefresh;

class ProjectDetailScreenView : public QWidget {
  Q_OBJECT
public:
  // The header's gaps, top to bottom, in logical pixels; the description's only while it shows.
  struct HeaderSpacing {
    int top;
    int afterChip;
    int beforeDescription;
    int beforePages;
    int afterPages;
    int bottom;
  };
  static HeaderSpacing headerSpacing(DeviceFormFactor form);

  ProjectDetailScreenView(ProjectsScreenContext context, Project project, DeviceFormFactor form,
                          QWidget *parent = nullptr);

  const Project &project() const { return m_project; }
  InfoHintCard *hintCard() const { return m_hint; }
  // One row a listed page, in order.
  QList<QWidget *> pageRows() const;
  QToolButton *editButton() const { return m_edit; }
  QToolButton *moreButton() const { return m_more; }
  QPushButton *newPageButton() const { return m_newPage; }
  bool isRefreshing() const;
  // Only a centred spinner shows while the project list loads with nothing in it yet.
  bool isWaitingForProjects() const;
  // The guided tour's step on the first page; none without a tour.
  ProjectDetailTour *tour() const { return m_tour; }

private:
  void followList();
  void followPages();
  // A tap on a page's row.
  void openPage(const ProjectPage &page);
  // Follows the project's current page list, which a change of the open project's measurement
  // system replaces.
  void followPageList();
  ProjectPagesController &pages() const;

  ProjectsScreenContext m_context;
  Project m_project;
  QMetaObject::Connection m_pagesFollowed;
  bool m_tablet;
  bool m_listed = false; // the project was in the list last time it was looked at
  QToolButton *m_edit;
  QToolButton *m_more;
  ProjectStatusChip *m_chip = nullptr;
  AdaptiveNestedAppBar *m_appBar = nullptr; // tablets only
  QLabel *m_name;
  QLabel *m_description;
  InfoHintCard *m_hint;
  QVBoxLayout *m_rows;
  QPushButton *m_newPage;
  QVBoxLayout *m_headerColumn;
  QStackedLayout *m_stack;
  PullToRefresh *m_pull;
  ProjectDetailTour *m_tour = nullptr;
};

// The project's screen on phones.
class ProjectDetailScreenMobile final : public ProjectDetailScreenView {
  Q_OBJECT
public:
  ProjectDetailScreenMobile(ProjectsScreenContext context, Project project,
                            QWidget *parent = nullptr);
};

// The project's screen on tablets: the crumbs in the app bar, side padding 64.
class ProjectDetailScreenTablet final : public ProjectDetailScreenView {
  Q_OBJECT
public:
  ProjectDetailScreenTablet(ProjectsScreenContext context, Project project,
                            QWidget *parent = nullptr);
};

} // namespace tavrin

// The desktop page sidebar: the open project's pages as a tree of rows that open, rename in
// place and expand to the page's measurements; the automatic opening of the first page; and the
// chip that stands in for the sidebar while it is collapsed.
#pragma once

#include "canvas/model/canvas_page_opener.h"
#include "domain/perimeter_pricing_doc.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_state.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <optional>
#include <set>

class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace tavrin {

class PagePricingSource;
class CanvasEditorHandlers;
class LazyColumn;
class CanvasSession;
struct MeasurementRowServices;
class OpenPagePricing;
class ProjectPagesController;
class ProjectsSession;
class SnackbarService;

// What the sidebar and its rows use; all outlive the sidebar.
struct CanvasSidebarServices {
  CanvasSession &canvas;
  ProjectsSession &projects;
  ProjectActiveHolder &projectActive;
  SnackbarService &snackbar;
  CanvasEditorHandlers &handlers;
  // The perimeter pricing that gives the open page's wall rows; null: none shown.
  PagePricingSource *pricing = nullptr;
};

// How the sidebar and the screen open pages: the open project set, repairs and the page index
// through the projects session, stopping once `caller` is gone.
PageOpenHooks canvasPageOpenHooks(ProjectsSession *projects, ProjectActiveHolder *projectActive,
                                  QObject *caller);

class SidebarSectionHeader : public QWidget {
  Q_OBJECT
public:
  SidebarSectionHeader(const QString &title, bool showCollapse, std::function<void()> onCollapse,
                       QWidget *parent = nullptr);
  QToolButton *collapseButton() const { return m_collapse; }

private:
  QToolButton *m_collapse = nullptr;
};

class SidebarEmptyHint : public QWidget {
  Q_OBJECT
public:
  explicit SidebarEmptyHint(const QString &message, QWidget *parent = nullptr);
};

// Placeholder rows under a moving sheen while the first pages load.
class SidebarPagesShimmer : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 46;
  static constexpr int kRowMargin = 6;
  explicit SidebarPagesShimmer(int rows, QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int m_rows;
  double m_phase = 0;
  QVariantAnimation *m_sheen;
};

// Shown by the screen in place of the collapsed sidebar.
class CollapsedPagesChip : public QPushButton {
  Q_OBJECT
public:
  explicit CollapsedPagesChip(std::function<void()> onTap, QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;
};

class PageListTileDesktopView : public QFrame {
  Q_OBJECT
public:
  static constexpr int kLongPressMs = 500;

  PageListTileDesktopView(CanvasSidebarServices &services, Project project, ProjectPage page,
                          bool isExpanded, bool canExpand, std::function<void()> onToggleExpand,
                          QWidget *parent = nullptr);
  ~PageListTileDesktopView() override;

  // A newer build's values; the name follows unless it is being edited.
  void update(Project project, ProjectPage page, bool isExpanded, bool canExpand,
              std::function<void()> onToggleExpand);

  const ProjectPage &page() const { return m_page; }
  bool isActive() const;
  bool isMissingSource() const { return m_missingSource; }
  bool isEditingName() const { return m_isEditingName; }
  bool isHovered() const { return m_isHovered; }
  QLabel *nameLabel() const { return m_nameLabel; }
  // Made on the first rename.
  QLineEdit *nameField() const { return m_nameField; }
  QWidget *pill() const { return m_pill; }
  QLabel *pillText() const { return m_pillText; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refreshContent();
  void handleTileTap();
  void openPageActions();
  void startNameEdit();
  void commitNameEdit();
  static QCoro::Task<void> renamePage(QPointer<PageListTileDesktopView> tile,
                                      ProjectsSession &projects, QString name, ProjectPage page);
  static QCoro::Task<void> openPage(QPointer<PageListTileDesktopView> tile,
                                    CanvasSidebarServices &services, Project project,
                                    ProjectPage page);

  CanvasSidebarServices &m_services;
  Project m_project;
  ProjectPage m_page;
  bool m_isExpanded;
  bool m_canExpand;
  std::function<void()> m_onToggleExpand;
  bool m_missingSource = false;
  bool m_shownActive = false; // as last drawn
  bool m_isHovered = false;
  bool m_isEditingName = false;
  bool m_suppressTap = false;
  bool m_pressed = false;
  QLabel *m_warning;
  QLabel *m_nameLabel;
  QLineEdit *m_nameField = nullptr;
  QWidget *m_pill;
  QLabel *m_pillText;
  QLabel *m_arrow;
  QVariantAnimation *m_turn;
  QTimer *m_longPress;
};

class CanvasSidebarDesktop : public QFrame {
  Q_OBJECT
public:
  static constexpr int kWidth = 310;
  static constexpr int kShimmerRows = 4;
  static constexpr int kHeaderItems = 3; // the column's header, divider and tree

  explicit CanvasSidebarDesktop(CanvasSidebarServices services, QWidget *parent = nullptr);
  ~CanvasSidebarDesktop() override;

  // The row of a page, null when not made: rows are made only on and near the screen.
  PageListTileDesktopView *tileOf(const QString &pageId) const;
  // The row of a page scrolled to the top, made; null when the page is not listed.
  PageListTileDesktopView *revealTile(const QString &pageId);
  const std::set<QString> &expandedPageIds() const { return m_expandedPageIds; }
  QPushButton *loadMoreButton() const { return m_loadMore; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void scheduleRebuild();
  // Makes the rows on and near the visible part of the tree.
  void followScroll();
  void rebuild();
  void followPageList();
  void projectsListChanged();
  void buildPagesTree(const Project &project, const ProjectPagesController &list);
  void ensureActivePage(const Project &project, const ProjectPagesController &list);
  void scheduleExpandedPageSync(const Project &project, const std::vector<ProjectPage> &pages);
  void togglePageExpanded(const QString &pageId);
  void confirmDeleteMeasurement(const CanvasMeasurement &measurement);
  // What the open page's measurement rows read and change.
  MeasurementRowServices rowServices() const;
  void overscrolled(double pixels);
  static QCoro::Task<void> selectPage(QPointer<CanvasSidebarDesktop> sidebar,
                                      CanvasSidebarServices services, Project project,
                                      ProjectPage page);
  static QCoro::Task<void> refreshPages(QPointer<CanvasSidebarDesktop> sidebar,
                                        ProjectPagesController &list);

  CanvasSidebarServices m_services;
  std::set<QString> m_expandedPageIds;
  std::optional<QString> m_expandedProjectUid;
  bool m_expandedSyncScheduled = false;
  bool m_selectScheduled = false;
  bool m_rebuildScheduled = false;
  bool m_refreshing = false;
  double m_overscroll = 0;
  QString m_followedProjectUid;
  QPointer<ProjectPagesController> m_followedList;
  OpenPagePricing *m_pricing =
      nullptr; // read again at each rebuild: as the open page's rows were built
  std::vector<QString> m_listedProjectUids; // the projects list as last seen
  QScrollArea *m_scroll;
  QWidget *m_content;
  QVBoxLayout *m_column;
  LazyColumn *m_tree; // the page rows and their sections
  // An expanded page's section as last built: rebuilt only when what all its rows read changed;
  // else it keeps the rows whose measurements are unchanged.
  struct MeasurementsSection {
    int generation = 0; // part of the section's key, new when it is rebuilt
    ProjectPage page;
    bool full = false; // the open page's rows, else previews
    std::optional<PerimeterPricingDoc> pricing;
    // The rows read of the page only its ids, scale and system.
    bool sameAs(const MeasurementsSection &other) const {
      return page.uid == other.page.uid && page.projectUID == other.page.projectUID &&
             page.scale == other.page.scale &&
             page.measurementSystem == other.page.measurementSystem && full == other.full &&
             pricing == other.pricing;
    }
  };
  std::map<QString, MeasurementsSection> m_sections;
  int m_sectionGeneration = 0;
  QPointer<QPushButton> m_loadMore;
};

} // namespace tavrin

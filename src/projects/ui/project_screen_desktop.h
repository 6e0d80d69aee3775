// The desktop home of a signed-in user: the header with the sync and "New Project" buttons, the
// "All", "In progress" and "Completed" tabs kept in step with a three-page view of project grids,
// and a hint card.
#pragma once

#include "domain/responsive_context.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/projects_screen_context.h"

#include "support/coro.h"
#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <functional>

class QPushButton;
class QToolButton;
class QWheelEvent;

namespace tavrin {

class AdaptiveIndicator;
struct AppTheme;
class InfoHintCard;
class ProjectsCollectionView;
class SearchResultsOverlay;
class ProjectsTour;

// The page view's and the tabs' ease-in-out curve: cubic (0.42, 0, 0.58, 1).
QEasingCurve projectTabsCurve();

// The 80-high header: title, sync button ("Sync from cloud"; a spinner while refreshing) and the
// "New Project" button, over a one-pixel divider.
class ProjectsDesktopAppBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 80;

  // Without `onCreate` there is no "New Project" button; with `onSearch` a search button
  // follows the sync button.
  ProjectsDesktopAppBar(const QString &title, std::function<void()> onRefresh,
                        std::function<void()> onCreate, std::function<void()> onSearch = {},
                        QWidget *parent = nullptr);
  void setRefreshing(bool refreshing);
  // Puts `widget` left of the sync button, `gap` from it.
  void addBeforeSync(QWidget *widget, int gap);
  // The room left of the title: 24 unless set.
  void setTitleSpacing(int spacing);
  QToolButton *syncButton() const { return m_sync; }
  QPushButton *newProjectButton() const { return m_create; }
  QToolButton *searchButton() const { return m_search; }
  AdaptiveIndicator *syncIndicator() const { return m_spinner; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QToolButton *m_sync;
  AdaptiveIndicator *m_spinner;
  QPushButton *m_create;
  QToolButton *m_search = nullptr;
};

// The tabs; the selected one sits on a white rounded rectangle that follows `position` (a page
// index, fractional while the pages move).
class ProjectTabBar : public QWidget {
  Q_OBJECT
public:
  // The rounded track behind the tabs.
  struct Track {
    double radius;
    QColor color; // may be translucent over the screen
  };
  // On phones and tablets (`touch`) the track is #767680 at 0.12 in the light theme, radius 14.
  static Track track(bool touch, const AppTheme &theme);

  ProjectTabBar(QStringList labels, bool touch, QWidget *parent = nullptr);
  int currentIndex() const { return m_current; }
  void setCurrentIndex(int index);
  void setPosition(double position);
  double position() const { return m_position; }
  QRect tabRect(int index) const;
  // As wide as the labels; the touch track stretches wider, sharing its width among the tabs.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  void tabTapped(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // Each tab as wide as its label with its padding, side by side.
  QRect labelTabRect(int index) const;

  QStringList m_labels;
  bool m_touch;
  int m_current = 0;
  double m_position = 0;
};

// Pages side by side, one shown; a horizontal drag or swipe moves between them.
class ProjectPageView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAnimationMs = 300;

  explicit ProjectPageView(std::vector<QWidget *> pages, QWidget *parent = nullptr);
  int page() const { return m_page; }
  double offset() const { return m_offset; }
  // Moves to `page` over 300 ms on the tabs' curve.
  void animateToPage(int page);
  QVariantAnimation *animation() const { return m_animation; }

signals:
  void offsetChanged(double offset);
  // The user settled on a page by dragging or swiping.
  void pageChanged(int page);

protected:
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  void setOffset(double offset);
  void settle(int page);

  std::vector<QWidget *> m_pages;
  QVariantAnimation *m_animation;
  double m_offset = 0;
  int m_page = 0;
  std::optional<QPointF> m_dragFrom;
  double m_dragStartOffset = 0;
};

// The top of `content`, shown whole unless scrolled away: `collapse` hides more of it, or shows
// it again, from the top down, as a list's first rows scroll away above the list.
class CollapsingHeader : public QWidget {
public:
  explicit CollapsingHeader(QWidget *content, QWidget *parent = nullptr);
  // How much of the content's top is hidden: 0 to the content's whole height.
  int collapsedBy() const { return m_collapsedBy; }
  bool isWhollyCollapsed() const;
  // Hides `pixels` more of the content (fewer when negative), within its height.
  void collapse(int pixels);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

protected:
  bool event(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  int contentHeight(int width) const;
  void place();

  QWidget *m_content;
  int m_collapsedBy = 0;
};

// The projects home in the form of a form factor: desktops show a grid under a header with
// "New Project"; phones and tablets a column of swipeable rows under a header with search, the
// phone-number card while the user has none, the hint only while the current tab has projects,
// and on phones a floating "New Project" button. Where the list would be too short to read under
// the phone-number card and the hint, they scroll away with the list and return at its top.
class ProjectScreenView : public QWidget {
  Q_OBJECT
public:
  explicit ProjectScreenView(ProjectsScreenContext context,
                             DeviceFormFactor form = DeviceFormFactor::desktop,
                             QWidget *parent = nullptr);
  ~ProjectScreenView() override;

  ProjectsDesktopAppBar *appBar() const { return m_appBar; }
  ProjectTabBar *tabBar() const { return m_tabs; }
  ProjectPageView *pageView() const { return m_pages; }
  InfoHintCard *hintCard() const { return m_hint; }
  // Phones and tablets: the card offering to add a phone number; null without one.
  QWidget *missingPhoneNudgeCard() const { return m_nudge; }
  // What holds the phone-number card and the hint.
  CollapsingHeader *listHeader() const { return m_listHeader; }
  // The tab's projects: a ProjectsGridViewDesktop on desktops, a ProjectsListView otherwise.
  template <typename View = ProjectsGridViewDesktop> View *grid(int index) const {
    return qobject_cast<View *>(m_grids.at(size_t(index)));
  }
  QPushButton *fab() const { return m_fab; }
  // Tablets: the app bar's search box and the results card it drops down; null elsewhere.
  QWidget *searchBox() const { return m_searchBox; }
  SearchResultsOverlay *searchResults() const;
  bool isRefreshing() const { return m_refreshing; }
  // The guided tour on phones and tablets; none on desktops or without a tour.
  ProjectsTour *tour() const { return m_tour; }

  void refreshProjects();
  void openCreateProject();
  // Tablets: drops the results card down from the search box.
  void openSearchCard();
  // Hands the list to the search and opens the search screen.
  void openSearch();

protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // A list this short under the whole header lets the header scroll away.
  static constexpr int kShortList = 200;

  // Scrolls the header with the current list: a wheel down hides the header before the list
  // moves, a wheel up at the list's top shows it again. Answers whether the header took it.
  bool scrollHeader(const QWheelEvent &wheel);
  void refreshHint();
  void onTabChanged(int index);
  void onPageChanged(int page);
  // The start's refresh is not forced and leaves the refreshing flag alone (no screen given).
  static QCoro::Task<void> refresh(QPointer<ProjectScreenView> screen,
                                   ProjectsScreenContext context, bool force);
  void setRefreshing(bool refreshing);

  ProjectsScreenContext m_context;
  ProjectsDesktopAppBar *m_appBar;
  ProjectTabBar *m_tabs;
  InfoHintCard *m_hint;
  QWidget *m_nudge = nullptr;
  CollapsingHeader *m_listHeader;
  DeviceFormFactor m_form;
  QString m_logName;
  std::array<ProjectsCollectionView *, 3> m_grids;
  QPushButton *m_fab = nullptr;
  QWidget *m_searchBox = nullptr;
  QPointer<SearchResultsOverlay> m_searchResults;
  ProjectPageView *m_pages;
  ProjectsTour *m_tour = nullptr;
  bool m_refreshing = false;
};

} // namespace tavrin

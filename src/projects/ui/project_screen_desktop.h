// The desktop home of a signed-in user: the header with the sync and "New Project" buttons, the
// "All", "In progress" and "Completed" tabs kept in step with a three-page view of project grids,
// and a hint card.
#pragma once

#include "projects/ui/projects_screen_context.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#ifndef Q_MOC_RUN // moc cannot parse the C++20 headers behind QCoro
#include <QCoro/QCoroTask>
#endif

#include <array>
#include <functional>

class QPushButton;
class QToolButton;

namespace tavrin {

class AdaptiveIndicator;
class InfoHintCard;
class ProjectsGridViewDesktop;

// The page view's and the tabs' ease-in-out curve: cubic (0.42, 0, 0.58, 1).
QEasingCurve projectTabsCurve();

// The 80-high header: title, sync button ("Sync from cloud"; a spinner while refreshing) and the
// "New Project" button, over a one-pixel divider.
class ProjectsDesktopAppBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 80;

  ProjectsDesktopAppBar(const QString &title, std::function<void()> onRefresh,
                        std::function<void()> onCreate, QWidget *parent = nullptr);
  void setRefreshing(bool refreshing);
  QToolButton *syncButton() const { return m_sync; }
  QPushButton *newProjectButton() const { return m_create; }
  AdaptiveIndicator *syncIndicator() const { return m_spinner; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QToolButton *m_sync;
  AdaptiveIndicator *m_spinner;
  QPushButton *m_create;
};

// The tabs; the selected one sits on a white rounded rectangle that follows `position` (a page
// index, fractional while the pages move).
class ProjectTabBar : public QWidget {
  Q_OBJECT
public:
  explicit ProjectTabBar(QStringList labels, QWidget *parent = nullptr);
  int currentIndex() const { return m_current; }
  void setCurrentIndex(int index);
  void setPosition(double position);
  double position() const { return m_position; }
  QRect tabRect(int index) const;
  QSize sizeHint() const override;

signals:
  void tabTapped(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QStringList m_labels;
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

class ProjectScreenDesktop : public QWidget {
  Q_OBJECT
public:
  explicit ProjectScreenDesktop(ProjectsScreenContext context, QWidget *parent = nullptr);

  ProjectsDesktopAppBar *appBar() const { return m_appBar; }
  ProjectTabBar *tabBar() const { return m_tabs; }
  ProjectPageView *pageView() const { return m_pages; }
  InfoHintCard *hintCard() const { return m_hint; }
  ProjectsGridViewDesktop *grid(int index) const { return m_grids.at(size_t(index)); }
  bool isRefreshing() const { return m_refreshing; }

  void refreshProjects();
  void openCreateProject();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void onTabChanged(int index);
  void onPageChanged(int page);
  // The start's refresh is not forced and leaves the refreshing flag alone (no screen given).
  static QCoro::Task<void> refresh(QPointer<ProjectScreenDesktop> screen,
                                   ProjectsScreenContext context, bool force);
  void setRefreshing(bool refreshing);

  ProjectsScreenContext m_context;
  ProjectsDesktopAppBar *m_appBar;
  ProjectTabBar *m_tabs;
  InfoHintCard *m_hint;
  std::array<ProjectsGridViewDesktop *, 3> m_grids;
  ProjectPageView *m_pages;
  bool m_refreshing = false;
};

} // namespace tavrin

// A project's row in the phone-style lists: a card that slides left over three actions (edit,
// status, delete), expands to its page previews, and offers recovery when the project's original
// file must be picked again.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"

#include <QMargins>
#include <QWidget>

#include "support/coro.h"

#include <functional>

class QLabel;
class QAbstractButton;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace tavrin {

class AppRouter;
class LocalDatabase;
class OpenPageCanvas;
class ProjectLocalController;

// Opening a page on the canvas from a list: the page takes the project's measurement system, the
// project becomes the open one, the canvas is cleared and the router goes to the project's canvas.
struct PageOpening {
  ProjectActiveHolder &projectActive;
  StateHolder<std::optional<ProjectPage>> &activePage;
  OpenPageCanvas &canvas;
  AppRouter &router;
};
void openProjectPage(PageOpening &opening, const Project &project, const ProjectPage &page);

// What a row uses; all must outlive it.
struct ProjectRowServices {
  ProjectLocalController &controller;
  LocalDatabase &db; // the project's recovery state
  std::function<void(const Project &)> openProject;
  std::function<void(const Project &)> showActions; // the project actions sheet
  std::function<void(const Project &, const ProjectPage &)> openPage;
};

// Three dots bouncing in turn, while a recovery runs.
class BouncingDots : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCycleMs = 1400;
  BouncingDots(int size, QColor color, QWidget *parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  int m_size;
  QColor m_color;
  QVariantAnimation *m_phase;
};

class ProjectSlidableItemMobile : public QWidget {
  Q_OBJECT
public:
  static constexpr double kPaneRatio = 0.75;
  static constexpr double kRadius = 16;
  static constexpr QRgb kEditColor = 0xFFA3A3A3;
  static constexpr QRgb kCompleteColor = 0xFF2BAA54;
  static constexpr QRgb kReopenColor = 0xFFFAB400;
  static constexpr QRgb kDeleteColor = 0xFFFF3B30;

  ProjectSlidableItemMobile(ProjectRowServices services, Project project,
                            QWidget *parent = nullptr);

  const Project &project() const { return m_project; }
  // Replaces the outer padding (left 20, bottom 14 by default).
  void setOuterPadding(QMargins padding);

  // How far the card is slid open, 0 (closed) to 1 (the whole pane shows).
  double slideRatio() const { return m_slide; }
  void setSlideRatio(double ratio);
  double cornerRadius() const;
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);

  // The pane's action buttons, in order: edit, status, delete.
  QList<QAbstractButton *> actions() const { return m_actions; }
  // The page lines shown while expanded.
  QList<QWidget *> pageLines() const;
  // The recover chip, null unless recovery is needed and none runs.
  QPushButton *recoverChip() const;
  bool showsRecoveryProgress() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *buildCard();
  QWidget *buildPane();
  void place();
  void showRecovery(const std::optional<RecoverUiState> &state);
  void refreshChevron();
  void toggleStatus();
  void confirmDelete();
  QCoro::Task<void> recover();
  void settle();

  ProjectRowServices m_services;
  Project m_project;
  QMargins m_padding{20, 0, 0, 14};
  double m_slide = 0;
  bool m_expanded = false;
  QWidget *m_clip;
  QWidget *m_card;
  QWidget *m_pane;
  QWidget *m_pages;
  QLabel *m_chevron;
  QWidget *m_trailing;
  QList<QAbstractButton *> m_actions;
  QPushButton *m_recoverChip = nullptr;
  BouncingDots *m_recovering = nullptr;
  ProjectNeedsRecovery *m_recovery;
  QVariantAnimation *m_settle;
  QTimer *m_longPress;
  std::optional<QPointF> m_dragFrom;
  double m_dragStartSlide = 0;
  bool m_dragged = false;
};

} // namespace tavrin

// A project's row in the phone and tablet lists: a card that slides left over three actions
// (edit, status, delete), expands to its page previews, and offers recovery when the project's
// original file must be picked again. The phone and tablet rows share it and differ in the pane's
// width, the action tiles, the card's layout and the delete confirmation's text.
#pragma once

#include "app/ui/modals.h"
#include "domain/project.h"
#include "domain/project_page.h"
#include "projects/model/open_page.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/project_state.h"
#include "support/task_scope.h"

#include <QMargins>
#include <QToolButton>
#include <QWidget>

#include "support/coro.h"

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QAbstractButton;
class QEvent;
class QPushButton;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace tavrin {

class AppRouter;
class LocalDatabase;
class OpenPageCanvas;
class ProjectLocalController;

// Opening a page on the canvas from a list: the page takes the project's measurement system, the
// project becomes the open one and the canvas is cleared. On desktops the router goes to the
// project's canvas; on phones and tablets the canvas is pushed over the list, so closing it comes
// back there.
struct PageOpening {
  ProjectActiveHolder &projectActive;
  OpenPage &openPage;
  OpenPageCanvas &canvas;
  AppRouter &router;
  // Where the page was tapped: its form factor picks the navigation; none: the platform's.
  const QWidget *from = nullptr;
};
void openProjectPage(PageOpening &opening, const Project &project, const ProjectPage &page);

// What a row uses; all must outlive it.
struct ProjectRowServices {
  ProjectLocalController &controller;
  LocalDatabase &db; // the project's recovery state
  std::function<void(const Project &)> openProject;
  // The project actions sheet, as a modal with these options.
  std::function<void(const Project &, const ModalOptions &)> showActions;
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

// A tap target that keeps its presses from what holds it (a swipe card): a release inside taps.
class TapArea : public QWidget {
  Q_OBJECT
public:
  explicit TapArea(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  std::function<void()> m_onTap;
};

// A swipe row's action: a white icon over its label on a coloured tile.
class SwipeActionButton : public QToolButton {
  Q_OBJECT
public:
  // Fills its slot; `roundEnd` rounds the right-hand corners (the pane's last action).
  SwipeActionButton(const QString &label, const QString &iconAsset, QRgb background,
                    bool roundEnd = false, QWidget *parent = nullptr);
  // A tile rounded on every corner, `inset` clear of its transparent slot's sides.
  // `padding` around its content: a low or narrow row keeps its label whole with less.
  SwipeActionButton(const QString &label, const QString &iconAsset, QRgb background, QMargins inset,
                    QMargins padding = QMargins(8, 10, 8, 10), QWidget *parent = nullptr);
  // Another action in the same tile (a status that changed while the pane is built).
  void setAction(const QString &label, const QString &iconAsset, QRgb background);

private:
  // `shape`: the tile's corners, margins and padding, as style sheet text.
  SwipeActionButton(const QString &label, const QString &iconAsset, QRgb background, QString shape,
                    QWidget *parent);

  QString m_shape;
};

// Slides a card over an end pane: a horizontal mouse drag (touches arrive as mouse events)
// moves it, a release settles it open or shut over 200 ms, a 500 ms hold without moving is a
// long press, and a tap closes an open card or taps a shut one. A drag up or down belongs to the
// list around the card, which lets the press go by a release off the card: that does nothing.
class SwipeGesture : public QObject {
  Q_OBJECT
public:
  static constexpr int kLongPressMs = 500;
  struct Handlers {
    std::function<double()> paneWidth;
    std::function<bool()> canSlide; // none: always
    std::function<void()> tap;
    std::function<void()> longPress;
  };
  SwipeGesture(QWidget *card, Handlers handlers);

  // How far the card is slid open, 0 (closed) to 1 (the whole pane shows).
  double ratio() const { return m_ratio; }
  void setRatio(double ratio);

signals:
  void moved(double ratio);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void settle();

  QWidget *m_card;
  Handlers m_handlers;
  double m_ratio = 0;
  QVariantAnimation *m_settle;
  QTimer *m_longPress;
  std::optional<QPointF> m_dragFrom;
  double m_dragStartRatio = 0;
  bool m_dragged = false;
};

// The row's shared implementation; ProjectSlidableItemMobile and ProjectSlidableItemTablet give
// it their form.
class ProjectSlidableItem : public QWidget {
  Q_OBJECT
public:
  static constexpr double kRadius = 16;
  static constexpr QRgb kEditColor = 0xFFA3A3A3;
  static constexpr QRgb kCompleteColor = 0xFF2BAA54;
  static constexpr QRgb kReopenColor = 0xFFFAB400;
  static constexpr QRgb kDeleteColor = 0xFFFF3B30;
  // The page previews fade and grow in, or out, over this time.
  static constexpr int kPagesFadeMs = 250;
  // A preview line's measurement count sits in a circle of this radius.
  static constexpr int kCountRadius = 12;

  // What differs between the phone and the tablet row.
  struct Form {
    double paneRatio;      // of the padded row's width
    QMargins padding;      // the default outer padding
    bool tiles;            // the actions are inset rounded tiles, not filled slots
    bool iconBesideLines;  // the document picture stands left of both text lines
    QString deleteMessage; // the delete confirmation's text
    bool plainEditModal;   // the swipe "Edit" opens the actions sheet with the modal's defaults
  };
  // How a long press opens the actions sheet: scroll-controlled, its corners rounded 36.
  static ModalOptions actionsSheetOptions();

  const Project &project() const { return m_project; }
  // Shows the project as it is now (the same project, by uid), in place: a slide, an expansion
  // and a press under way stay as they are.
  void setProject(Project project);
  const Form &form() const { return m_form; }
  // Replaces the form's outer padding.
  void setOuterPadding(QMargins padding);

  // How far the card is slid open, 0 (closed) to 1 (the whole pane shows).
  double slideRatio() const { return m_swipe->ratio(); }
  void setSlideRatio(double ratio);
  double cornerRadius() const;
  bool isExpanded() const { return m_expanded; }
  // At once, or as a tap on the pages toggle does: the previews fading in or out.
  void setExpanded(bool expanded, bool animated = false);
  // How far the page previews show, 0 (none) to 1 (in full, opaque).
  double pagesShown() const { return m_pagesShown; }

  // The pane's action buttons, in order: edit, status, delete.
  QList<QAbstractButton *> actions();
  // The page lines shown while expanded.
  QList<QWidget *> pageLines() const;
  // The recover chip, null unless recovery is needed and none runs.
  QPushButton *recoverChip() const;
  bool showsRecoveryProgress() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  ProjectSlidableItem(Form form, ProjectRowServices services, Project project, QWidget *parent);
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *buildCard();
  void ensurePane();
  void buildPageLines();
  void showPageLines();
  void place();
  void showRecovery(const std::optional<RecoverUiState> &state);
  void refreshChevron();
  void showPages(double shown);
  void toggleStatus();
  void confirmDelete();
  QCoro::Task<void> recover();

  Form m_form;
  ProjectRowServices m_services;
  Project m_project;
  QMargins m_padding;
  bool m_expanded = false;
  QWidget *m_clip;
  QWidget *m_card;
  QWidget *m_pane = nullptr;
  QWidget *m_pages = nullptr;
  double m_pagesShown = 0;
  QVariantAnimation *m_pagesFade = nullptr;
  QVBoxLayout *m_cardColumn = nullptr;
  QWidget *m_toggle = nullptr;
  QWidget *m_trailing = nullptr;
  QLayout *m_topRow = nullptr;
  QLayout *m_bottomRow = nullptr;
  QList<QAbstractButton *> m_actions;
  SwipeActionButton *m_statusAction = nullptr;
  QPushButton *m_recoverChip = nullptr;
  BouncingDots *m_recovering = nullptr;
  ProjectNeedsRecovery *m_recovery;
  SwipeGesture *m_swipe;
  TaskScope m_tasks; // last: a recovery that ends after the row went touches nothing of it
};

// The phone row: the pane takes three quarters of the row; padding left 20, bottom 14.
class ProjectSlidableItemMobile final : public ProjectSlidableItem {
  Q_OBJECT
public:
  static const Form kForm;
  // Laid out on a tablet (its search results), the row pads both sides.
  static constexpr QMargins kTabletPadding{64, 0, 64, 14};
  ProjectSlidableItemMobile(ProjectRowServices services, Project project,
                            QWidget *parent = nullptr);
};

// The tablet row: the pane takes 62 % of the row, its actions are rounded tiles; padding 64 each
// side, bottom 14.
class ProjectSlidableItemTablet final : public ProjectSlidableItem {
  Q_OBJECT
public:
  static const Form kForm;
  ProjectSlidableItemTablet(ProjectRowServices services, Project project,
                            QWidget *parent = nullptr);
};

} // namespace tavrin

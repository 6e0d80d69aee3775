/*
 * Paints the card of one project with its menu button, and turns pointer input into opening the
 * project, its actions sheet or its menu. A click calls the card's callback, a hold opens the
 * sheet through the button, and the menu's choices edit, delete or change the status through the
 * session's controller. Before the button opens a menu or a modal it emits covered, on which the
 * card gives up its press, hold and highlight. All cards share one pointer to the highlighted
 * card, so at most one is lit. setProject renews the copies held by card and button together.
 */
#include "projects/ui/project_grid_item_desktop.h"

#include "app/model/canvas_project_gate_model.h"
#include "app/model/snackbar_service.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/menu_choice.h"
#include "projects/model/error_text.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_widgets.h"
#include "support/clock.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace tavrin {
namespace {

// kPaddingX insets both ends of the card: the icon box from the left in paintEvent and the menu
// button from the right in resizeEvent.
constexpr int kPaddingX = 20;
constexpr int kIconBox = 24;
constexpr int kMenuSize = 28;

QColor cardFill(const AppTheme &theme) {
  return theme.isDark ? QColor::fromRgba(AppColors::cardDarkColor) : theme.surface;
}

QString elided(const QString &text, const QFont &font, int width) {
  // A narrow card can leave a negative text width, which is raised to 0 here.
  return QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

// The one card highlighted under the pointer.
QPointer<ProjectGridItemDesktop> &hoveredCard() {
  // A QPointer turns null when its card is destroyed, so setHovered never calls into a deleted
  // one.
  static QPointer<ProjectGridItemDesktop> card;
  return card;
}

} // namespace

QString projectCardSubtitle(const Project &project) {
  // The timestamp is turned into a day in the machine's local time zone, while the month name
  // stays English whatever the system language, as in "Updated Mar 5  •  12 pages".
  const QDate day =
      QDateTime::fromMSecsSinceEpoch(project.lastEdited.millisecondsSinceEpoch()).date();
  return "Updated " + QLocale(QLocale::English).toString(day, "MMM d") + "  \u2022  " +
         QString::number(project.totalPages) + " pages";
}

ProjectItemMenuButton::ProjectItemMenuButton(ProjectsScreenContext context, Project project,
                                             QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_project(std::move(project)) {
  setObjectName("projectMenuButton");
  setFixedSize(kMenuSize, kMenuSize);
  setToolTip("Project actions");
  setCursor(Qt::PointingHandCursor);
  makeAccessiblePress(
      this, toolTip(), [this] { openMenu(); }, QAccessible::ButtonMenu);
}

// popup does not block, so the menu is returned while still open and the choice arrives later
// through run. The menu deletes itself on closing; a caller must not keep the pointer beyond that.
QMenu *ProjectItemMenuButton::openMenu() {
  m_hovered = false; // the menu takes the pointer
  update();
  emit covered();
  const AppTheme &theme = AppTheme::current();
  auto *menu = new QMenu(this);
  menu->setObjectName("projectMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setMinimumWidth(200);
  // Without a frame, a system shadow and an opaque background, the corners outside the 18px radius
  // stay clear; otherwise the window's square would show behind them.
  menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  menu->setAttribute(Qt::WA_TranslucentBackground);
  // The colours are fixed as the menu is built. Each opening builds a new menu, so a change of
  // theme shows the next time it opens.
  menu->setStyleSheet(QString("QMenu { background: %1; border: 1px solid %2; border-radius: 18px;"
                              " padding: 8px; }"
                              "QMenu::item { padding: 10px 16px 10px 12px; border-radius: 10px;"
                              " color: %3; }"
                              "QMenu::item:selected { background: %4; }"
                              "QMenu::icon { padding-left: 8px; }")
                          .arg(theme.popup.name(), theme.border.name(), theme.onSurface.name(),
                               theme.isDark ? "#2A3140" : "#F2F4F7"));
  const auto add = [&](const QString &icon, const QString &label, ProjectMenuAction action) {
    QAction *entry =
        menu->addAction(QIcon(AppIcons::svg(icon, QSize(20, 20), theme.onSurface)), label);
    // Only the action is captured; run reads m_project when the choice is made.
    onMenuChoice(entry, this, [this, action] { run(action); });
  };
  add("assets/svgs/project/edit.svg", "Edit", ProjectMenuAction::rename);
  add("assets/svgs/project/delete.svg", "Delete", ProjectMenuAction::delete_);
  if (m_project.status == ProjectStatus::completed)
    add("assets/svgs/project/repeat.svg", "Mark Ongoing", ProjectMenuAction::toggleStatus);
  else
    add("assets/svgs/shared/check_outline.svg", "Mark Completed", ProjectMenuAction::toggleStatus);
  // Opens 8 below the button, at y = 28 + 8 = 36 in its coordinates.
  menu->popup(mapToGlobal(QPoint(0, height() + 8)));
  return menu;
}

// The rename action opens the whole actions sheet, the same one that a hold on the card opens, not
// the edit form directly.
void ProjectItemMenuButton::run(ProjectMenuAction action) {
  switch (action) {
  case ProjectMenuAction::rename:
    showEditSheet();
    break;
  case ProjectMenuAction::toggleStatus:
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle,
    // and it catches a failed update itself because nobody awaits it.
    toggleStatus(m_context, m_project);
    break;
  case ProjectMenuAction::delete_:
    confirmDelete();
    break;
  }
}

void ProjectItemMenuButton::showEditSheet() {
  emit covered();
  ModalOptions options = projectModalOptions();
  options.isScrollControlled = true;
  Methods::openAdaptiveModal(this, new ProjectActionsSheet(m_context, m_project), options);
}

// Context and project come by value, so they live in the coroutine's frame, and the body uses no
// member. It can therefore finish after the button has been destroyed during the wait.
QCoro::Task<void> ProjectItemMenuButton::toggleStatus(ProjectsScreenContext context,
                                                      Project project) {
  const ProjectStatus status = project.status == ProjectStatus::completed
                                   ? ProjectStatus::ongoing
                                   : ProjectStatus::completed;
  try {
    co_await context.session.controller().updateProjectStatus(project, status);
  } catch (...) {
    co_return; // a failed change from the card shows nothing
  }
  // Read after the await, so a selection made meanwhile is respected: if another project is active
  // by now, the uids differ and it is left alone. Otherwise only the status and the edit time
  // change, on the selection's own copy.
  const std::optional<Project> active = context.selection.activeProject();
  if (active && active->uid == project.uid)
    context.selection.setActiveProject(
        active->copyWith({.status = status, .lastEdited = context.clock.now()}));
  context.snackbar.show(QString("Project marked as ") +
                        (status == ProjectStatus::completed ? "Completed" : "Ongoing") + ".");
}

void ProjectItemMenuButton::confirmDelete() {
  emit covered();
  const ConfirmationDialog::Content content{
      "assets/svgs/delete_fill.svg", "Delete Project",
      "This project will be removed, this action\ncannot be reversed.", "Yes, Delete",
      "No, Go back"};
  // Both callbacks need the dialog, which does not exist until its constructor, which takes them,
  // returns. They share this holder, filled just afterwards; capturing the pointer directly would
  // capture it unset. The QPointer inside does not own the dialog.
  auto holder = std::make_shared<QPointer<QWidget>>();
  // Copies for the callbacks, which thus do not depend on this button: deleting the project may
  // take its card away.
  const ProjectsScreenContext context = m_context;
  const Project project = m_project;
  auto *dialog = new ConfirmationDialog(
      content,
      [holder, context, project] {
        // The confirmation closes before the deletion is tried, so success and failure alike are
        // reported by the snackbar alone.
        ModalOverlay::pop(*holder);
        try {
          context.session.controller().deleteProject(project);
        } catch (...) {
          qCWarning(lcProjects).noquote() << "[ProjectDelete] failed project=" + project.uid +
                                                 " error=" + errorTextOf(std::current_exception());
          context.snackbar.show("Failed to delete project.");
          // Keeps the success message from following the failure one.
          return;
        }
        context.snackbar.show("Project deleted successfully.");
      },
      [holder] { ModalOverlay::pop(*holder); });
  *holder = dialog;
  Methods::openAdaptiveModal(this, dialog, projectModalOptions());
}

void ProjectItemMenuButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  if (m_hovered) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.isDark ? QColor(0xFF2A3140) : QColor(0xFFF2F4F7));
    painter.drawEllipse(rect());
  }
  // The 16px glyph is centred in the 28px button at an offset of (28 - 16) / 2 = 6.
  painter.drawPixmap(
      (width() - 16) / 2, (height() - 16) / 2,
      AppIcons::svg("assets/svgs/shared/more_horiz.svg", QSize(16, 16), theme.onSurface));
}

void ProjectItemMenuButton::mouseReleaseEvent(QMouseEvent *event) {
  // A release after dragging off the button still arrives here, but with a position outside the
  // rectangle, and opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    openMenu();
}

void ProjectItemMenuButton::enterEvent(QEnterEvent *) {
  m_hovered = true;
  update();
}

void ProjectItemMenuButton::leaveEvent(QEvent *) {
  m_hovered = false;
  update();
}

// Members are initialised in the order the class declares them, so m_project must be declared
// ahead of m_subtitle and m_menu, which read it here after the argument has been moved away.
ProjectGridItemDesktop::ProjectGridItemDesktop(ProjectsScreenContext context, Project project,
                                               std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_project(std::move(project)), m_subtitle(projectCardSubtitle(m_project)),
      m_onTap(std::move(onTap)), m_menu(new ProjectItemMenuButton(context, m_project, this)),
      m_holdTimer(context.timers.createTimer([this] { held(); })) {
  ensureProjectsScreenAssets();
  setObjectName("projectGridItem");
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(m_project.name);
  makeAccessiblePress(this, {}, [this] {
    if (m_onTap)
      m_onTap();
  });
  setMouseTracking(true); // a move over the card brings back a highlight a modal took
  // The release may go to the menu or modal, so the pending press and hold end here. m_held is
  // deliberately untouched: held sets it just before its sheet emits this signal, and the release
  // that follows still has to find it.
  connect(m_menu, &ProjectItemMenuButton::covered, this, [this] {
    m_holdTimer->stop();
    m_pressed = false;
    setHovered(false);
  });
}

ProjectGridItemDesktop::~ProjectGridItemDesktop() = default;

// The subtitle, the accessible name and the button's copy all derive from the project and must
// change with it; an equal project costs no repaint.
void ProjectGridItemDesktop::setProject(Project project) {
  if (project == m_project)
    return;
  m_project = std::move(project);
  m_subtitle = projectCardSubtitle(m_project);
  setAccessibleName(m_project.name);
  m_menu->setProject(m_project);
  update();
}

void ProjectGridItemDesktop::resizeEvent(QResizeEvent *) {
  // A card 400 wide and 80 high puts the button at x = 400 - 20 - 28 = 352, y = 26. paintEvent
  // measures the pill and the text from this position.
  m_menu->move(width() - kPaddingX - kMenuSize, (height() - kMenuSize) / 2);
}

void ProjectGridItemDesktop::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  // A 1px pen is centred on its path, so the half-pixel inset keeps the whole border inside the
  // widget and on one row of pixels.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(cardFill(theme));
  painter.drawRoundedRect(card, 22, 22);
  if (m_hovered || m_pressed) {
    QColor tint = AppColors::blue(500);
    // A press outweighs a hover when both hold. The tint lies over the fill but under the icon,
    // pill and text, which are drawn later.
    tint.setAlphaF(m_pressed ? 0.08f : 0.03f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(card, 22, 22);
  }

  const int middle = height() / 2;
  const QRectF box(kPaddingX, middle - kIconBox / 2, kIconBox, kIconBox);
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.isDark ? QColor(0xFF2A3140) : AppColors::blue(50));
  painter.drawRoundedRect(box, 5, 5);
  painter.drawPixmap(box.center() - QPointF(8, 8),
                     AppIcons::svg("assets/svgs/project/document.svg", QSize(16, 16),
                                   theme.isDark ? Qt::white : AppColors::blue(500)));

  const QSize pill = projectStatusPillSize(m_project.status);
  const int pillX = m_menu->x() - 4 - pill.width();
  paintProjectStatusPill(painter, QPoint(pillX, middle - pill.height() / 2), m_project.status,
                         theme.isDark);

  // The text gets what the other parts leave. With the button at 352 and a pill 80 wide, pillX is
  // 352 - 4 - 80 = 268, textX is 20 + 24 + 12 = 56 and the width is 268 - 12 - 56 = 200.
  const int textX = kPaddingX + kIconBox + 12;
  const int textWidth = pillX - 12 - textX;
  const QFont nameFont = appFont(16, 600);
  const QFont subtitleFont = appFont(13);
  const int nameHeight = QFontMetrics(nameFont).height();
  const int subtitleHeight = QFontMetrics(subtitleFont).height();
  // Centres both lines as one block: heights of 22 and 18 with the gap of 2 make 42, so the block
  // starts 21 above the middle.
  const int top = middle - (nameHeight + 2 + subtitleHeight) / 2;
  painter.setFont(nameFont);
  painter.setPen(theme.onSurface);
  painter.drawText(QRect(textX, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(m_project.name, nameFont, textWidth));
  painter.setFont(subtitleFont);
  painter.setPen(theme.isDark ? theme.hint : AppColors::grey(300));
  painter.drawText(QRect(textX, top + nameHeight + 2, textWidth, subtitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, elided(m_subtitle, subtitleFont, textWidth));
}

void ProjectGridItemDesktop::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  m_pressed = true;
  // Clears a mark left by an earlier hold whose release never reached the card; otherwise this
  // press's own release would be swallowed.
  m_held = false;
  m_holdTimer->start(kHoldDuration);
  update();
}

void ProjectGridItemDesktop::mouseReleaseEvent(QMouseEvent *event) {
  m_holdTimer->stop();
  // Tested before m_pressed, because the sheet's covered signal has already cleared that one.
  // Returning here keeps the end of a hold from also opening the project.
  if (m_held) {
    m_held = false; // the hold opened the sheet already
    return;
  }
  if (!m_pressed)
    return QWidget::mouseReleaseEvent(event);
  m_pressed = false;
  update();
  // The callback comes last, after the card's own state is settled, since it may lead away from
  // this card.
  if (rect().contains(event->position().toPoint()) && m_onTap)
    m_onTap();
}

void ProjectGridItemDesktop::held() {
  // The press may have been given up through covered before the timer's call arrives.
  if (!m_pressed)
    return;
  // Marked before the sheet opens, so that the coming release counts as the end of a hold and not
  // as a click.
  m_held = true;
  m_menu->showEditSheet();
}

bool ProjectGridItemDesktop::event(QEvent *event) {
  switch (event->type()) {
  case QEvent::Enter:
    setHovered(true);
    break;
  case QEvent::MouseMove:
    // While the button is still down after a hold, m_held keeps small moves from lighting the card
    // again.
    if (!m_hovered && !m_held)
      setHovered(true);
    break;
  case QEvent::Leave:
  case QEvent::Hide:
    setHovered(false);
    break;
  default:
    break;
  }
  // The base still gets the event, as it is what dispatches to the press, release, paint and
  // resize handlers above.
  return QWidget::event(event);
}

// The new card may be entered before the old one is left. Going from A to B, B switches A off and
// takes the pointer; A's late Leave then finds that current is not A and leaves B's highlight
// alone.
void ProjectGridItemDesktop::setHovered(bool hovered) {
  QPointer<ProjectGridItemDesktop> &current = hoveredCard();
  // The nested call clears the shared pointer through the same reference and goes no deeper, since
  // it passes false.
  if (hovered && current && current != this)
    current->setHovered(false);
  if (hovered)
    current = this;
  else if (current == this)
    current = nullptr;
  // Checked only after the shared pointer is settled, so that it is right even when this card's
  // own flag does not change and no repaint is needed.
  if (m_hovered == hovered)
    return;
  m_hovered = hovered;
  update();
}

} // namespace tavrin

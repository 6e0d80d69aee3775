// One project card of the desktop grid and its menu: edit, delete, mark ongoing or completed.
#pragma once

#include "domain/project.h"
#include "projects/ui/projects_screen_context.h"

#include "support/coro.h"
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;

namespace tavrin {

// "Updated " + the last-edited day as "MMM d" in English + "  •  " + the page total + " pages".
QString projectCardSubtitle(const Project &project);

// A 28 × 28 "more" button whose popup menu lists the project's actions.
class ProjectItemMenuButton : public QWidget {
  Q_OBJECT
public:
  ProjectItemMenuButton(ProjectsScreenContext context, Project project, QWidget *parent = nullptr);

  void setProject(Project project) { m_project = std::move(project); }
  // Opens the menu 8 below the button; the menu closes itself.
  QMenu *openMenu();
  void run(ProjectMenuAction action);

  // The actions behind the entries.
  void showEditSheet();
  void confirmDelete();
  static QCoro::Task<void> toggleStatus(ProjectsScreenContext context, Project project);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

signals:
  // A menu or a modal of the button opened over the card.
  void covered();

private:
  ProjectsScreenContext m_context;
  Project m_project;
  bool m_hovered = false;
};

// The card: picture, name, "Updated …  •  n pages", status pill and menu, rounded 22. A click
// opens the project; a press held kHoldDuration opens its actions sheet instead, and its release
// opens nothing. It is highlighted only while the pointer is over it.
class ProjectGridItemDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kHoldDuration{500};

  ProjectGridItemDesktop(ProjectsScreenContext context, Project project,
                         std::function<void()> onTap, QWidget *parent = nullptr);
  ~ProjectGridItemDesktop() override;

  const Project &project() const { return m_project; }
  void setProject(Project project);
  ProjectItemMenuButton *menuButton() const { return m_menu; }
  bool isHighlighted() const { return m_hovered || m_pressed; }

protected:
  bool event(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  // One card at most is hovered: hovering one clears the last. A menu or a modal that takes the
  // pointer clears it too, since the card may never hear the pointer leave.
  void setHovered(bool hovered);
  void held();

  Project m_project;
  QString m_subtitle;
  std::function<void()> m_onTap;
  ProjectItemMenuButton *m_menu;
  std::unique_ptr<SingleShotTimer> m_holdTimer;
  bool m_hovered = false;
  bool m_pressed = false;
  bool m_held = false; // the press became a hold: its release opens nothing
};

} // namespace tavrin

// The desktop shell's two header bars and what they hold: the logo menu, the profile menu with
// sign-out, the open project's title and the project search.
#pragma once

#include "app/model/app_config.h"
#include "domain/project.h"
#include "support/task_scope.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace tavrin {

class AppContainer;
class AppRouter;
class AuthStateSource;
class CanvasCommands;
class DesktopUpdateService;
class PrimaryButton;

enum class CanvasLogoMenuItem { file, edit, view, helpAndAccount };

// The logo and a drop-down arrow; its menu's entries call `onSelected`.
class LogoMenuButton : public QToolButton {
  Q_OBJECT
public:
  explicit LogoMenuButton(std::function<void(CanvasLogoMenuItem)> onSelected,
                          QWidget *parent = nullptr);
};

// The avatar and a drop-down arrow; its menu shows the user, "Settings" and "Log out".
class ProfileMenuButton : public QToolButton {
  Q_OBJECT
public:
  static constexpr const char *kPlaceholderEmail = "user@example.com";

  ProfileMenuButton(AppContainer &container, AppRouter &router, QWidget *parent = nullptr);
  QString userName() const;
  QString userEmail() const;

  // Account settings in a modal, on its first tab.
  void openAccountDialog();
  // Asks "Log out" and signs out on confirmation; a failure keeps the dialog open.
  void confirmLogout();

private:
  AppContainer &m_container;
  AppRouter &m_router;
  AuthStateSource &m_auth;
};

// The document icon, the project name (elided within 260) and its status chip.
class CanvasProjectTitle : public QWidget {
  Q_OBJECT
public:
  CanvasProjectTitle(const Project &project, bool completed, QWidget *parent = nullptr);
};

// A header: padded 16 left and right, 16 top and 8 bottom, the search field at its right end.
class DesktopHeaderBar : public QWidget {
  Q_OBJECT
public:
  // Moves the shell's search field into this header.
  void placeSearchField(QWidget *field);

protected:
  explicit DesktopHeaderBar(QWidget *parent = nullptr);
  void paintEvent(QPaintEvent *event) override;
  QHBoxLayout *row() const { return m_row; }

private:
  QHBoxLayout *m_row;
};

// The profile menu and, when the version gate offers a desktop update and the container has
// the update service, an "Update" button; updater errors show as snackbars.
class ProjectsHeaderBar : public DesktopHeaderBar {
  Q_OBJECT
public:
  static constexpr QRgb kErrorColor = 0xFFFF5252; // red accent

  ProjectsHeaderBar(AppContainer &container, AppRouter &router, QWidget *parent = nullptr);
  ProfileMenuButton *profileMenu() const { return m_profile; }
  PrimaryButton *updateButton() const { return m_update; }
  // Shows the "Update" button for a desktop update, hides it otherwise.
  void setVersionGate(const VersionGateResult &gate);
  // Starts the update of the gate's feed and tells the outcome in a snackbar.
  QCoro::Task<void> onUpdatePressed();

private:
  QCoro::Task<void> refreshVersionGate();

  ProfileMenuButton *m_profile;
  QWidget *m_updateSlot;
  PrimaryButton *m_update;
  AppConfigProvider *m_config;
  QPointer<DesktopUpdateService> m_updater;
  VersionGateResult m_gate;
  TaskScope m_tasks; // last: a check that ends after the bar went touches nothing of it
};

class CanvasHeaderBar : public DesktopHeaderBar {
  Q_OBJECT
public:
  // `canvas` may be null: undo and redo stay disabled.
  CanvasHeaderBar(std::function<void(CanvasLogoMenuItem)> onLogoMenu, CanvasCommands *canvas,
                  std::function<void()> undo, std::function<void()> redo,
                  QWidget *parent = nullptr);
  // Builds the open project's menu button (edit, delete, mark ongoing or completed); without
  // one the header shows no menu.
  void setProjectMenuFactory(std::function<QWidget *(const Project &)> factory);
  // Shows the open project's menu and title, or none; the same project again changes nothing.
  void setProject(const std::optional<Project> &project);
  QWidget *projectMenu() const { return m_menu; }
  void refreshUndoRedo();
  QToolButton *undoButton() const { return m_undo; }
  QToolButton *redoButton() const { return m_redo; }

private:
  QPointer<CanvasCommands> m_canvas;
  QToolButton *m_undo;
  QToolButton *m_redo;
  QWidget *m_menuSlot;
  QWidget *m_titleSlot;
  QPointer<QWidget> m_menu;
  std::function<QWidget *(const Project &)> m_projectMenu;
  std::optional<Project> m_project;
};

} // namespace tavrin

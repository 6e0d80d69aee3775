// The frames around signed-in pages on tablets (a side rail) and phones (a bottom bar), and the
// frame that shows the one of the window's form factor, moving the page over when a resize
// crosses from one form factor to the other.
#pragma once

#include "app/ui/screen_registry.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace tavrin {

class AppRouter;
class LayoutSpecScope;

// Holds one routed body; a new body replaces (and deletes) the previous one.
class BodySlot : public QWidget {
  Q_OBJECT
public:
  explicit BodySlot(QWidget *parent = nullptr);
  void setBody(QWidget *body);
  // Gives the body up without deleting it; null when there is none.
  QWidget *takeBody();
  QWidget *body() const { return m_body; }

private:
  QVBoxLayout *m_layout;
  QWidget *m_body = nullptr;
};

// One area of the tablet rail: a tinted icon and a label in a rounded box, tinted when selected.
class TabletSideItem : public QAbstractButton {
  Q_OBJECT
public:
  TabletSideItem(const QString &label, const QString &iconAsset, std::function<void()> onTap,
                 QWidget *parent = nullptr);
  bool isSelected() const { return m_selected; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_icon;
  bool m_selected = false;
};

// The tablet frame: the rail with Projects, Account and "New Project" beside the body; the body
// alone on the canvas and calculator pages.
class TabletShell : public ShellFrame {
  Q_OBJECT
public:
  TabletShell(AppRouter &router, std::function<void()> newProject, QWidget *parent = nullptr);
  void setBody(QWidget *body) override;
  QWidget *takeBody() { return m_slot->takeBody(); }

  QWidget *rail() const { return m_rail; }
  TabletSideItem *projectsItem() const { return m_projects; }
  TabletSideItem *accountItem() const { return m_account; }
  QAbstractButton *newProjectButton() const { return m_newProject; }

protected:
  void mousePressEvent(QMouseEvent *event) override;

private:
  void follow();

  AppRouter &m_router;
  QWidget *m_rail;
  TabletSideItem *m_projects, *m_account;
  QAbstractButton *m_newProject;
  BodySlot *m_slot;
};

// One tab of the phone's bottom bar: icon over label, tinted when current.
class MobileTab : public QAbstractButton {
  Q_OBJECT
public:
  MobileTab(const QString &label, const QString &iconAsset, QWidget *parent = nullptr);
  bool isCurrent() const { return m_current; }
  void setCurrent(bool current);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_icon;
  bool m_current = false;
};

// The phone frame: the body over a bottom bar of Projects and Profile; no bar on the calculator.
class MobileShell : public ShellFrame {
  Q_OBJECT
public:
  explicit MobileShell(AppRouter &router, QWidget *parent = nullptr);
  void setBody(QWidget *body) override;
  QWidget *takeBody() { return m_slot->takeBody(); }

  int currentIndex() const { return m_index; }
  QWidget *bottomBar() const { return m_bar; }
  MobileTab *tab(int index) const { return m_tabs[index]; }
  // Selects tab `index` and goes to its area; the current tab again does nothing.
  void tapTab(int index);

private:
  void follow();
  void showIndex();

  AppRouter &m_router;
  int m_index = 0;
  BodySlot *m_slot;
  QWidget *m_bar;
  MobileTab *m_tabs[2];
};

// The application frame under the mobile target: the tablet or the phone shell by the enclosing
// layout scope's form factor, rebuilt in the other form when a resize crosses between them.
class TouchShellFrame : public ShellFrame {
  Q_OBJECT
public:
  // `newProject` opens the new-project sheet over the widget it is given.
  TouchShellFrame(AppRouter &router, std::function<void(QWidget *)> newProject,
                  QWidget *parent = nullptr);
  void setBody(QWidget *body) override;
  // The shown shell: a TabletShell or a MobileShell.
  ShellFrame *shell() const { return m_shell; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void choose();

  AppRouter &m_router;
  std::function<void(QWidget *)> m_newProject;
  QPointer<LayoutSpecScope> m_scope;
  QVBoxLayout *m_layout;
  ShellFrame *m_shell = nullptr;
  QWidget *m_pending = nullptr; // the body given before a shell was chosen
};

// The tablet "New Project" command: the screen registered as "CreateProjectSheetView" in an
// adaptive modal at most 0.9 of the window high; nothing when no feature registered it.
std::function<void(QWidget *)> newProjectCommand(const ScreenRegistry &screens,
                                                 const RouteContext &context);

} // namespace tavrin

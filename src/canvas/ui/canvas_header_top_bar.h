// The header bar floating over the top of the tablet and phone canvas: close, share and the page
// chip on the left, the undo and redo pill and the logo on the right, the help button below
// them. The chip opens the page chooser: a popup menu on phones, a dialog on tablets.
#pragma once

#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace tavrin {

class CanvasCommands;
class ChipTitle;

// What the header hands back; every member may be empty.
struct CanvasHeaderCallbacks {
  std::function<void(const ProjectPage &)> onPageSelected;
  std::function<void()> onPageMenuOpened;
  std::function<void()> onPageMenuCanceled;
  std::function<void(const ProjectPage &)> onPageMenuSelected;
  std::function<void()> onShare;
  std::function<void()> onClose;
  std::function<void()> onHelp; // none: no help button
  // Appended to each diagnostic line.
  std::function<QString()> debugSnapshot;
};

// One page of the chooser: the document icon, the name, and a dot after the open page's name.
class PagesMenuView : public QWidget {
  Q_OBJECT
public:
  PagesMenuView(const ProjectPage &page, bool isActive, QWidget *parent = nullptr);
  bool isActive() const { return m_active; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString m_name;
  bool m_active;
};

// The tablet's page chooser: "Select Page", a close button and one row per page; closes with
// the chosen page's index in the list it was given, or with no value.
class TabletPageSelectorDialog : public QWidget {
  Q_OBJECT
public:
  TabletPageSelectorDialog(const std::vector<ProjectPage> &pages,
                           const std::optional<ProjectPage> &activePage, QWidget *parent = nullptr);
  // The row of the page at `index`.
  QAbstractButton *row(int index) const;
  QAbstractButton *closeButton() const { return m_close; }

private:
  std::vector<QAbstractButton *> m_rows;
  QAbstractButton *m_close;
};

class CanvasHeaderTopBar : public QWidget {
  Q_OBJECT
public:
  // `commands` (may be null: undo and redo stay disabled) outlives the header. The tablet or
  // phone chooser follows the enclosing layout's form factor.
  CanvasHeaderTopBar(CanvasHeaderCallbacks callbacks, CanvasCommands *commands,
                     QWidget *parent = nullptr);

  void setPages(std::vector<ProjectPage> pages, std::optional<ProjectPage> activePage);
  void setTitle(const QString &title);
  const std::vector<ProjectPage> &pages() const { return m_pages; }
  QString title() const;

  // The chip's tap: the popup menu on phones, the dialog on tablets.
  void openPageChooser();
  // The bar's height, and the line under it for the help button (and the chip where the bar
  // has no room for it).
  QSize sizeHint() const override;
  // What rises over the canvas up to `top` (the bar's coordinates; none: nothing) hides the
  // controls whose bodies (their shadows aside) reach below it, until it comes down again.
  void setCoveredFrom(std::optional<int> top);
  // The page chip sits on the bar, not on the line under it.
  bool chipOnBar() const;

  QAbstractButton *closeButton() const { return m_close; }
  QAbstractButton *shareButton() const { return m_share; }
  QAbstractButton *pageChip() const { return m_chip; }
  QAbstractButton *undoButton() const { return m_undo; }
  QAbstractButton *redoButton() const { return m_redo; }
  QAbstractButton *helpButton() const { return m_help; }
  // The phone's popup while it is open.
  QMenu *pageMenu() const { return m_menu; }

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool event(QEvent *event) override;

private:
  void log(const QString &event) const;
  void openPhoneMenu();
  void openTabletDialog();
  void choose(const ProjectPage &page, const QString &how);
  void refreshHistory();
  void place();
  int barHeight() const;
  int leftButtonsWidth() const;
  int helpTop() const;

  CanvasHeaderCallbacks m_callbacks;
  CanvasCommands *m_commands;
  std::vector<ProjectPage> m_pages;
  std::optional<ProjectPage> m_active;
  std::optional<int> m_coveredFrom;
  QAbstractButton *m_close, *m_share, *m_chip, *m_undo, *m_redo, *m_help = nullptr;
  ChipTitle *m_chipText;
  QWidget *m_right, *m_logo;
  QMenu *m_menu = nullptr;
  TaskScope m_tasks; // last: a dialog answered after the bar went touches nothing of it
};

} // namespace tavrin

// The sheets that work on a project's pages: adding pages from a picked file, renaming a page,
// the page's actions, and the delete flow they run.
#pragma once

#include "domain/project.h"
#include "domain/project_page.h"

#include <QWidget>

class QLabel;

namespace tavrin {

class AddPageController;
class AddPageFileOptionView;
class CustomTextField;
class OpenPageCanvas;
class PrimaryButton;
class ProgressButton;
class ProjectLocalController;
class SettingsOptionTile;
class TavrinCircleIconButton;

class AddNewPageView : public QWidget {
  Q_OBJECT
public:
  AddNewPageView(AddPageController &controller, Project project, QWidget *parent = nullptr);

  AddPageFileOptionView *fileOptions() const { return m_fileOptions; }
  ProgressButton *addButton() const { return m_add; }
  TavrinCircleIconButton *closeButton() const { return m_close; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  AddPageFileOptionView *m_fileOptions;
  ProgressButton *m_add;
  TavrinCircleIconButton *m_close;
};

// Renames a page; cannot be closed while the name is saved.
class EditPageView : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kButtonColor = 0xFF0C6ECC; // blue 600: white reads on it at 5 : 1
  static constexpr QRgb kSavingColor = 0xFFE8E8E8;

  EditPageView(ProjectLocalController &controller, ProjectPage page, QWidget *parent = nullptr);

  CustomTextField *nameField() const { return m_name; }
  PrimaryButton *updateButton() const { return m_update; }
  bool isSaving() const { return m_saving; }

signals:
  // The new name was saved; the sheet closes.
  void renamed(const tavrin::ProjectPage &page);

private:
  void setSaving(bool saving);

  ProjectLocalController &m_controller;
  ProjectPage m_page;
  CustomTextField *m_name;
  PrimaryButton *m_update;
  TavrinCircleIconButton *m_close;
  bool m_saving = false;
};

// "Edit Page" and "Delete Page" for one page; the delete tile waits while the controller works.
// A rename made from it shows in its title.
class PageActionsSheet : public QWidget {
  Q_OBJECT
public:
  PageActionsSheet(ProjectLocalController &controller, ProjectPage page, QWidget *parent = nullptr);

  QLabel *title() const { return m_title; }
  SettingsOptionTile *editTile() const { return m_edit; }
  SettingsOptionTile *deleteTile() const { return m_delete; }

private:
  ProjectPage m_page;
  QLabel *m_title;
  SettingsOptionTile *m_edit;
  SettingsOptionTile *m_delete;
};

// Asks before deleting `page`; on confirming, deletes it behind a blocking spinner, then closes
// the modal holding `context` (the sheet the flow came from) and reports the outcome.
void showDeletePageFlow(QWidget *context, ProjectLocalController &controller,
                        const ProjectPage &page);

// Asks before clearing every measurement of `page`; clears them behind a blocking spinner.
void showClearMeasurement(QWidget *context, OpenPageCanvas &canvas, const ProjectPage &page);
// The rename sheet for `page`.
EditPageView *showEditPageSheet(QWidget *context, ProjectLocalController &controller,
                                const ProjectPage &page);

// The sheets as adaptive modals over `context`'s window.
void showAddNewPage(QWidget *context, AddPageController &controller, const Project &project);
void showPageActions(QWidget *context, ProjectLocalController &controller, const ProjectPage &page);

} // namespace tavrin

// The sheet of one project's actions (edit, mark ongoing or complete, delete) and the form that
// edits its name, description and measurement system.
#pragma once

#include "domain/project.h"
#include "projects/ui/projects_screen_context.h"

#include "support/coro.h"
#include <QPointer>
#include <QWidget>

namespace tavrin {

class CustomTextField;
class MeasurementOptionChip;
struct ModalOptions;
class PrimaryButton;
class ProjectLocalController;
class SettingsOptionTile;
class SnackbarService;

// "Mark Project as Ongoing" for a completed project, "Mark Project as Complete" otherwise.
QString statusActionLabel(ProjectStatus status);

class ProjectActionsSheet : public QWidget {
  Q_OBJECT
public:
  ProjectActionsSheet(const ProjectsScreenContext &context, Project project,
                      QWidget *parent = nullptr);

  SettingsOptionTile *editTile() const { return m_edit; }
  SettingsOptionTile *statusTile() const { return m_status; }
  SettingsOptionTile *deleteTile() const { return m_delete; }

  // Closes the confirmation, deletes under a blocking progress dialog, then closes the sheet
  // with a success message; a failure keeps the sheet and shows the error.
  void performDelete(QWidget *confirmation);

private:
  void refreshEnabled();
  void startDeleteFlow();
  void toggleStatus();
  static QCoro::Task<void> updateStatus(QPointer<ProjectActionsSheet> sheet,
                                        ProjectLocalController &controller,
                                        SnackbarService &snackbar, Project project);

  ProjectsScreenContext m_context;
  Project m_project;
  SettingsOptionTile *m_edit;
  SettingsOptionTile *m_status;
  SettingsOptionTile *m_delete;
};

class EditProjectView : public QWidget {
  Q_OBJECT
public:
  EditProjectView(const ProjectsScreenContext &context, Project project, QWidget *parent = nullptr);

  CustomTextField *nameField() const { return m_name; }
  CustomTextField *descriptionField() const { return m_description; }
  PrimaryButton *updateButton() const { return m_update; }
  MeasurementSystem selectedSystem() const { return m_selectedSystem; }
  void selectSystem(MeasurementSystem system);
  bool isSaving() const { return m_saving; }

private:
  void onSave();
  void setSaving(bool saving);
  static QCoro::Task<void> save(QPointer<EditProjectView> view, ProjectLocalController &controller,
                                QString name, QString description, MeasurementSystem system,
                                Project project);

  ProjectsScreenContext m_context;
  Project m_project;
  CustomTextField *m_name;
  CustomTextField *m_description;
  MeasurementOptionChip *m_imperial;
  MeasurementOptionChip *m_metric;
  PrimaryButton *m_update;
  MeasurementSystem m_selectedSystem;
  bool m_saving = false;
};

// Opens `project`'s EditProjectView over `context` as a modal with `options`; a window too short
// for the form scrolls it inside the modal.
void openEditProject(QWidget *context, const ProjectsScreenContext &screen, const Project &project,
                     ModalOptions options);

} // namespace tavrin

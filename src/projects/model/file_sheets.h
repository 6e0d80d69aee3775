// What the user enters in the create-project and add-page sheets, and the controllers that pick
// the plan file and hand it to the repository. A finished create or add emits `finished` (the
// sheet closes) and resets the state; a failure keeps every entry and the file.
#pragma once

#include "app/model/file_picker_service.h"
#include "domain/measurement_enums.h"
#include "domain/project.h"
#include "domain/user_preferences.h"

#include <QObject>
#include <QString>

#include "support/coro.h"
#include "support/task_scope.h"

#include <functional>
#include <optional>

namespace tavrin {

class ProjectRepo;

enum class FileStage { none, picked, uploading, uploaded, failed };

// The picked file and the progress of its work, as both sheets hold them.
struct FileProgress {
  std::optional<PickedFileResult> file;
  FileStage fileStage = FileStage::none;
  double progress = -1.0; // -1: indeterminate
  QString progressLabel;
  bool inProgress = false;
  std::optional<QString> errorMessage;

  // An empty field keeps the current value, except that `errorMessage` is always replaced and a
  // stage of none clears the file.
  struct Changes {
    std::optional<PickedFileResult> file;
    std::optional<FileStage> fileStage;
    std::optional<double> progress;
    std::optional<QString> progressLabel;
    std::optional<bool> inProgress;
    std::optional<QString> errorMessage;
  };
  FileProgress copyWith(Changes changes) const;
  bool operator==(const FileProgress &) const = default;
};

struct CreateProjectState : FileProgress {
  QString name;
  QString description;
  std::optional<MeasurementSystem> measurementSystem;

  CreateProjectState copyWith(FileProgress::Changes changes) const {
    return {FileProgress::copyWith(std::move(changes)), name, description, measurementSystem};
  }
  bool operator==(const CreateProjectState &) const = default;
};

struct AddPageState : FileProgress {
  AddPageState copyWith(FileStage stage, FileProgress::Changes changes = {}) const {
    changes.fileStage = stage;
    return {FileProgress::copyWith(std::move(changes))};
  }
  bool operator==(const AddPageState &) const = default;
};

// The snackbar that tells how many pages an add made: "1 page added." or "<n> pages added.".
QString pagesAddedMessage(int count);

// What a pick of type `custom` (PDFs) or `image` changes in a sheet's state: the file at stage
// picked, or stage failed with the error's text (the file kept); none when cancelled.
QCoro::Task<std::optional<FileProgress::Changes>> pickPlanFile(FilePickerService &picker,
                                                               PickerFileType type);

class CreateProjectController : public QObject {
  Q_OBJECT
public:
  static constexpr const char *kNoFileMessage = "Please select a PDF or an image";

  // `preferences` answers the signed-in user's preferences when a project is created.
  CreateProjectController(ProjectRepo &repo, FilePickerService &picker,
                          std::function<UserPreferences()> preferences, QObject *parent = nullptr);

  const CreateProjectState &state() const { return m_state; }

  void updateName(const QString &name);               // trimmed
  void updateDescription(const QString &description); // trimmed
  void setMeasurementSystem(MeasurementSystem system);
  // `custom`: a PDF; `image`: an image. A cancelled pick changes nothing.
  QCoro::Task<void> pickFile(PickerFileType type);
  void clearFile();
  // Ignored while a create runs. While the pages are made the label counts them:
  // "Creating project… 12/40".
  QCoro::Task<void> createProject();

signals:
  void stateChanged();
  void finished(); // the project was created: the sheet closes

private:
  void setState(CreateProjectState state);

  ProjectRepo &m_repo;
  FilePickerService &m_picker;
  std::function<UserPreferences()> m_preferences;
  CreateProjectState m_state;
  TaskScope m_tasks; // last: it ends first
};

class AddPageController : public QObject {
  Q_OBJECT
public:
  AddPageController(ProjectRepo &repo, FilePickerService &picker, QObject *parent = nullptr);

  const AddPageState &state() const { return m_state; }

  QCoro::Task<void> pickFile(PickerFileType type);
  void clearFile();
  // Adds the picked file's pages to `project`; without a file, or while an add runs, nothing
  // happens. While the pages are made the label counts them: "Preparing… 3/10".
  QCoro::Task<void> addPage(Project project);

signals:
  void stateChanged();
  void finished(int pagesAdded); // the sheet closes

private:
  void setState(AddPageState state);

  ProjectRepo &m_repo;
  FilePickerService &m_picker;
  AddPageState m_state;
  TaskScope m_tasks; // last: it ends first
};

} // namespace tavrin

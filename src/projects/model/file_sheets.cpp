/*
 * Drives both sheets through one cycle: a pick puts a file into the state, a create or add hands
 * it to the repository, and the outcome is written back as a stage. Each change builds a whole new
 * state and passes through setState, which signals it. Waits go through m_tasks.guard, and the
 * repository's progress callback checks the scope's lifetime, because the work can outlast the
 * controller. After a success the order is the uploaded state, then `finished`, then an empty
 * state.
 */
#include "projects/model/file_sheets.h"

#include "projects/model/error_text.h"
#include "projects/model/projects_log.h"
#include "sync/project_repo.h"

#include <QDebug>

#include <algorithm>
#include <memory>

namespace tavrin {

namespace {

// `label` with the count of pages made, and the bar's share.
FileProgress::Changes pageCount(const QString &label, int done, int total) {
  // 12 of 40 gives a share of 0.3 and a label ending in "12/40". A total of 0 gives -1, the
  // indeterminate bar, instead of a division by zero, and a count past the total stays at 1.0.
  return {.progress = total > 0 ? std::min(1.0, double(done) / total) : -1.0,
          .progressLabel = label + ' ' + QString::number(done) + '/' + QString::number(total)};
}

} // namespace

FileProgress FileProgress::copyWith(Changes changes) const {
  FileProgress next;
  // The new stage is settled first because the file below depends on it: a stage of none drops the
  // file even when `changes` brings one.
  next.fileStage = changes.fileStage.value_or(fileStage);
  next.file = next.fileStage == FileStage::none ? std::nullopt
              : changes.file                    ? std::move(changes.file)
                                                : file;
  next.progress = changes.progress.value_or(progress);
  next.progressLabel = changes.progressLabel.value_or(progressLabel);
  next.inProgress = changes.inProgress.value_or(inProgress);
  // Doesn't fall back on the current message, so the next change without an error, such as a
  // progress step, clears the old one.
  next.errorMessage = std::move(changes.errorMessage);
  return next;
}

QString pagesAddedMessage(int count) {
  return count == 1 ? QStringLiteral("1 page added.")
                    : QString::number(count) + QStringLiteral(" pages added.");
}

QCoro::Task<std::optional<FileProgress::Changes>> pickPlanFile(FilePickerService &picker,
                                                               PickerFileType type) {
  // Only a `custom` pick names an extension; another type passes an empty list and relies on
  // `type` itself.
  const QStringList allowed =
      type == PickerFileType::custom ? QStringList{QStringLiteral("pdf")} : QStringList{};
  try {
    std::optional<PickedFileResult> file = co_await picker.pickFile(type, allowed);
    if (!file)
      co_return std::nullopt;
    co_return FileProgress::Changes{.file = std::move(file), .fileStage = FileStage::picked};
  } catch (...) {
    // Carries no file, so copyWith keeps the one picked earlier.
    co_return FileProgress::Changes{.fileStage = FileStage::failed,
                                    .errorMessage = errorTextOf(std::current_exception())};
  }
}

CreateProjectController::CreateProjectController(ProjectRepo &repo, FilePickerService &picker,
                                                 std::function<UserPreferences()> preferences,
                                                 QObject *parent)
    : QObject(parent), m_repo(repo), m_picker(picker), m_preferences(std::move(preferences)) {}

void CreateProjectController::setState(CreateProjectState state) {
  m_state = std::move(state);
  // Emitted on each call, even when the new state equals the old one.
  emit stateChanged();
}

void CreateProjectController::updateName(const QString &name) {
  // Copies the state directly instead of through copyWith, so typing leaves an error message
  // standing.
  CreateProjectState next = m_state;
  next.name = name.trimmed();
  setState(std::move(next));
}

void CreateProjectController::updateDescription(const QString &description) {
  CreateProjectState next = m_state;
  next.description = description.trimmed();
  setState(std::move(next));
}

void CreateProjectController::setMeasurementSystem(MeasurementSystem system) {
  CreateProjectState next = m_state;
  next.measurementSystem = system;
  setState(std::move(next));
}

QCoro::Task<void> CreateProjectController::pickFile(PickerFileType type) {
  std::optional<FileProgress::Changes> changes =
      co_await m_tasks.guard(pickPlanFile(m_picker, type));
  // m_state is read only after the wait, so a name typed while the picker was open is kept.
  if (changes)
    setState(m_state.copyWith(std::move(*changes)));
}

void CreateProjectController::clearFile() {
  setState(m_state.copyWith({.fileStage = FileStage::none}));
}

QCoro::Task<void> CreateProjectController::createProject() {
  // inProgress is set before the first wait below, so a second call during a create ends here.
  if (m_state.inProgress)
    co_return;
  // A create needs the file's path as well as its bytes; a file without a path is answered like no
  // file. Stage and entries stay as they are.
  if (!m_state.file || !m_state.file->path) {
    setState(m_state.copyWith({.errorMessage = QString::fromUtf8(kNoFileMessage)}));
    co_return;
  }
  const QString label = QStringLiteral("Creating project…");
  setState(m_state.copyWith({.fileStage = FileStage::uploading,
                             .progress = -1.0,
                             .progressLabel = label,
                             .inProgress = true}));
  // The entries are copied once the state says uploading: each progress step replaces m_state, and
  // edits made during the create don't reach the project being made.
  const CreateProjectState entered = m_state;
  const PickedFileResult file = *entered.file;
  // A system chosen in the sheet wins; the user's preference is asked for only now, when none was
  // chosen.
  const MeasurementSystem system =
      entered.measurementSystem.value_or(m_preferences().measurementSystem);
  // The project is made even when the sheet closes meanwhile: the wait ends, not the making.
  try {
    co_await m_tasks.guard(m_repo.createProject(
        entered.description, system, entered.name, file.bytes, file.extension, file.type,
        *file.path, [this, alive = m_tasks.lifetime(), label](int done, int total) {
          // The repository may still report after the controller is destroyed; `this` may be used
          // only while the lifetime lasts.
          if (!alive.ended())
            setState(m_state.copyWith(pageCount(label, done, total)));
        }));
  } catch (const OwnerGone &) {
    // Must come before the catch-all, whose setState would touch a controller that no longer
    // exists.
    throw;
  } catch (...) {
    const QString text = errorTextOf(std::current_exception());
    qCDebug(lcProjects).noquote() << "[CreateProjectController] Error: " + text;
    // Lowering inProgress lets the user try again with the same entries and file.
    setState(m_state.copyWith(
        {.fileStage = FileStage::failed, .inProgress = false, .errorMessage = text}));
    co_return;
  }
  setState(m_state.copyWith({.fileStage = FileStage::uploaded,
                             .progress = 1.0,
                             .progressLabel = QStringLiteral("Done!"),
                             .inProgress = false}));
  // Listeners still see the uploaded state during this signal; the reset follows. A slot must not
  // delete the controller on the spot, since setState still runs on it; deleteLater is the way.
  emit finished();
  setState(CreateProjectState{});
}

AddPageController::AddPageController(ProjectRepo &repo, FilePickerService &picker, QObject *parent)
    : QObject(parent), m_repo(repo), m_picker(picker) {}

void AddPageController::setState(AddPageState state) {
  m_state = std::move(state);
  emit stateChanged();
}

QCoro::Task<void> AddPageController::pickFile(PickerFileType type) {
  std::optional<FileProgress::Changes> changes =
      co_await m_tasks.guard(pickPlanFile(m_picker, type));
  // The stage can be dereferenced because pickPlanFile sets one in each change it returns, picked
  // or failed.
  if (changes)
    setState(m_state.copyWith(*changes->fileStage, std::move(*changes)));
}

void AddPageController::clearFile() { setState(m_state.copyWith(FileStage::none)); }

QCoro::Task<void> AddPageController::addPage(Project project) {
  qCDebug(lcProjects).noquote() << "Adding page for project: " + project.name;
  qCDebug(lcProjects).noquote() << "Selected file: " +
                                       (m_state.file ? m_state.file->name : QStringLiteral("null"));
  // Unlike createProject, a missing file is passed over without an error message.
  if (!m_state.file || m_state.inProgress)
    co_return;
  const QString label = QStringLiteral("Preparing…");
  setState(m_state.copyWith(FileStage::uploading,
                            {.progress = -1.0, .progressLabel = label, .inProgress = true}));
  const PickedFileResult file = *m_state.file;
  // Shared with the progress callback, which may outlive this coroutine's frame. It holds the last
  // count reported: after 1, 2 and 3 of 3, `finished` carries 3; without a report it stays 0.
  auto made = std::make_shared<int>(0);
  // The pages are added even when the sheet closes meanwhile: the wait ends, not the adding.
  try {
    // A file without a path is handed on with an empty one, where createProject would refuse it.
    co_await m_tasks.guard(m_repo.addPage(
        file.bytes, file.extension, file.type, file.path.value_or(QString()), std::move(project),
        [this, alive = m_tasks.lifetime(), label, made](int done, int total) {
          *made = done;
          // The count above is stored in any case, as it lives in the shared integer; only the
          // state needs a living controller.
          if (!alive.ended())
            setState(m_state.copyWith(FileStage::uploading, pageCount(label, done, total)));
        }));
  } catch (const OwnerGone &) {
    // As in createProject, the members are out of reach once the owner is gone.
    throw;
  } catch (...) {
    const QString text = errorTextOf(std::current_exception());
    qCDebug(lcProjects).noquote() << "addPage error: " + text;
    setState(m_state.copyWith(FileStage::failed, {.inProgress = false, .errorMessage = text}));
    co_return;
  }
  setState(m_state.copyWith(
      FileStage::uploaded,
      {.progress = 1.0, .progressLabel = QStringLiteral("Done!"), .inProgress = false}));
  emit finished(*made);
  setState(AddPageState{});
}

} // namespace tavrin

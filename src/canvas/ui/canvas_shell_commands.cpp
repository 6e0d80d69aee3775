/*
 * Turns shell commands into calls on the user's canvas session, which may not exist yet when this
 * object is made. Until it does, the commands do nothing and the getters answer false, empty or
 * the identity matrix. connectSession, run at once or on the scope's ready signal, folds the
 * session's notifiers into the single changed signal. Undo and redo choose between two histories
 * by whether a drawing tool is active. Work that comes back as a task goes through logged, because
 * the callers drop the task and could not see it fail.
 */
#include "canvas/ui/canvas_shell_commands.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/undo_redo_measurements_notifier.h"

namespace tavrin {
namespace {

// Runs a command's task to its end; a failure is logged.
QCoro::Task<void> logged(QCoro::Task<void> task, QString what) {
  // Task and label are taken by value so that the coroutine owns them: the callers discard the
  // returned task, and a reference to their temporaries would dangle after the first suspension.
  try {
    co_await std::move(task);
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << what + " failed: " + QString::fromUtf8(error.what());
  }
}

} // namespace

CanvasShellCommands::CanvasShellCommands(CanvasScope &canvas, PreferencesLocalNotifier *preferences,
                                         QObject *parent)
    : CanvasCommands(parent), m_canvas(canvas), m_preferences(preferences) {
  // The session may have been built before this object; ready is waited for only when it was not.
  if (canvas.session())
    connectSession();
  else
    connect(&canvas, &CanvasScope::ready, this, &CanvasShellCommands::connectSession);
  if (preferences)
    connect(preferences, &PreferencesLocalNotifier::stateChanged, this, &CanvasCommands::changed);
}

void CanvasShellCommands::connectSession() {
  // Needs a session: the pointer is dereferenced without a test.
  CanvasSession &session = *m_canvas.session();
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this, &CanvasCommands::changed);
  connect(&session.localUndoRedo(), &LocalUndoRedoNotifier::stateChanged, this,
          &CanvasCommands::changed);
  connect(&session.history(), &UndoRedoMeasurementsNotifier::stateChanged, this,
          &CanvasCommands::changed);
  connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, this,
          &CanvasCommands::changed);
  // The sheet's mode counts because canUndo and canRedo answer false outside viewing.
  connect(&session.providers().draggableSheetMode, &StateHolderSignals::changed, this,
          &CanvasCommands::changed);
  // Answers read before the session existed were the empty ones, so listeners are told to read
  // again.
  emit changed();
}

bool CanvasShellCommands::toolActive() const {
  // Dereferences the session untested; canUndo and canRedo check it before they call here.
  return m_canvas.session()->canvas().state().mode != CanvasMeasurmentType::idle;
}

bool CanvasShellCommands::canUndo() const {
  const CanvasSession *session = m_canvas.session();
  if (!session || session->providers().draggableSheetMode.value() != MeasurementSheetMode::viewing)
    return false;
  // The two histories are not mixed: with a tool active and an empty undoList the answer is false,
  // even if the page's undoStack holds ten steps.
  return toolActive() ? !session->localUndoRedo().state().undoList.empty()
                      : !session->history().state().undoStack.empty();
}

bool CanvasShellCommands::canRedo() const {
  const CanvasSession *session = m_canvas.session();
  if (!session || session->providers().draggableSheetMode.value() != MeasurementSheetMode::viewing)
    return false;
  return toolActive() ? !session->localUndoRedo().state().redoList.empty()
                      : !session->history().state().redoStack.empty();
}

void CanvasShellCommands::undo() {
  // A true canUndo also proves that the session exists, so the calls below need no check of their
  // own.
  if (!canUndo())
    return;
  if (toolActive())
    m_canvas.session()->canvas().undoTemp();
  else
    logged(m_canvas.session()->pageMeasurements().undo(), "Undo");
}

void CanvasShellCommands::redo() {
  if (!canRedo())
    return;
  if (toolActive())
    m_canvas.session()->canvas().redoTemp();
  else
    logged(m_canvas.session()->pageMeasurements().redo(), "Redo");
}

std::optional<QSizeF> CanvasShellCommands::canvasViewSize() const {
  return m_canvas.session() ? m_canvas.session()->canvas().viewportSize() : std::nullopt;
}

QTransform CanvasShellCommands::viewMatrix() const {
  return m_canvas.session() ? m_canvas.session()->canvas().transformationController().value()
                            : QTransform();
}

void CanvasShellCommands::setViewMatrix(const QTransform &matrix) {
  if (m_canvas.session())
    m_canvas.session()->canvas().transformationController().setValue(matrix);
}

void CanvasShellCommands::fitPage() {
  CanvasSession *session = m_canvas.session();
  // No view size means nothing to fit to: both the background size and the transform are worked
  // out from it.
  const auto view = canvasViewSize();
  if (!session || !view)
    return;
  CanvasHelper::applyInitialTransform(
      CanvasHelper::determineBackgroundSize(session->fileProcessing().state(), *view, 1.0), *view,
      session->canvas(), session->providers().isInitialTransformed);
}

bool CanvasShellCommands::hasPageImage() const {
  return m_canvas.session() && m_canvas.session()->fileProcessing().state().background;
}

void CanvasShellCommands::applyViewTransform(CanvasViewTransform transform) {
  if (m_canvas.session())
    logged(m_canvas.session()->canvas().applyViewTransform(transform), "Turning the page");
}

void CanvasShellCommands::selectNoteTool() {
  if (m_canvas.session())
    m_canvas.session()->canvas().setMode(CanvasMeasurmentType::note);
}

bool CanvasShellCommands::showsMeasurementValues() const {
  return m_preferences && m_preferences->state().showMeasurementText;
}

void CanvasShellCommands::setShowMeasurementText(bool show) {
  // The flag is not kept here; showsMeasurementValues reads it back from the preferences' state.
  if (m_preferences)
    logged(m_preferences->setShowMeasurementText(show), "The values switch");
}

void addCanvasShellCommands(AppContainer &container) {
  container.addUserScopeBuilder([](AppContainer &scope, const QString &) {
    auto &canvas = scope.get<CanvasScope>();
    // find may come back null, which the constructor accepts for the preferences.
    scope.expose<CanvasCommands>(
        scope.emplace<CanvasShellCommands>(canvas, scope.find<PreferencesLocalNotifier>()));
  });
}

} // namespace tavrin

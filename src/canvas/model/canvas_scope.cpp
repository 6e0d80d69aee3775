/*
 * Fills a user's scope with the canvas objects and forwards calls from the projects side to the
 * session. The scope builder creates an empty CanvasScope and attaches it to the slot at once, but
 * leaves the session to a callback that runs when the projects scope is ready. Until then the
 * forwarding methods do nothing or answer empty, except clearing from outside, which throws.
 */
#include "canvas/model/canvas_scope.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/app_container.h"
#include "app/model/snackbar_service.h"
#include "app/model/sync_startup.h"
#include "cloud/cloud_app.h"
#include "cloud/page_file_service.h"
#include "projects/model/projects_session.h"
#include "storage/pdf_page_renderer.h"
#include "support/clock.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace tavrin {

// Emitted from the destructor body, before the members go, so directly connected slots can still
// use m_session.
CanvasScope::~CanvasScope() { emit closing(); }

// The session is stored before ready() goes out, so a listener finds session() set.
void CanvasScope::start(CanvasSessionServices services) {
  if (m_session)
    return;
  m_session = std::make_unique<CanvasSession>(services);
  emit ready();
}

void CanvasScope::applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                           const std::optional<Scale> &scale,
                                           MeasurementSystem system) {
  if (m_session)
    m_session->applyProjectMeasurements(measurements, scale, system);
}

void CanvasScope::clearCanvas() {
  if (m_session)
    m_session->clearCanvas();
}

bool CanvasScope::isBusy() const { return m_session && m_session->isBusy(); }

void CanvasScope::dropEntriesForPage(const QString &pageId) {
  if (m_session)
    m_session->dropEntriesForPage(pageId);
}

// As this is a coroutine, the exception is kept in the task and reaches the caller when it awaits;
// a silent return would look like a finished clearing.
QCoro::Task<void> CanvasScope::clearMeasurementsFromOutside(ProjectPage page) {
  if (!m_session)
    throw std::logic_error("No canvas is open.");
  co_await m_session->clearMeasurementsFromOutside(std::move(page));
}

std::optional<LoadedPageGeometry> CanvasScope::loadedGeometry() const {
  return m_session ? m_session->loadedGeometry() : std::nullopt;
}

void CanvasScope::markPageGeometryStored(const QString &pageId) {
  if (m_session)
    m_session->markPageGeometryStored(pageId);
}

namespace {

double screenPixelRatio() {
  const QScreen *screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

QUrl cloudBaseUrl(const AppContainer &scope) {
  const CloudApp *cloud = scope.find<CloudApp>();
  return cloud ? cloud->baseUrl() : QUrl();
}

void buildUserScope(AppContainer &scope, const QString &cacheDirectory) {
  auto &projects = scope.get<ProjectsScope>();
  auto &providers = scope.emplace<CanvasProviders>(projects.open());
  auto &renderer = scope.emplace<PdfPageRenderer>(); // before the session that draws with it
  auto &canvas = scope.emplace<CanvasScope>();
  // The projects session, built first, sees the canvas while it lives.
  auto &slot = scope.get<OpenPageCanvasSlot>();
  slot.attach(canvas, canvas);
  // The slot lets go while the session still exists. `slot` names an object of the scope, so the
  // captured reference outlasts this function.
  QObject::connect(&canvas, &CanvasScope::closing, &canvas, [&slot] { slot.detach(); });

  auto &startup = scope.get<AppSyncStartup>();
  const PreferencesLocalNotifier *preferences = scope.find<PreferencesLocalNotifier>();
  // The session needs the page store of a running projects session, hence the wait. The preferred
  // system and the pixel ratio are read when this runs, not when the scope is built; without
  // preferences the system is imperial.
  projects.whenReady(&canvas, [&scope, &startup, &canvas, &projects, &providers, &renderer,
                               preferences, cacheDirectory] {
    canvas.start(CanvasSessionServices{
        *startup.database(), renderer, providers, projects.session()->pageStore(),
        scope.get<SnackbarService>(), startup.connectivity(),
        preferences ? preferences->state().measurementSystem : MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.files = scope.find<PageFileService>(),
                                        .cacheDirectory = cacheDirectory,
                                        .devicePixelRatio = screenPixelRatio(),
                                        .cloudBaseUrl = cloudBaseUrl(scope)},
        Clock::system(), RandomSource::system()});
  });
}

} // namespace

// The builder keeps its own copy of the directory, since it runs after this call's argument may be
// gone.
void addCanvasServices(AppContainer &container, const QString &cacheDirectory) {
  container.addUserScopeBuilder([cacheDirectory](AppContainer &scope, const QString &) {
    buildUserScope(scope, cacheDirectory);
  });
}

} // namespace tavrin

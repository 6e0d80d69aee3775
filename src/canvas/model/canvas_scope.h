// The canvas in the provider container: every signed-in user's scope gets the canvas holders, the
// page renderer and, once the projects session runs, the canvas session over its page store.
// The projects session sees the canvas through the slot it put in the scope.
#pragma once

#include "canvas/model/canvas_session.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavrin {

class AppContainer;

// Holds the user's canvas session once the projects session runs. The projects session sees the
// canvas through this holder; until the session exists no page can be open, so it answers as an
// empty canvas. Added after the projects scope, it goes first.
class CanvasScope final : public QObject, public OpenPageCanvas, public PageGeometrySource {
  Q_OBJECT
public:
  using QObject::QObject;
  ~CanvasScope() override;

  // Builds the session; a second call does nothing.
  void start(CanvasSessionServices services);
  // Null until started.
  CanvasSession *session() const { return m_session.get(); }

  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                const std::optional<Scale> &scale,
                                MeasurementSystem system) override;
  void clearCanvas() override;
  bool isBusy() const override;
  void dropEntriesForPage(const QString &pageId) override;
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) override;
  std::optional<LoadedPageGeometry> loadedGeometry() const override;
  void markPageGeometryStored(const QString &pageId) override;

signals:
  void ready();
  // The session is about to go: whatever shows it lets go now.
  void closing();

private:
  std::unique_ptr<CanvasSession> m_session;
};

// Needs in `container`: AppSyncStartup, SnackbarService and the projects feature (its
// ProjectsScope and OpenPageCanvasSlot); reads the user's PreferencesLocalNotifier when an
// earlier step put one in the scope. Downloaded page files are kept under `cacheDirectory`. Add
// it after the projects feature.
void addCanvasServices(AppContainer &container, const QString &cacheDirectory);

} // namespace tavrin

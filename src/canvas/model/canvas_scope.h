// The canvas in the provider container: every signed-in user's scope gets the canvas holders, the
// page renderer, the page store over the open project and, once the local database is open, the
// canvas session. The projects session finds the canvas here as its OpenPageCanvas.
#pragma once

#include "canvas/model/canvas_session.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavrin {

class AppContainer;

// Holds the user's canvas session once the database is open. The projects session, built after
// it, is handed this holder; until the session exists no page can be open, so it answers as an
// empty canvas.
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

// Needs in `container`: AppSyncStartup and SnackbarService; reads the user's
// PreferencesLocalNotifier when an earlier step put one in the scope. Downloaded page files are
// kept under `cacheDirectory`. Add it before the projects feature, which finds the canvas.
void addCanvasServices(AppContainer &container, const QString &cacheDirectory);

} // namespace tavrin

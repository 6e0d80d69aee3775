// Scripted stand-ins for the page list and the project's page store, and a canvas wired to them.
#pragma once

#include "fake_connectivity.h"
#include "fake_snackbar.h"

#include "app/model/snackbar_service.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/model/local_undo_redo_notifier.h"
#include "canvas/model/page_measurements.h"
#include "projects/model/page_store.h"
#include "storage/pdf_page_renderer.h"
#include "storage_fixtures.h"
#include "support/virtual_time.h"
#include "sync/connectivity_check.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavrin::test {

// Holds an awaiting fake until `open` is called.
class Gate : public QObject {
  Q_OBJECT
public:
  bool closed = false;
  void open() {
    closed = false;
    emit opened();
  }
signals:
  void opened();
};

// Gives each added measurement the uid "m<n>"; `onAdd` runs before the add completes (a page
// list refreshes the canvas there). While `addGate` is closed an add waits for it.
class FakePageMeasurements : public PageMeasurements {
public:
  QCoro::Task<CanvasMeasurement> addMeasurement(CanvasMeasurement measurement) override {
    if (addGate.closed)
      co_await qCoro(&addGate, &Gate::opened);
    if (failAdds)
      throw std::runtime_error("offline");
    measurement.uid = QStringLiteral("m%1").arg(++m_next);
    added.push_back(measurement);
    if (onAdd)
      onAdd(measurement);
    co_return measurement;
  }
  QCoro::Task<void> updateMeasurement(CanvasMeasurement measurement) override {
    updated.push_back(std::move(measurement));
    co_return;
  }
  void setMeasurementSheetMode(MeasurementSheetMode mode) override { sheetModes.push_back(mode); }

  std::vector<CanvasMeasurement> added;
  std::vector<CanvasMeasurement> updated;
  std::vector<MeasurementSheetMode> sheetModes;
  std::function<void(const CanvasMeasurement &)> onAdd;
  bool failAdds = false;
  Gate addGate;

private:
  int m_next = 0;
};

// Page writes succeed unless `scaleFailure` is set; while `scaleGate` or `measurementsGate` is
// closed a write of that kind waits for it. A single edit is kept as a write of the page it
// leaves, with the edit beside it. Given the open page, it keeps it as the projects side does:
// an edit or scale shows on it at once, a whole list when written, and a failed write puts it
// back.
class FakePageStore : public PageStore {
public:
  explicit FakePageStore(OpenPage *openPage = nullptr) : m_openPage(openPage) {}

  QCoro::Task<void> updateProjectPageMeasurements(ProjectPage page, QString reason, bool) override {
    const auto before = show(page.uid, [&] { m_openPage->replace(page); });
    co_await putBackOnFailure(before, writeMeasurements(page, std::nullopt, std::move(reason)));
  }
  QCoro::Task<void> applyMeasurementEdit(ProjectPage page, MeasurementEdit edit, QString reason,
                                         bool) override {
    page.measurements = withEdit(std::move(page.measurements), edit);
    const auto before = show(page.uid, [&] { page = *m_openPage->apply(page.uid, edit); });
    co_await putBackOnFailure(
        before, writeMeasurements(std::move(page), std::move(edit), std::move(reason)));
  }
  QCoro::Task<void> writeMeasurements(ProjectPage page, std::optional<MeasurementEdit> edit,
                                      QString reason) {
    measurementWrites.push_back({page, reason, edit});
    if (measurementsGate.closed)
      co_await qCoro(&measurementsGate, &Gate::opened);
    if (onMeasurementsWrite)
      onMeasurementsWrite(page, reason);
    else
      upsertPageInState(page);
    co_return;
  }
  QCoro::Task<void> setProjectPageScale(ProjectPage page, std::optional<Scale> scale,
                                        std::optional<QSizeF>) override {
    const auto before = show(page.uid, [&] { m_openPage->setScale(page.uid, scale); });
    co_await putBackOnFailure(before, writeScale(page.uid, scale));
  }
  QCoro::Task<void> writeScale(QString pageId, std::optional<Scale> scale) {
    scaleWrites.push_back({pageId, scale});
    if (scaleGate.closed)
      co_await qCoro(&scaleGate, &Gate::opened);
    if (scaleFailure)
      std::rethrow_exception(scaleFailure);
    co_return;
  }
  QCoro::Task<std::optional<ProjectPage>> fetchPageById(QString, QString pageId) override {
    for (const auto &page : pages)
      if (page.uid == pageId)
        co_return page;
    co_return std::nullopt;
  }
  void upsertPageInState(const ProjectPage &page) override {
    for (auto &entry : pages)
      if (entry.uid == page.uid) {
        entry = page;
        return;
      }
    pages.push_back(page);
  }

  struct MeasurementWrite {
    ProjectPage page;
    QString reason;
    std::optional<MeasurementEdit> edit; // none: the whole list
  };
  struct ScaleWrite {
    QString pageId;
    std::optional<Scale> scale;
  };
  std::vector<MeasurementWrite> measurementWrites;
  std::vector<ScaleWrite> scaleWrites;
  std::vector<ProjectPage> pages;
  std::exception_ptr scaleFailure;
  Gate scaleGate;
  Gate measurementsGate;
  // Replaces the store's own handling of a measurements write (which keeps the page).
  std::function<void(const ProjectPage &, const QString &)> onMeasurementsWrite;

private:
  // Runs `change` on the open page when it is `pageId`; answers the page as it was.
  template <typename F> std::optional<ProjectPage> show(const QString &pageId, F &&change) {
    if (!m_openPage || !m_openPage->isOpen(pageId))
      return std::nullopt;
    std::optional<ProjectPage> before = m_openPage->page();
    change();
    return before;
  }
  QCoro::Task<void> putBackOnFailure(std::optional<ProjectPage> before, QCoro::Task<void> write) {
    try {
      co_await std::move(write);
    } catch (...) {
      if (before)
        m_openPage->replace(*before);
      throw;
    }
  }

  OpenPage *m_openPage;
};

struct CanvasRig {
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  LocalUndoRedoNotifier localUndoRedo;
  FakePageStore pageStore{&providers.openPage};
  FakePageMeasurements pageMeasurements;
  SeededRandomSource random{42};
  VirtualClock clock;
  CanvasNotifierMobile canvas{
      providers, localUndoRedo, pageStore, random, MeasurementSystem::imperial, clock};
  ViewportRegistration viewport; // as a canvas widget holds its registration

  CanvasRig() { canvas.setPageMeasurements(&pageMeasurements); }
  // An 800 × 600 viewport, registered while the rig lives.
  void useViewport() {
    viewport = canvas.registerViewport([] { return QSizeF(800, 600); });
  }
};

// The canvas with the real page list, history and in-drawing history over the fakes.
struct PageListRig {
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  LocalUndoRedoNotifier localUndoRedo;
  UndoRedoMeasurementsNotifier history;
  FakePageStore pageStore{&providers.openPage};
  FakeSnackbar snackbar;
  FakeConnectivity connectivity;
  VirtualClock clock;
  SeededRandomSource random{42};
  CanvasNotifierMobile canvas{
      providers, localUndoRedo, pageStore, random, MeasurementSystem::imperial, clock};
  FileMeasurementsLocalNotifier pageList{
      {providers, canvas, history, pageStore, clock, snackbar, connectivity}};

  explicit PageListRig(ProjectPage page) {
    canvas.setPageMeasurements(&pageList);
    pageStore.pages.push_back(page);
    providers.openPage.open(page);
  }
};

// The session the application builds, over a database, page cache and the fakes.
struct SessionRig {
  TempDatabase rows;
  QTemporaryDir cache;
  PdfPageRenderer renderer;
  OpenProjectPage openProjectPage;
  CanvasProviders providers{openProjectPage};
  FakePageStore pageStore{&providers.openPage};
  FakeSnackbar snackbar;
  FakeConnectivity connectivity;
  VirtualClock clock;
  SeededRandomSource random{42};
  CanvasSession session{CanvasSessionServices{
      *rows.db, renderer, providers, pageStore, snackbar, connectivity,
      MeasurementSystem::imperial,
      FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, clock, random}};

  // A page over plan-page.png (1800 × 1200 pixels) holding `measurements`.
  static ProjectPage planPage(const QString &uid, std::vector<CanvasMeasurement> measurements) {
    ProjectPage page;
    page.uid = uid;
    page.projectUID = "p1";
    page.localPath = QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png");
    page.type = ProjectFileType::image;
    page.measurements = std::move(measurements);
    return page;
  }
};

} // namespace tavrin::test

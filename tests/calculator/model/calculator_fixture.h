// The calculator against the in-process cloud: one device's local database, sync engine and
// calculator stores, and small pages of measurements.
#pragma once

#include "sync_engine_fixture.h"

#include "calculator/model/calculator_overlay_controller.h"
#include "calculator/model/volume_calculator_overlay_controller.h"
#include "domain/project_page.h"
#include "measurement_fixtures.h"
#include "sync/perimeter_pricing_repository.h"
#include "sync/perimeter_pricing_store.h"

namespace tavrin::test {

// A 10 × 5 ft area (0.1 ft per unit).
inline CanvasMeasurement areaMeasurement(const QString &uid) {
  // 100 × 50 units at 0.1 ft per unit give 10 × 5 ft, hence the area of 50 set below. Keep the two
  // in step when changing the rectangle.
  CanvasMeasurement m = plainArea(rectPoints(0, 0, 100, 50));
  m.uid = uid;
  m.label = "Area " + uid;
  m.area = 50;
  return m;
}

// The run is drawn at 10 units per foot to agree with the 0.1 scale of pageWith: the default 10 ft
// becomes 100 units.
inline CanvasMeasurement linearMeasurement(const QString &uid, double feet = 10) {
  CanvasMeasurement m = linearRun({{0, 0}, {feet * 10, 0}});
  m.uid = uid;
  m.label = "Run " + uid;
  m.linearDistance = feet;
  return m;
}

inline ProjectPage pageWith(const QString &id, std::vector<CanvasMeasurement> measurements,
                            MeasurementSystem system = MeasurementSystem::imperial) {
  ProjectPage page;
  page.uid = id;
  page.projectUID = "p1";
  page.name = "Page " + id;
  page.scale = uniformScale(0.1);
  // Counted before the vector is moved on the next line; afterwards its size could no longer be
  // relied on.
  page.measurementsCount = static_cast<int64_t>(measurements.size());
  page.measurements = std::move(measurements);
  page.measurementSystem = system;
  return page;
}

inline CalculatorRow priced(double cost, double markup = 0) {
  return CalculatorRow{.cost = cost, .markup = markup};
}

// The remotes read and write the cloud directly, while the stores work on the local database and
// sync engine. A test can therefore set up or check either side by itself.
class CalculatorTest : public SyncEngineTest {
protected:
  // The inputs and cloud helpers below all name "p1", so the project has to exist before any test
  // body runs.
  CalculatorTest() { addProject("p1"); }

  // The page is given both as the active page and as the only page in play; grouped() leaves the
  // active page unset.
  CalculatorInputs single(const ProjectPage &page) {
    return {.uid = uid, .projectId = "p1", .activePage = page, .pages = {page}, .grouped = false};
  }
  CalculatorInputs grouped(std::vector<ProjectPage> pages) {
    return {.uid = uid, .projectId = "p1", .pages = std::move(pages), .grouped = true};
  }
  // Each call builds a new controller over the same stores, so a second one in the same test
  // starts from what the first one saved.
  std::unique_ptr<CalculatorOverlayController> pricingController(CalculatorInputs inputs) {
    return std::make_unique<CalculatorOverlayController>(std::move(inputs), pricingRemote,
                                                         pricingStore, clock);
  }
  std::unique_ptr<VolumeCalculatorOverlayController> volumeController(CalculatorInputs inputs) {
    return std::make_unique<VolumeCalculatorOverlayController>(std::move(inputs), volumeRemote,
                                                               volumeStore, clock);
  }
  // Waits until every page in play has its first document.
  template <typename Controller>
  void awaitLoaded(Controller &controller, const std::vector<QString> &pageIds) {
    for (const QString &pageId : pageIds)
      EXPECT_TRUE(runTask(controller.awaitPageLoaded(pageId)));
  }
  // Asks the cloud and not the local store, so a save that is still queued does not show here.
  std::optional<CalculatorDoc> cloudPricing(const QString &pageId) {
    return runTask(pricingRemote.fetchOverlay(pageId, "p1", uid));
  }
  // Writes past the local store and its queue, which lets a test give the cloud rows that this
  // device has not seen.
  void putCloudPricing(const QString &pageId, const OrderedMap<CalculatorRow> &rows) {
    runTask(pricingRemote.upsertEntries(rows, pageId, "p1", {}, uid));
  }

  // These initialisers dereference the app, database and engine of the base fixture, which must
  // therefore be ready when its constructor ends.
  CalculatorOverlayRepository pricingRemote{*app, clock};
  VolumeCalculatorOverlayRepository volumeRemote{*app, clock};
  CalculatorOverlayStore pricingStore{*db, *engine, clock};
  VolumeCalculatorOverlayStore volumeStore{*db, *engine, clock};
  PerimeterPricingRepository perimeterRemote{*app};
  PerimeterPricingStore perimeterStore{*db, *engine, clock};
};

} // namespace tavrin::test

// The open-project controller on the projects fixture, with fakes for the canvas, the loaded
// page geometry, the snackbar and the platform's file pickers, and the lines it printed.
#pragma once

#include "fake_file_picker.h"
#include "fake_snackbar.h"
#include "log_capture.h"
#include "projects_fixture.h"

#include "app/model/file_picker_service.h"
#include "app/model/snackbar_service.h"
#include "projects/model/open_page.h"
#include "projects/model/open_page_ports.h"
#include "projects/model/project_local_controller.h"

#include <deque>

namespace tavrin {
inline void PrintTo(const ProjectState &state, std::ostream *out) {
  *out << "{isLoading: " << state.isLoading
       << ", error: " << state.error.value_or("none").toStdString() << "}";
}
} // namespace tavrin

namespace tavrin::test {

class FakeCanvas : public OpenPageCanvas {
public:
  void applyProjectMeasurements(const std::vector<CanvasMeasurement> &list,
                                const std::optional<Scale> &newScale,
                                MeasurementSystem newSystem) override {
    measurements = list;
    if (newScale)
      scale = newScale;
    system = newSystem;
    ++applied;
  }
  void clearCanvas() override { measurements.clear(); }
  bool isBusy() const override { return busy; }
  void dropEntriesForPage(const QString &pageId) override { dropped.push_back(pageId); }
  QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) override {
    cleared.push_back(page.uid);
    co_return;
  }

  std::vector<CanvasMeasurement> measurements;
  std::optional<Scale> scale;
  MeasurementSystem system = MeasurementSystem::imperial;
  int applied = 0;
  bool busy = false;
  std::vector<QString> dropped;
  std::vector<QString> cleared; // pages whose measurements were cleared
};

class FakeGeometry : public PageGeometrySource {
public:
  std::optional<LoadedPageGeometry> loadedGeometry() const override { return geometry; }
  void markPageGeometryStored(const QString &pageId) override { stored.push_back(pageId); }

  std::optional<LoadedPageGeometry> geometry;
  std::vector<QString> stored;
};

class ControllerFixture : public ProjectsFixture {
protected:
  ControllerFixture();
  ~ControllerFixture() override;

  void makeController();
  // Makes the stored page the open page and shows it on the canvas.
  void open(const QString &pageId);
  // Where a printed line starting with `prefix` is; -1 when none was printed.
  int printedAt(const QString &prefix) const;
  ProjectPage stored(const QString &pageId);

  FakeCanvas canvas;
  FakeGeometry geometry;
  FakeSnackbar snackbar;
  FakeFilePicker pickerPlatform;
  FilePickerService picker{pickerPlatform};
  OpenPage openPage;
  const OpenPage::Holder &activePage = openPage.holder();
  std::unique_ptr<ProjectLocalController> controller;
  LogCapture printed;
};

} // namespace tavrin::test

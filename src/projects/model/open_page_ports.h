// What the open-project controller needs of the open page's canvas and of its loaded file. The
// canvas model implements both.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/loaded_page_geometry.h"
#include "domain/measurement_enums.h"
#include "domain/project_page.h"
#include "domain/scale.h"

#include <QString>

#include "support/coro.h"

#include <optional>
#include <vector>

namespace tavrin {

class OpenPageCanvas {
public:
  virtual ~OpenPageCanvas() = default;
  // Shows `measurements` on the canvas; a scale of none keeps the current one.
  virtual void applyProjectMeasurements(const std::vector<CanvasMeasurement> &measurements,
                                        const std::optional<Scale> &scale,
                                        MeasurementSystem system) = 0;
  virtual void clearCanvas() = 0;
  // A shape is being drawn, or a measurement, label or note editor is open.
  virtual bool isBusy() const = 0;
  // Forgets the page-level undo steps of a page.
  virtual void dropEntriesForPage(const QString &pageId) = 0;
  // Removes every measurement of `page` and saves the empty list.
  virtual QCoro::Task<void> clearMeasurementsFromOutside(ProjectPage page) = 0;
};

class PageGeometrySource {
public:
  virtual ~PageGeometrySource() = default;
  // The size the open page's file load measured; none before a load.
  virtual std::optional<LoadedPageGeometry> loadedGeometry() const = 0;
  // The page's oriented size is stored: its geometry no longer reports it turned.
  virtual void markPageGeometryStored(const QString &pageId) = 0;
};

} // namespace tavrin

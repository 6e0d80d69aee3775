// The widgets the export panel builds from other pieces: the page thumbnail, the measurement
// badge, the preview's card and the close button. Each has a plain stand-in until its widget
// is plugged in.
#pragma once

#include "domain/project_page.h"

#include <QWidget>

#include <functional>

namespace tavrin {

struct PlanPdfExportParts {
  // The page's picture with its measurements drawn when `withMeasurements`.
  std::function<QWidget *(const ProjectPage &page, bool withMeasurements, QWidget *parent)>
      thumbnail;
  // The badge with the page's measurement count.
  std::function<QWidget *(const ProjectPage &page, QWidget *parent)> takeoffIndicator;
  // The card listing `page`'s measurements over the preview.
  std::function<QWidget *(const ProjectPage &page, QWidget *parent)> measurementsCard;
  // The header's close button; it calls `onClose`.
  std::function<QWidget *(std::function<void()> onClose, QWidget *parent)> closeButton;

  // Plain stand-ins for every part not given.
  static PlanPdfExportParts withStandIns(PlanPdfExportParts parts);
};

} // namespace tavrin

/*
 * Reduces a page list to a digest of the fields the calculators read, so that a new list can be
 * compared with the held one without keeping a second copy. The holder publishes a change only
 * when that digest moves.
 */
#include "calculator/model/grouped_calculator_pages.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_rows.h"

#include <algorithm>

namespace tavrin {
namespace {

std::optional<QRgb> argb(const std::optional<QColor> &color) {
  return color ? std::optional(color->rgba()) : std::nullopt;
}

} // namespace

void groupedCalculatorPageFingerprint(KeyWriter &key, const ProjectPage &page) {
  const auto &measurements = page.measurements;
  key.putText(page.uid);
  key.putText(page.projectUID);
  key.putText(page.name);
  // Counts only the measurements written below: a page with five, three of them calculator
  // measurements, writes 3.
  key.put(std::count_if(measurements.begin(), measurements.end(), isCalculatorMeasurement));
  key.put(page.type);
  key.putOptional(page.pdfPageIndex);
  key.put(page.measurementSystem);
  for (const CanvasMeasurement &m : measurements) {
    if (!isCalculatorMeasurement(m))
      continue;
    AreaPerimeterGeometry::writeKey(key, m, page.scale);
    key.putText(m.uid);
    key.putText(m.label);
    key.put(m.measurementType);
    key.put(m.pointCount);
    key.putOptional(m.area);
    key.putOptional(m.linearDistance);
    key.putOptional(m.version);
    key.putOptional(argb(m.outlineColor));
    key.putOptional(argb(m.fillColor));
  }
}

QString groupedCalculatorPagesFingerprint(const std::vector<ProjectPage> &pages) {
  // Kept between calls: a large project's key runs to megabytes.
  thread_local std::string bytes;
  bytes.clear();
  KeyWriter key(bytes);
  key.put(pages.size());
  for (const ProjectPage &page : pages)
    groupedCalculatorPageFingerprint(key, page);
  return keyDigest(bytes);
}

void GroupedCalculatorPages::update(std::vector<ProjectPage> pages) {
  QString fingerprint = groupedCalculatorPagesFingerprint(pages);
  // The new pages are kept even when the fingerprint is equal, so readers of pages() get current
  // loading flags; only the signal is held back.
  m_pages = std::move(pages);
  if (fingerprint == m_fingerprint)
    return;
  m_fingerprint = std::move(fingerprint);
  emit changed();
}

} // namespace tavrin

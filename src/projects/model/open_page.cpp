#include "projects/model/open_page.h"

#include <algorithm>

namespace tavrin {

std::vector<CanvasMeasurement> withEdit(std::vector<CanvasMeasurement> measurements,
                                        const MeasurementEdit &edit) {
  const QString &uid = edit.measurement.uid;
  const auto held = std::find_if(measurements.begin(), measurements.end(),
                                 [&](const CanvasMeasurement &m) { return m.uid == uid; });
  switch (edit.kind) {
  case MeasurementEdit::Kind::add:
    if (held == measurements.end())
      measurements.push_back(edit.measurement);
    else
      *held = edit.measurement;
    break;
  case MeasurementEdit::Kind::update:
    if (held != measurements.end())
      *held = edit.measurement;
    break;
  case MeasurementEdit::Kind::remove:
    if (held != measurements.end())
      measurements.erase(held);
    break;
  case MeasurementEdit::Kind::reorder:
    putInOrder(measurements, edit.order);
    break;
  }
  return measurements;
}

bool OpenPage::isOpen(const QString &pageId) const {
  const std::optional<ProjectPage> &open = m_page.value();
  return open && open->uid == pageId;
}

void OpenPage::open(std::optional<ProjectPage> page) { m_page.set(std::move(page)); }

bool OpenPage::replace(const ProjectPage &page) {
  if (!isOpen(page.uid))
    return false;
  m_page.set(page);
  return true;
}

std::optional<ProjectPage> OpenPage::change(const QString &pageId,
                                            const ProjectPage::Changes &changes) {
  if (!isOpen(pageId))
    return std::nullopt;
  m_page.set(m_page.value()->copyWith(changes));
  return m_page.value();
}

std::optional<ProjectPage> OpenPage::apply(const QString &pageId, const MeasurementEdit &edit) {
  if (!isOpen(pageId))
    return std::nullopt;
  return replaceMeasurements(pageId, withEdit(m_page.value()->measurements, edit));
}

std::optional<ProjectPage>
OpenPage::replaceMeasurements(const QString &pageId, std::vector<CanvasMeasurement> measurements) {
  const auto count = int64_t(measurements.size());
  return change(pageId, {.measurements = std::move(measurements), .measurementsCount = count});
}

std::optional<ProjectPage> OpenPage::setScale(const QString &pageId,
                                              const std::optional<Scale> &scale,
                                              std::optional<double> sheetWidthPts,
                                              std::optional<double> sheetHeightPts) {
  return change(pageId, {.scale = scale,
                         .clearCanvasScale = !scale,
                         .pdfPageWidthPts = sheetWidthPts,
                         .pdfPageHeightPts = sheetHeightPts});
}

std::optional<ProjectPage> OpenPage::rename(const QString &pageId, const QString &name) {
  return change(pageId, {.name = name});
}

} // namespace tavrin

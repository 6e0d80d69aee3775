#include "calculator/model/grouped_calculator_pages.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_rows.h"
#include "support/bytes_hash.h"

#include <QStringList>

namespace tavrin {
namespace {

QString numberText(const std::optional<double> &value) {
  return value ? QString::number(*value, 'g', 17) : QString();
}

QString colorText(const std::optional<QColor> &color) {
  return color ? QString::number(color->rgba()) : QString();
}

QString geometryFingerprint(const CanvasMeasurement &measurement, const std::optional<Scale> &scale) {
  try {
    return AreaPerimeterGeometry::fingerprint(measurement, scale);
  } catch (const std::exception &) {
    return QStringLiteral("invalid-geometry");
  }
}

} // namespace

QString groupedCalculatorPageFingerprint(const ProjectPage &page) {
  const std::vector<CanvasMeasurement> measurements = calculatorMeasurementsFor(page.measurements);
  QStringList parts{page.uid,
                    page.projectUID,
                    page.name,
                    QString::number(measurements.size()),
                    projectFileTypeName(page.type),
                    page.pdfPageIndex ? QString::number(*page.pdfPageIndex) : QString(),
                    measurementSystemName(page.measurementSystem)};
  for (const CanvasMeasurement &m : measurements) {
    const QStringList fields{m.uid,
                             m.label,
                             canvasMeasurmentTypeName(m.measurementType),
                             QString::number(m.pointCount),
                             numberText(m.area),
                             numberText(m.linearDistance),
                             m.version ? QString::number(*m.version) : QString(),
                             colorText(m.outlineColor),
                             colorText(m.fillColor)};
    parts.push_back(geometryFingerprint(m, page.scale) + "~" + fields.join(":"));
  }
  return parts.join("|");
}

QString groupedCalculatorPagesFingerprint(const std::vector<ProjectPage> &pages) {
  QStringList fingerprints;
  for (const ProjectPage &page : pages)
    fingerprints.push_back(groupedCalculatorPageFingerprint(page));
  return sha256Hex(fingerprints.join("||").toUtf8());
}

void GroupedCalculatorPages::update(std::vector<ProjectPage> pages) {
  QString fingerprint = groupedCalculatorPagesFingerprint(pages);
  m_pages = std::move(pages);
  if (fingerprint == m_fingerprint)
    return;
  m_fingerprint = std::move(fingerprint);
  emit changed();
}

} // namespace tavrin

#include "calculator/model/grouped_calculator_pages.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/calculator_rows.h"

#include <QCryptographicHash>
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
  // The digest of the joined text, fed page by page instead of building the text whole.
  QCryptographicHash digest(QCryptographicHash::Sha256);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0)
      digest.addData(QByteArrayView("||"));
    digest.addData(groupedCalculatorPageFingerprint(pages[i]).toUtf8());
  }
  return QString::fromLatin1(digest.result().toHex());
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

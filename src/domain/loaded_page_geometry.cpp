/*
 * Produces the after-saving copy of a page's measured size and its one-line diagnostic text.
 */
#include "domain/loaded_page_geometry.h"

#include "support/number_format.h"

namespace tavrin {

namespace {

QString number(double value) { return QString::fromStdString(doubleToString(value)); }

// With no stored size the diagnostic shows "stored: nullxnull".
QString number(const std::optional<double> &value) {
  return value ? number(*value) : QStringLiteral("null");
}

} // namespace

// Works on a copy, leaving the original as measured. Stored 595 x 842 with oriented 842 x 595 and
// swapped set becomes stored 842 x 595 with swapped cleared, since both sizes now agree.
LoadedPageGeometry LoadedPageGeometry::markStored() const {
  LoadedPageGeometry stored = *this;
  stored.storedWidthPts = orientedWidthPts;
  stored.storedHeightPts = orientedHeightPts;
  stored.swapped = false;
  return stored;
}

QString LoadedPageGeometry::toString() const {
  return QStringLiteral("LoadedPageGeometry(") + pageId + QStringLiteral(", raster: ") +
         QString::number(rasterWidth) + 'x' + QString::number(rasterHeight) +
         QStringLiteral(", stored: ") + number(storedWidthPts) + 'x' + number(storedHeightPts) +
         QStringLiteral(", oriented: ") + number(orientedWidthPts) + 'x' +
         number(orientedHeightPts) + QStringLiteral(", swapped: ") +
         (swapped ? QStringLiteral("true") : QStringLiteral("false")) + ')';
}

} // namespace tavrin

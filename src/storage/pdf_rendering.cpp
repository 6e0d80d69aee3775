/*
 * Holds the Poppler calls and the size arithmetic that the PDF renderers build on. A caller opens
 * a document, asks fittingScale for a scale within its pixel cap and passes that to renderPdfPage,
 * which checks the size of the image it gets. bytesInFlight and quarterOfPhysicalMemory supply the
 * figures for memory budgets.
 */
#include "storage/pdf_rendering.h"

#include "storage/pdf_raster_service.h"

#include <QString>

#include <cmath>
#include <stdexcept>

#include <unistd.h>

namespace tavrin {

namespace {

// Whether the renderer gave the size asked for, allowing its rounding and a turned page.
bool matchesSize(const QImage &image, QSizeF asked) {
  // One pixel of slack either way: 1190.56 asked accepts 1190 or 1191.
  const auto near = [](int px, double want) { return std::abs(px - want) <= 1.0; };
  return (near(image.width(), asked.width()) && near(image.height(), asked.height())) ||
         (near(image.width(), asked.height()) && near(image.height(), asked.width()));
}

} // namespace

std::unique_ptr<Poppler::Document> openPdfDocument(const QByteArray &pdf,
                                                   const QByteArray &password) {
  // The one password is passed as both owner and user password, so either kind opens the document.
  auto doc = Poppler::Document::loadFromData(pdf, password, password);
  if (!doc)
    throw PdfRasterError("not a PDF, or damaged");
  if (doc->isLocked())
    throw PdfRasterError("the PDF is encrypted");
  doc->setRenderHint(Poppler::Document::Antialiasing);
  doc->setRenderHint(Poppler::Document::TextAntialiasing);
  return doc;
}

double fittingScale(QSizeF pts, double wanted, int64_t maxPixels) {
  const double area = pts.width() * pts.height();
  // A page of zero area returns here, before the division by area below.
  if (area * wanted * wanted <= static_cast<double>(maxPixels))
    return wanted;
  // Pixels grow with the square of the scale, hence the root: 14,400 × 14,400 pt capped at
  // 200,000,000 pixels gives about 0.982.
  return std::sqrt(static_cast<double>(maxPixels) / area);
}

int64_t bytesInFlight(QSizeF pts, double scale) {
  const double pixels = std::ceil(pts.width() * scale) * std::ceil(pts.height() * scale);
  return static_cast<int64_t>(pixels) * PdfRasterService::kBytesPerPixelInFlight;
}

int64_t quarterOfPhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Falls back to 1 GiB when sysconf cannot tell.
  return pages > 0 && pageSize > 0 ? static_cast<int64_t>(pages) * pageSize / 4 : int64_t{1} << 30;
}

QImage renderPdfPage(const Poppler::Page &page, double scale) {
  // Poppler takes dots per inch and a point is 1/72 inch, so scale 2 means 144 dpi.
  QImage image = page.renderToImage(72.0 * scale, 72.0 * scale);
  if (image.isNull())
    return image;
  // Poppler answers a page it cannot render with a token image: never keep it as the plan.
  const QSizeF size = page.pageSizeF();
  const QSizeF asked(size.width() * scale, size.height() * scale);
  if (!matchesSize(image, asked))
    throw std::runtime_error(QStringLiteral("rendered %1×%2 px for %3×%4 px asked")
                                 .arg(image.width())
                                 .arg(image.height())
                                 .arg(std::round(asked.width()))
                                 .arg(std::round(asked.height()))
                                 .toStdString());
  return image;
}

} // namespace tavrin

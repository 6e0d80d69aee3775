// The Poppler steps shared by the storage's PDF renderers: opening a document, bounding a
// page's scale and rendering one page.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <poppler-qt6.h>

#include <cstdint>
#include <memory>

namespace tavrin {

// Throws PdfRasterError when the bytes are not a PDF, are damaged, or are encrypted and
// `password` does not open them.
std::unique_ptr<Poppler::Document> openPdfDocument(const QByteArray &pdf,
                                                   const QByteArray &password);
// `wanted` pixels per point, or the largest scale whose image stays within `maxPixels`.
double fittingScale(QSizeF pts, double wanted, int64_t maxPixels);
// Memory a page of `pts` takes while it renders at `scale`.
int64_t bytesInFlight(QSizeF pts, double scale);
int64_t quarterOfPhysicalMemory();
// The page at `scale` pixels per point; a null image when Poppler renders nothing. Throws when
// Poppler answers with an image of another size (its token for a page it cannot render).
QImage renderPdfPage(const Poppler::Page &page, double scale);

} // namespace tavrin

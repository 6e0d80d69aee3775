// Renders one page of a PDF to an image on a worker thread, within the same pixel cap, memory
// budget and password handling as PdfRasterService.
#pragma once

#include "storage/pdf_raster_service.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class QThreadPool;

namespace tavrin {

struct PdfPageImage {
  QImage image;
  double widthPts = 0; // the page's own size in points, as the document states it
  double heightPts = 0;
};

class PdfPageRenderer {
public:
  // `limits.workers` 0 means two renders at once.
  explicit PdfPageRenderer(PdfRasterLimits limits = {});
  ~PdfPageRenderer();

  // Page `number` (from 1) at `scale` pixels per point, or at the largest scale within the pixel
  // cap and each worker's share of the memory budget. Every render opens its own document.
  // Throws PdfRasterError when the document cannot be opened (also when it is encrypted and
  // `password` does not open it) or has no such page; a page that renders to nothing answers a
  // null image.
  QCoro::Task<PdfPageImage> render(QByteArray pdf, int number, double scale,
                                   QString password = {}) const;

private:
  std::unique_ptr<QThreadPool> m_pool;
  int64_t m_maxPagePixels;
};

} // namespace tavrin

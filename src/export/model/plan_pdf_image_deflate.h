// A page image's pixels as a PDF image stream's data: RGB rows (grey ones for a greyed image),
// 8 bits a sample, top row first, in one zlib stream whose bands are compressed side by side.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <vector>

class QThreadPool;

namespace tavrin {

class PdfImageDeflate {
public:
  // Starts compressing `image` (Format_RGB32) in bands on `pool`; `grey` keeps one sample a
  // pixel, for an image whose pixels are all grey.
  PdfImageDeflate(QImage image, QThreadPool &pool, bool grey);
  // Waits for bands still running.
  ~PdfImageDeflate();
  PdfImageDeflate(const PdfImageDeflate &) = delete;
  PdfImageDeflate &operator=(const PdfImageDeflate &) = delete;

  // Waits for the bands and joins them. Throws PlanPdfExportError when zlib failed.
  QByteArray take();

  struct Band {
    int firstRow;
    int rows;
    bool last;
    QByteArray deflated; // raw deflate, ending on a byte boundary, final only for the last band
    unsigned long adler = 1;
    bool ok = false;
  };

private:
  QImage m_image;
  int m_samples; // a pixel's
  std::vector<Band> m_bands;
  QFuture<void> m_done;
};

} // namespace tavrin

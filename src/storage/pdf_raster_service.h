// Turns every page of a PDF into a PNG page image at twice its size in points, with the page's
// size and pixel density. Pages render on worker threads, each worker with its own document;
// at most a few pages are held at once, whatever the document's length.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QThreadPool;

namespace tavrin {

// One rendered page.
struct RasterPage {
  int pdfPageIndex = 0;     // the page's number in the PDF, from 1
  QByteArray pngBytes;      // a complete PNG file
  double pxPerPdfPoint = 0; // image pixels per PDF point along the width
  double widthPts = 0;      // page size in points, matching the image's orientation
  double heightPts = 0;

  bool operator==(const RasterPage &) const = default;
};

// A PDF that cannot be opened: damaged, encrypted or not a PDF.
class PdfRasterError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class PdfRasterService {
public:
  static constexpr double kScale = 2.0;

  // `workers` pages render at once; 0 means one per processor core.
  explicit PdfRasterService(int workers = 0);
  ~PdfRasterService();

  // Every page that rendered, in page order; a page that fails is left out (its number is
  // missing from the list). Throws PdfRasterError when the document cannot be opened.
  QCoro::Task<std::vector<RasterPage>> rasterize(QByteArray pdf) const;

  // Receives each rendered page in page order; the next pages render while it runs.
  using PageSink = std::function<QCoro::Task<void>(RasterPage)>;
  // The same as rasterize, handing each page to `onPage` instead of keeping them all, so memory
  // stays bounded by the pages in flight. Returns the number of pages handed over.
  QCoro::Task<int> rasterizeEach(QByteArray pdf, PageSink onPage) const;

private:
  std::unique_ptr<QThreadPool> m_pool;
};

} // namespace tavrin

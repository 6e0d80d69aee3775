// Turns every page of a PDF into a PNG page image at twice its size in points, with the page's
// size and pixel density. Pages render on worker threads, each worker with its own document;
// the pages in flight stay within a memory budget, whatever the document's length or the page
// size. A page too large for the pixel cap renders at the largest scale that fits it.
#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>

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

// A PDF that cannot be opened: damaged, encrypted (without its password) or not a PDF.
class PdfRasterError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Bounds of one service's rendering.
struct PdfRasterLimits {
  int workers = 0; // pages rendering at once; 0 means one per processor core
  // Pixels of one page image at most (about 14,142 px square): a larger page renders at a
  // smaller scale and keeps its true size in points.
  int64_t maxPagePixels = 200'000'000;
  // Bytes of the pages in flight at most; 0 means a quarter of physical memory. One page always
  // renders, however large.
  int64_t memoryBudgetBytes = 0;
};

class PdfRasterService {
public:
  static constexpr double kScale = 2.0;
  // Memory a page in flight takes per image pixel: the rendered image (4 bytes) and as much
  // again for the renderer's working memory and the PNG (measured: up to 6).
  static constexpr int64_t kBytesPerPixelInFlight = 8;

  explicit PdfRasterService(PdfRasterLimits limits = {});
  ~PdfRasterService();

  // Every page that rendered, in page order; a page that fails is left out (its number is
  // missing from the list). Throws PdfRasterError when the document cannot be opened, also when
  // it is encrypted and `password` is missing or wrong.
  QCoro::Task<std::vector<RasterPage>> rasterize(QByteArray pdf, QString password = {}) const;

  // Receives each rendered page in page order; the next pages render while it runs.
  using PageSink = std::function<QCoro::Task<void>(RasterPage)>;
  // Told the pages handed over so far of the document's page count: once with 0 when the
  // document opens, then after each page (one left out keeps the count). Runs on the caller's
  // thread.
  using PageProgress = std::function<void(int done, int total)>;
  // The same as rasterize, handing each page to `onPage` instead of keeping them all, so memory
  // stays bounded by the pages in flight. Returns the number of pages handed over.
  QCoro::Task<int> rasterizeEach(QByteArray pdf, PageSink onPage, QString password = {},
                                 PageProgress progress = {}) const;

private:
  std::unique_ptr<QThreadPool> m_pool;
  int64_t m_maxPagePixels;
  int64_t m_memoryBudget;
};

} // namespace tavrin

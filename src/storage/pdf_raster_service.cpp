/*
 * Turns a whole PDF into PNG pages, rendering several at once but delivering them in order.
 * rasterizeEach first reads the page sizes through openDocument, then keeps a queue of renderPage
 * jobs bounded by a count and a byte budget, and awaits the oldest job each time. Workers share a
 * DocumentPool and report failures as text; toRasterPage, back in the coroutine, drops failed
 * pages and settles size and density. rasterize is the same run with a sink that collects into a
 * vector.
 */
#include "storage/pdf_raster_service.h"

#include "storage/pdf_rendering.h"
#include "storage/storage_log.h"

#include "geometry/page_orientation.h"
#include "support/number_format.h"
#include "support/png_pixel_size.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDebug>
#include <QImage>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <cmath>
#include <deque>
#include <mutex>

namespace tavrin {

namespace {

void log(const QString &line) { qCDebug(lcStorage).noquote() << line; }

// Opened documents for the workers of one call: a Poppler document serves one thread at a time,
// so each worker takes its own and gives it back when its page is done.
class DocumentPool {
public:
  DocumentPool(QByteArray pdf, QByteArray password)
      : m_pdf(std::move(pdf)), m_password(std::move(password)) {}

  // Takes the document given back last, or opens another when none is free. The lock ends before
  // open(), so parsing a PDF does not hold up the other workers.
  std::unique_ptr<Poppler::Document> acquire() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        auto doc = std::move(m_free.back());
        m_free.pop_back();
        return doc;
      }
    }
    return open();
  }

  void release(std::unique_ptr<Poppler::Document> doc) {
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(doc));
  }

  // Needs no lock, as it reads only the two const byte arrays.
  std::unique_ptr<Poppler::Document> open() const { return openPdfDocument(m_pdf, m_password); }

private:
  const QByteArray m_pdf;
  const QByteArray m_password;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Poppler::Document>> m_free;
};

struct Opened {
  std::vector<QSizeF> pageSizes; // in points; empty when a page cannot be opened
  QString error;
};

struct RenderedPage {
  int number = 0;
  double widthPts = 0;
  double heightPts = 0;
  QByteArray png;
  int reportedWidth = 0; // the renderer's pixel width; 0 when unknown
  QString error;
};

// Runs on a worker thread; touches nothing but its own document and image.
Opened openDocument(const std::shared_ptr<DocumentPool> &pool) {
  try {
    // Opened directly, since nothing has been given back to the pool yet; the release below leaves
    // this document for a page job to reuse.
    auto doc = pool->open();
    Opened opened;
    opened.pageSizes.resize(static_cast<size_t>(std::max(0, doc->numPages())));
    // A page that cannot be opened keeps the default QSizeF, so index i still stands for page i +
    // 1; renderPage reports the failure when its turn comes.
    for (size_t i = 0; i < opened.pageSizes.size(); ++i)
      if (const auto page = doc->page(static_cast<int>(i)))
        opened.pageSizes[i] = page->pageSizeF();
    pool->release(std::move(doc));
    return opened;
  } catch (const std::exception &e) {
    return {{}, QString::fromUtf8(e.what())};
  }
}

// The renderer paints on opaque white paper (an RGB image), so the PNG carries no alpha channel.
QByteArray encodePng(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image))
    throw std::runtime_error("PNG encoding failed: " + writer.errorString().toStdString());
  return bytes;
}

// Failures end up in `error` instead of crossing the future. When rendering throws, the document
// is destroyed rather than given back, and a later acquire() opens a new one if none is free.
RenderedPage renderPage(const std::shared_ptr<DocumentPool> &pool, int number, double scale) {
  RenderedPage out;
  out.number = number;
  try {
    auto doc = pool->acquire();
    QImage image;
    {
      // The enclosing block destroys the page before its document is released, because another
      // worker may take the document at once.
      const auto page = doc->page(number - 1);
      if (!page)
        throw std::runtime_error("page cannot be opened");
      const QSizeF size = page->pageSizeF();
      out.widthPts = size.width();
      out.heightPts = size.height();
      image = renderPdfPage(*page, scale);
    }
    // Given back before the PNG is encoded, so another worker can render with it meanwhile.
    pool->release(std::move(doc));
    // A null image leaves `png` empty, which toRasterPage takes as a page to skip.
    if (!image.isNull()) {
      out.reportedWidth = image.width();
      out.png = encodePng(image);
    }
  } catch (const std::exception &e) {
    out.error = QString::fromUtf8(e.what());
  }
  return out;
}

// The page record of a rendered page (steps after rendering), or none when it is to be skipped.
std::optional<RasterPage> toRasterPage(const RenderedPage &r, double scale) {
  if (!r.error.isEmpty()) {
    log(QStringLiteral("[PdfRaster] page=%1 render error: %2").arg(r.number).arg(r.error));
    return std::nullopt;
  }
  if (r.png.isEmpty()) {
    log(QStringLiteral("[PdfRaster] page=%1 render returned null/empty").arg(r.number));
    return std::nullopt;
  }
  double width = r.widthPts;
  double height = r.heightPts;
  int pixelWidth = 0;
  // The size in the PNG header comes first, then the renderer's reported width, then the width
  // computed from the scale. Both pairs go into orientPagePts height first.
  if (const auto px = pngPixelSize(r.png)) {
    // A renderer that ignores the page's rotation hands back a turned image; match the size.
    const OrientedPagePts oriented =
        orientPagePts(static_cast<int>(px->height), static_cast<int>(px->width), height, width);
    if (oriented.rotated)
      log(QStringLiteral("[PdfRaster] page=%1 rotated: %2×%3 pt → %4×%5 pt")
              .arg(r.number)
              .arg(QString::fromStdString(doubleToString(width)),
                   QString::fromStdString(doubleToString(height)),
                   QString::fromStdString(doubleToString(oriented.width)),
                   QString::fromStdString(doubleToString(oriented.height))));
    width = oriented.width;
    height = oriented.height;
    pixelWidth = static_cast<int>(px->width);
  } else if (r.reportedWidth > 0) {
    pixelWidth = r.reportedWidth;
  } else {
    pixelWidth = static_cast<int>(std::round(width * scale));
  }
  RasterPage page;
  page.pdfPageIndex = r.number;
  page.pngBytes = r.png;
  // Taken from the real pixels, not from `scale`, so rounding to whole pixels is included: 1191 px
  // across 595.28 pt gives about 2.0007.
  page.pxPerPdfPoint = pixelWidth / width;
  page.widthPts = width;
  page.heightPts = height;
  return page;
}

// A coroutine only to fit PageSink. `pages` must outlive it.
QCoro::Task<void> collect(std::vector<RasterPage> *pages, RasterPage page) {
  pages->push_back(std::move(page));
  co_return;
}

} // namespace

// A pixel cap below 1 is raised to 1; otherwise fittingScale could answer 0 or NaN.
PdfRasterService::PdfRasterService(PdfRasterLimits limits)
    : m_pool(std::make_unique<QThreadPool>()), m_maxPagePixels(std::max<int64_t>(1, limits.maxPagePixels)),
      m_memoryBudget(limits.memoryBudgetBytes > 0 ? limits.memoryBudgetBytes
                                                  : quarterOfPhysicalMemory()) {
  m_pool->setMaxThreadCount(limits.workers > 0 ? limits.workers : QThread::idealThreadCount());
}

PdfRasterService::~PdfRasterService() { m_pool->waitForDone(); }

QCoro::Task<std::vector<RasterPage>> PdfRasterService::rasterize(QByteArray pdf,
                                                                 QString password) const {
  std::vector<RasterPage> pages;
  // The sink may hold `pages` by reference because this await ends before the vector goes out of
  // scope.
  co_await rasterizeEach(
      std::move(pdf), [&pages](RasterPage page) { return collect(&pages, std::move(page)); },
      std::move(password));
  co_return pages;
}

QCoro::Task<int> PdfRasterService::rasterizeEach(QByteArray pdf, PageSink onPage,
                                                 QString password, PageProgress progress) const {
  // No const locals around co_await: GCC 12 can destroy them too early.
  auto docs = std::make_shared<DocumentPool>(std::move(pdf), password.toUtf8());
  // Each job holds its own shared_ptr to the pool, so jobs still running stay valid if this
  // coroutine ends early, for instance when the sink throws.
  QFuture<Opened> opening = QtConcurrent::run(m_pool.get(), openDocument, docs);
  Opened opened = co_await opening;
  if (!opened.error.isEmpty()) {
    log(QStringLiteral("[PdfRaster] open/render failed: %1").arg(opened.error));
    throw PdfRasterError(opened.error.toStdString());
  }
  int pageCount = static_cast<int>(opened.pageSizes.size());
  log(QStringLiteral("[PdfRaster] open ok pages=%1 scale=%2")
          .arg(pageCount)
          .arg(QString::fromStdString(doubleToString(kScale))));
  if (progress)
    progress(0, pageCount);

  // Pages in flight: enough to keep every worker busy while the sink runs, within the memory
  // budget (one page always goes, however large).
  struct InFlight {
    QFuture<RenderedPage> rendering;
    double scale = kScale;
    // Charged to bytesUsed when the job is queued and taken off unchanged when it is awaited.
    int64_t bytes = 0;
  };
  // Two jobs per worker: with 8 threads up to 16 pages are queued, rendering or waiting for
  // delivery.
  int window = 2 * m_pool->maxThreadCount();
  std::deque<InFlight> inFlight;
  int64_t bytesUsed = 0;
  int next = 1;
  int delivered = 0;
  while (next <= pageCount || !inFlight.empty()) {
    while (next <= pageCount && static_cast<int>(inFlight.size()) < window) {
      const QSizeF pts = opened.pageSizes[static_cast<size_t>(next - 1)];
      const double scale = fittingScale(pts, kScale, m_maxPagePixels);
      const int64_t bytes = bytesInFlight(pts, scale);
      // An empty queue lets a page through even above the budget; without that, front() below
      // would run on an empty deque. A 612 × 792 pt page at scale 2 is 1224 × 1584 px, or
      // 15,510,528 bytes, so a budget of 1 GiB holds 69 of them.
      if (!inFlight.empty() && bytesUsed + bytes > m_memoryBudget)
        break;
      bytesUsed += bytes;
      inFlight.push_back(
          {QtConcurrent::run(m_pool.get(), renderPage, docs, next++, scale), scale, bytes});
    }
    // The oldest job is awaited even when a later one finishes first, which keeps the pages in
    // order.
    InFlight head = std::move(inFlight.front());
    inFlight.pop_front();
    RenderedPage rendered = co_await head.rendering;
    bytesUsed -= head.bytes;
    if (auto page = toRasterPage(rendered, head.scale)) {
      // Jobs already queued go on while the sink runs, but new ones start only on the next turn of
      // the outer loop, so a slow sink holds back the queue.
      co_await onPage(std::move(*page));
      ++delivered;
    }
    // Also called for a skipped page, with the count unchanged: ten pages with one failure end on
    // 9 of 10.
    if (progress)
      progress(delivered, pageCount);
  }
  log(QStringLiteral("[PdfRaster] done pages=%1").arg(delivered));
  co_return delivered;
}

} // namespace tavrin

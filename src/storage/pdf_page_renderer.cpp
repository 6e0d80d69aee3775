/*
 * Renders a single PDF page on a thread pool of its own and hands the result to a coroutine.
 * render() queues renderOne with its own copies of the arguments, awaits the future, then turns
 * the texts in Rendered back into exceptions: an open error becomes PdfRasterError, a render error
 * a plain std::runtime_error. The pixel cap is settled once in the constructor.
 */
#include "storage/pdf_page_renderer.h"

#include "storage/pdf_rendering.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>

namespace tavrin {

namespace {

// A worker's answer: the page, or the error to raise on the caller's thread.
struct Rendered {
  PdfPageImage page;
  QString openError; // the document or page could not be opened
  QString renderError;
};

Rendered renderOne(const QByteArray &pdf, const QByteArray &password, int number, double scale,
                   int64_t maxPixels) {
  Rendered out;
  std::unique_ptr<Poppler::Document> doc;
  try {
    doc = openPdfDocument(pdf, password);
  } catch (const std::exception &e) {
    out.openError = QString::fromUtf8(e.what());
    return out;
  }
  // Poppler counts pages from 0 and `number` from 1; the range test comes first, so 0 or a number
  // past the end never reaches Poppler.
  const std::unique_ptr<Poppler::Page> page =
      number >= 1 && number <= doc->numPages() ? doc->page(number - 1) : nullptr;
  if (!page) {
    out.openError = QStringLiteral("the PDF has no page %1").arg(number);
    return out;
  }
  const QSizeF size = page->pageSizeF();
  out.page.widthPts = size.width();
  out.page.heightPts = size.height();
  try {
    out.page.image = renderPdfPage(*page, fittingScale(size, scale, maxPixels));
  } catch (const std::exception &e) {
    out.renderError = QString::fromUtf8(e.what());
  }
  return out;
}

} // namespace

PdfPageRenderer::PdfPageRenderer(PdfRasterLimits limits) : m_pool(std::make_unique<QThreadPool>()) {
  const int workers = limits.workers > 0 ? limits.workers : 2;
  m_pool->setMaxThreadCount(workers);
  // With a budget of 1 GiB and 2 workers each page may take 512 MiB, which at 8 bytes a pixel is
  // 67,108,864 pixels, so the budget decides; with 4 GiB the share is 268,435,456 pixels and the
  // default cap of 200,000,000 decides.
  const int64_t budget =
      limits.memoryBudgetBytes > 0 ? limits.memoryBudgetBytes : quarterOfPhysicalMemory();
  // Every worker may hold a page at once: each keeps to its share of the budget.
  m_maxPagePixels = std::max<int64_t>(
      1, std::min(limits.maxPagePixels,
                  budget / workers / PdfRasterService::kBytesPerPixelInFlight));
}

// Blocks until queued and running renders have finished; none is cancelled.
PdfPageRenderer::~PdfPageRenderer() { m_pool->waitForDone(); }

QCoro::Task<PdfPageImage> PdfPageRenderer::render(QByteArray pdf, int number, double scale,
                                                  QString password) const {
  QFuture<Rendered> rendering = QtConcurrent::run(m_pool.get(), renderOne, std::move(pdf),
                                                  password.toUtf8(), number, scale,
                                                  m_maxPagePixels);
  Rendered rendered = co_await rendering;
  if (!rendered.openError.isEmpty())
    throw PdfRasterError(rendered.openError.toStdString());
  if (!rendered.renderError.isEmpty())
    throw std::runtime_error(rendered.renderError.toStdString());
  co_return std::move(rendered.page);
}

} // namespace tavrin

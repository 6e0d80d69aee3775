#include "export/model/plan_pdf_export_service.h"

#include "export/model/plan_pdf_image_deflate.h"
#include "support/durable_file.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>

namespace tavrin {

namespace {

// Bands of one image at a time, on every core: the export paints its next page once they are
// done.
int deflaterCount() { return std::clamp(QThread::idealThreadCount(), 1, 6); }

} // namespace

PlanPdfExportService::PlanPdfExportService(PlanPdfExportOptions options)
    : m_file(QDir::tempPath() + QStringLiteral("/tavrin_plan_export_XXXXXX.pdf")),
      m_imageFile(QDir::tempPath() + QStringLiteral("/tavrin_plan_images_XXXXXX")),
      m_grey(options.colorMode == PlanExportColorMode::grayscale) {
  m_pool.setMaxThreadCount(1);
  // Text drawn into the PDF uses font engines of the thread that drew it; the same thread must
  // complete or drop the document while they live.
  m_pool.setExpiryTimeout(-1);
  m_deflaters.setMaxThreadCount(deflaterCount());
  for (QTemporaryFile *file : {&m_file, &m_imageFile}) {
    if (!file->open())
      throw PlanPdfExportError(QStringLiteral("The PDF could not be written: %1")
                                   .arg(file->errorString())
                                   .toStdString());
  }
  m_writer = std::make_unique<PlanPdfDocumentWriter>(&m_file, options);
}

PlanPdfExportService::~PlanPdfExportService() {
  m_pool.start([this] { m_writer.reset(); });
  m_pool.waitForDone();
}

// On the writer's thread; the page, with its image, is let go before the write completes.
void PlanPdfExportService::writePage(PlanRenderedPdfPage page) {
  const QImage image = m_writer->pageImage(page);
  // The bands run while the page itself is drawn.
  PdfImageDeflate deflate(image, m_deflaters, m_grey);
  m_writer->addPageWithStandIn(page, image.deviceIndependentSize());
  const QByteArray pixels = deflate.take();
  m_images.push_back({image.size(), m_grey, m_imageFile.pos(), pixels.size()});
  if (m_imageFile.write(pixels) != pixels.size())
    throw PlanPdfExportError(m_imageFile.errorString().toStdString());
}

// Runs `work` unless a page failed before, keeping the first failure.
void PlanPdfExportService::runGuarded(const std::function<void()> &work) {
  {
    const std::lock_guard lock(m_errorMutex);
    if (m_error)
      return;
  }
  try {
    work();
  } catch (const std::exception &error) {
    const std::lock_guard lock(m_errorMutex);
    m_error = QString::fromUtf8(error.what());
  }
}

void PlanPdfExportService::throwIfFailed() {
  const std::lock_guard lock(m_errorMutex);
  if (m_error)
    throw PlanPdfExportError(m_error->toStdString());
}

QCoro::Task<void> PlanPdfExportService::add(PlanRenderedPdfPage page) {
  throwIfFailed();
  m_waiting.push_back(QtConcurrent::run(&m_pool, [this, page = std::move(page)]() mutable {
    runGuarded([&] { writePage(std::move(page)); });
  }));
  while (m_waiting.size() > kMaxWaitingPages) {
    co_await m_waiting.front();
    m_waiting.pop_front();
  }
  throwIfFailed();
}

QCoro::Task<void> PlanPdfExportService::drain() {
  for (; !m_waiting.empty(); m_waiting.pop_front())
    co_await m_waiting.front();
  throwIfFailed();
}

QCoro::Task<void> PlanPdfExportService::finish(QString path) {
  co_await drain();
  co_await QtConcurrent::run(&m_pool, [this] { runGuarded([this] { m_writer->finish(); }); });
  throwIfFailed();
  co_await QtConcurrent::run(&m_pool, [this, &path] {
    runGuarded([this, &path] {
      // Without its images the document is small; they are copied from their file as it goes.
      m_file.seek(0);
      const QByteArray document = m_file.readAll();
      for (QTemporaryFile *file : {&m_file, &m_imageFile}) {
        if (file->error() != QFileDevice::NoError || !file->flush())
          throw PlanPdfExportError(file->errorString().toStdString());
      }
      const std::optional<QString> error = writeFileDurably(
          path, [&](QIODevice &out) { putPlanPdfImages(document, m_images, m_imageFile, out); });
      if (error)
        throw PlanPdfExportError(
            QStringLiteral("Could not save %1: %2").arg(path, *error).toStdString());
    });
  });
  throwIfFailed();
}

} // namespace tavrin

/*
 * Runs the PDF work on one pool thread while callers await it: add() queues a page and holds the
 * caller back when too many are waiting, and finish() drains the queue, closes the document and
 * reads the temporary file back. A failure on the worker is kept in m_error and thrown at the
 * caller's next check; pages queued behind it are skipped.
 */
#include "export/model/plan_pdf_export_stream.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tavrin {

PlanPdfExportStream::PlanPdfExportStream(PlanPdfExportOptions options)
    : m_file(QDir::tempPath() + QStringLiteral("/tavrin_plan_export_XXXXXX.pdf")) {
  m_pool.setMaxThreadCount(1);
  // Text drawn into the PDF uses font engines of the thread that drew it; the same thread must
  // complete or drop the document while they live.
  m_pool.setExpiryTimeout(-1);
  if (!m_file.open())
    throw PlanPdfExportError(
        QStringLiteral("The PDF could not be written: %1").arg(m_file.errorString()).toStdString());
  m_writer = std::make_unique<PlanPdfDocumentWriter>(&m_file, options);
}

PlanPdfExportStream::~PlanPdfExportStream() {
  // The reset queues behind pages still pending, so none of them meets a null writer.
  m_pool.start([this] { m_writer.reset(); });
  m_pool.waitForDone();
}

void PlanPdfExportStream::throwIfFailed() {
  const std::lock_guard lock(m_errorMutex);
  if (m_error)
    throw PlanPdfExportError(m_error->toStdString());
}

QCoro::Task<void> PlanPdfExportStream::add(PlanRenderedPdfPage page) {
  throwIfFailed();
  m_waiting.push_back(QtConcurrent::run(&m_pool, [this, page = std::move(page)] {
    {
      const std::lock_guard lock(m_errorMutex);
      if (m_error)
        return;
    }
    try {
      m_writer->addPage(page);
    } catch (const std::exception &error) {
      const std::lock_guard lock(m_errorMutex);
      m_error = QString::fromUtf8(error.what());
    }
  }));
  // With a limit of 1, the first call does not wait and the second waits for the first page.
  while (m_waiting.size() > kMaxWaitingPages) {
    co_await m_waiting.front();
    m_waiting.pop_front();
  }
  throwIfFailed();
}

QCoro::Task<QByteArray> PlanPdfExportStream::finish() {
  for (; !m_waiting.empty(); m_waiting.pop_front())
    co_await m_waiting.front();
  throwIfFailed();
  co_await QtConcurrent::run(&m_pool, [this] {
    try {
      m_writer->finish();
    } catch (const std::exception &error) {
      const std::lock_guard lock(m_errorMutex);
      m_error = QString::fromUtf8(error.what());
    }
  });
  throwIfFailed();
  m_file.flush();
  // Writing left the position at the end, where readAll() would return nothing.
  m_file.seek(0);
  co_return m_file.readAll();
}

} // namespace tavrin

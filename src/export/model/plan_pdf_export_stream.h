// A plan PDF written page by page on a worker into a temporary file while the next page renders.
// At most two rendered pages wait for the writer, so a long export holds few page images.
#pragma once

#include "export/model/plan_pdf_document_writer.h"
#include "export/model/plan_pdf_export_types.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QTemporaryFile>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin {

class PlanPdfExportStream {
public:
  static constexpr std::size_t kMaxWaitingPages = 2;

  // Throws PlanPdfExportError when the temporary file or the writer cannot be made.
  explicit PlanPdfExportStream(PlanPdfExportOptions options);
  // Waits for the page being written; an unfinished document is dropped.
  ~PlanPdfExportStream();
  PlanPdfExportStream(const PlanPdfExportStream &) = delete;
  PlanPdfExportStream &operator=(const PlanPdfExportStream &) = delete;

  // Queues the page; completes once fewer than two pages wait. Throws PlanPdfExportError when an
  // earlier page failed.
  QCoro::Task<void> add(PlanRenderedPdfPage page);
  // The finished document's bytes. Throws PlanPdfExportError.
  QCoro::Task<QByteArray> finish();

private:
  void throwIfFailed();

  QThreadPool m_pool; // one thread: pages reach the writer in order
  QTemporaryFile m_file;
  std::unique_ptr<PlanPdfDocumentWriter> m_writer;
  std::deque<QFuture<void>> m_waiting;
  std::mutex m_errorMutex;
  std::optional<QString> m_error; // the first failure on the worker
};

} // namespace tavrin

// A plan PDF written page by page on a worker into a temporary file while the next page renders.
// Each page's image is compressed in bands on further workers into a second temporary file and
// put into the document at the end. While a page renders, at most the page before it is being
// written, so an export of any length holds at most two page images.
#pragma once

#include "export/model/plan_pdf_document_writer.h"
#include "export/model/plan_pdf_export_types.h"
#include "export/model/plan_pdf_stand_ins.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QTemporaryFile>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrin {

class PlanPdfExportStream {
public:
  static constexpr std::size_t kMaxWaitingPages = 1;

  // Throws PlanPdfExportError when a temporary file or the writer cannot be made.
  explicit PlanPdfExportStream(PlanPdfExportOptions options);
  // Waits for the page being written; an unfinished document is dropped.
  ~PlanPdfExportStream();
  PlanPdfExportStream(const PlanPdfExportStream &) = delete;
  PlanPdfExportStream &operator=(const PlanPdfExportStream &) = delete;

  // Queues the page; completes once at most kMaxWaitingPages are queued or being written. Throws
  // PlanPdfExportError when an earlier page failed.
  QCoro::Task<void> add(PlanRenderedPdfPage page);
  // The finished document's bytes. Throws PlanPdfExportError.
  QCoro::Task<QByteArray> finish();

private:
  void throwIfFailed();
  void runGuarded(const std::function<void()> &work);
  void writePage(const PlanRenderedPdfPage &page);

  QThreadPool m_pool;      // one thread: pages reach the writer in order
  QThreadPool m_deflaters; // the bands of a page image
  QTemporaryFile m_file;
  QTemporaryFile m_imageFile;
  const bool m_grey; // pages are stored greyed, one sample a pixel
  std::unique_ptr<PlanPdfDocumentWriter> m_writer;
  std::vector<PlanPdfImage> m_images; // on the writer's thread until finish
  std::deque<QFuture<void>> m_waiting;
  std::mutex m_errorMutex;
  std::optional<QString> m_error; // the first failure on the worker
};

} // namespace tavrin

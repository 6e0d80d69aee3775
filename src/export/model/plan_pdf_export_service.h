// Builds a plan PDF, one for each export: pages go in as they are rendered and are written on a
// worker into a temporary file while the next page renders. Each page's image is compressed in
// bands on further workers into a second temporary file and put into the document as the finished
// file is written. While a page renders, at most the page before it is being written, so an export
// of any length holds at most two page images, and the finished document is never whole in memory.
#pragma once

#include "export/model/plan_pdf_document_writer.h"
#include "export/model/plan_pdf_export_types.h"
#include "export/model/plan_pdf_stand_ins.h"
#include "support/task_scope.h"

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

class PlanPdfExportService {
public:
  static constexpr std::size_t kMaxWaitingPages = 1;

  // Throws PlanPdfExportError when a temporary file or the writer cannot be made.
  explicit PlanPdfExportService(PlanPdfExportOptions options);
  // Waits for the page being written; an unfinished document is dropped.
  ~PlanPdfExportService();
  PlanPdfExportService(const PlanPdfExportService &) = delete;
  PlanPdfExportService &operator=(const PlanPdfExportService &) = delete;

  // Queues the page; completes once at most kMaxWaitingPages are queued or being written. Throws
  // PlanPdfExportError when an earlier page failed.
  QCoro::Task<void> add(PlanRenderedPdfPage page);
  // Completes once every page added is written and the builder holds none of their images.
  // Throws PlanPdfExportError when a page failed.
  QCoro::Task<void> drain();
  // Writes the finished document to `path` as it goes, beside it first and renamed over it once
  // whole and on disk: a failure (a full disk, a folder that cannot be written) leaves no file
  // there, and an earlier file of that name as it was. Throws PlanPdfExportError, "Could not
  // save <path>: <reason>" when the file cannot be written.
  QCoro::Task<void> finish(QString path);

private:
  void throwIfFailed();
  void runGuarded(const std::function<void()> &work);
  void writePage(PlanRenderedPdfPage page);

  // First, so it is let go last: the application waits for the page being written.
  UnwindingWork m_unwinding;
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

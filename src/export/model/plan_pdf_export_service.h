// Builds a whole plan PDF in memory from rendered pages, on a worker thread.
#pragma once

#include "export/model/plan_pdf_document_writer.h"
#include "export/model/plan_pdf_export_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <vector>

namespace tavrin {

class PlanPdfExportService {
public:
  // The document's bytes, one page per rendered page in order. Throws PlanPdfExportError, among
  // them "Select at least one page to export." for an empty list.
  QCoro::Task<QByteArray> buildPdf(std::vector<PlanRenderedPdfPage> pages,
                                   PlanPdfExportOptions options) const;
};

} // namespace tavrin

#include "export/model/plan_pdf_export_service.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QtConcurrent>

namespace tavrin {

namespace {

struct BuiltPdf {
  QByteArray bytes;
  QString error; // empty on success
};

BuiltPdf buildDocument(const std::vector<PlanRenderedPdfPage> &pages,
                       PlanPdfExportOptions options) {
  BuiltPdf built;
  try {
    QBuffer buffer(&built.bytes);
    buffer.open(QIODevice::WriteOnly);
    PlanPdfDocumentWriter writer(&buffer, options);
    for (const PlanRenderedPdfPage &page : pages)
      writer.addPage(page);
    writer.finish();
  } catch (const std::exception &e) {
    built = {{}, QString::fromUtf8(e.what())};
  }
  return built;
}

} // namespace

QCoro::Task<QByteArray> PlanPdfExportService::buildPdf(std::vector<PlanRenderedPdfPage> pages,
                                                       PlanPdfExportOptions options) const {
  if (pages.empty())
    throw PlanPdfExportError("Select at least one page to export.");
  BuiltPdf built = co_await QtConcurrent::run(buildDocument, std::move(pages), options);
  if (!built.error.isEmpty())
    throw PlanPdfExportError(built.error.toStdString());
  co_return std::move(built.bytes);
}

} // namespace tavrin

// Writes a plan PDF page by page onto a device: one PDF page per rendered page, a one-pixel
// stand-in where its image goes (fitted to the page; putPlanPdfImages puts the pixels in place)
// and the page's measurement card when asked. One writer is used by one thread at a time.
#pragma once

#include "export/model/plan_pdf_export_types.h"

#include <QImage>

#include <memory>
#include <stdexcept>

class QIODevice;

namespace tavrin {

// A plan PDF that could not be built; the message is shown after "PDF export failed: ".
class PlanPdfExportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class PlanPdfDocumentWriter {
public:
  // `device` is open for writing and outlives the writer. Throws PlanPdfExportError when the
  // fonts or icons cannot be loaded.
  PlanPdfDocumentWriter(QIODevice *device, PlanPdfExportOptions options);
  ~PlanPdfDocumentWriter();
  PlanPdfDocumentWriter(const PlanPdfDocumentWriter &) = delete;
  PlanPdfDocumentWriter &operator=(const PlanPdfDocumentWriter &) = delete;

  // The page's image as the document stores it: RGB32, greyed when asked. Throws
  // PlanPdfExportError when it cannot be read.
  QImage pageImage(const PlanRenderedPdfPage &page) const;
  // Adds the page with a one-pixel stand-in where its image (`pageImage`, of `imageSize`) goes;
  // putPlanPdfImages puts the pixels in its place.
  void addPageWithStandIn(const PlanRenderedPdfPage &page, QSizeF imageSize);
  // Completes the document. Throws PlanPdfExportError "Select at least one page to export." when
  // no page was added, or when the document could not be written.
  void finish();

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace tavrin

#include "export/model/plan_pdf_document_writer.h"

#include "export/model/plan_measurement_card_painter.h"
#include "export/model/plan_pdf_export_log.h"

#include <QFileDevice>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace tavrin {

Q_LOGGING_CATEGORY(lcPlanPdfExport, "tavrin.export")

namespace {

QRectF fitted(QSizeF content, const QRectF &box) {
  if (content.isEmpty())
    return box;
  const QSizeF size = content.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

struct PlanPdfDocumentWriter::Impl {
  Impl(QIODevice *device, PlanPdfExportOptions options)
      : options(options), device(device), writer(device) {
    // One unit is one point, so page sizes and fonts need no conversion.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  }

  void startPage(QSizeF size) {
    const QPageLayout layout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setPageLayout(layout);
    if (pages == 0) {
      if (!painter.begin(&writer))
        throw PlanPdfExportError("The PDF document could not be started");
    } else {
      writer.newPage();
    }
    ++pages;
    // Qt would otherwise store page images as JPEG, which blurs line work and is larger.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::Antialiasing);
  }

  QImage pageImage(const PlanRenderedPdfPage &page) const {
    QImage image = page.image.isNull() ? QImage::fromData(page.pngBytes) : page.image;
    if (image.isNull()) {
      const QString name = page.page.name.trimmed().isEmpty() ? page.page.uid : page.page.name;
      throw PlanPdfExportError(
          QStringLiteral("The image of page %1 could not be read.").arg(name).toStdString());
    }
    if (options.colorMode == PlanExportColorMode::grayscale)
      image = image.convertToFormat(QImage::Format_Grayscale8);
    // The PDF engine takes RGB32 as it is and converts any other format first, through a
    // slower path that also looks for transparency.
    return image.convertToFormat(QImage::Format_RGB32);
  }

  // The page with a pixel standing in for an image of `imageSize`.
  void drawPage(const PlanRenderedPdfPage &page, QSizeF imageSize) {
    const QSizeF size(std::max(1.0, page.pageSize.width()), std::max(1.0, page.pageSize.height()));
    startPage(size);
    const QRectF pageRect(QPointF(0, 0), size);
    painter.fillRect(pageRect, Qt::white);
    QImage pixel(1, 1, QImage::Format_RGB32); // new each page, so each page has its own
    pixel.fill(Qt::white);
    painter.drawImage(fitted(imageSize, pageRect), pixel);
    if (options.includeMeasurementCard) {
      const std::optional<PlanMeasurementCardLayout> card = PlanMeasurementCardLayout::compute(
          page.page.measurements, page.page.measurementSystem, page.cardPlacement, size);
      if (card)
        cardPainter.paint(painter, *card);
    }
  }

  const PlanMeasurementCardPainter cardPainter;
  const PlanPdfExportOptions options;
  QIODevice *device;
  QPdfWriter writer;
  QPainter painter;
  int pages = 0;
};

PlanPdfDocumentWriter::PlanPdfDocumentWriter(QIODevice *device, PlanPdfExportOptions options)
    : d(std::make_unique<Impl>(device, options)) {}

PlanPdfDocumentWriter::~PlanPdfDocumentWriter() {
  if (d->painter.isActive())
    d->painter.end();
}

QImage PlanPdfDocumentWriter::pageImage(const PlanRenderedPdfPage &page) const {
  return d->pageImage(page);
}

void PlanPdfDocumentWriter::addPageWithStandIn(const PlanRenderedPdfPage &page, QSizeF imageSize) {
  d->drawPage(page, imageSize);
}

void PlanPdfDocumentWriter::finish() {
  if (d->pages == 0)
    throw PlanPdfExportError("Select at least one page to export.");
  if (!d->painter.end())
    throw PlanPdfExportError("The PDF document could not be completed");
  const auto *file = qobject_cast<QFileDevice *>(d->device);
  if (file && file->error() != QFileDevice::NoError)
    throw PlanPdfExportError(file->errorString().toStdString());
}

} // namespace tavrin

#include "export/model/plan_pdf_document_writer.h"

#include "export/model/plan_measurement_card_layout.h"
#include "export/model/plan_pdf_assets_p.h"
#include "export/model/plan_pdf_export_log.h"

#include <QFileDevice>
#include <QFont>
#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextLayout>

#include <algorithm>
#include <array>

namespace tavrin {

Q_LOGGING_CATEGORY(lcPlanPdfExport, "tavrin.export")

namespace {

const QColor kCardBorder = QColor::fromRgba(0xFFE0E0E0);
const QColor kSecondaryText = QColor::fromRgba(0xFF757575);
const QColor kNameText = QColor::fromRgba(0xFF212121);
constexpr int kMaxNameLines = 2;

QRectF fitted(QSizeF content, const QRectF &box) {
  if (content.isEmpty())
    return box;
  const QSizeF size = content.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

struct PlanPdfDocumentWriter::Impl {
  Impl(QIODevice *device, PlanPdfExportOptions options)
      : assets(planPdfAssets()), options(options), device(device), writer(device) {
    // One unit is one point, so page sizes and fonts need no conversion.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const PlanCardIcon kinds[] = {PlanCardIcon::linear, PlanCardIcon::area, PlanCardIcon::count,
                                  PlanCardIcon::note};
    for (PlanCardIcon kind : kinds) {
      auto &renderer = icons[static_cast<std::size_t>(kind)];
      renderer = std::make_unique<QSvgRenderer>(assets.icon(kind));
      renderer->setAspectRatioMode(Qt::KeepAspectRatio);
    }
  }

  QFont font(QFont::Weight weight, double size) const {
    QFont f(assets.fontFamily);
    f.setWeight(weight);
    f.setPointSizeF(std::max(0.1, size));
    return f;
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

  void drawName(const PlanMeasurementCardRow &row, const QFont &nameFont) {
    QTextLayout text(row.name, nameFont, &writer);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setTextOption(option);
    double height = 0;
    text.beginLayout();
    for (int i = 0; i < kMaxNameLines; ++i) {
      QTextLine line = text.createLine();
      if (!line.isValid())
        break;
      line.setLineWidth(row.nameRect.width());
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    text.endLayout();
    painter.save();
    painter.setClipRect(row.nameRect, Qt::IntersectClip);
    painter.setPen(kNameText);
    text.draw(&painter, QPointF(row.nameRect.left(), row.nameRect.center().y() - height / 2));
    painter.restore();
  }

  // One line, shrunk to fit its box, right-aligned.
  void drawValue(const PlanMeasurementCardRow &row, double fontSize) {
    if (row.value.isEmpty())
      return;
    QFont valueFont = font(QFont::Bold, fontSize);
    const QFontMetricsF metrics(valueFont, &writer);
    const double width = metrics.horizontalAdvance(row.value);
    const double shrink = std::min({1.0, row.valueRect.width() / std::max(width, 1e-6),
                                    row.valueRect.height() / std::max(metrics.height(), 1e-6)});
    if (shrink < 1)
      valueFont.setPointSizeF(std::max(0.1, fontSize * shrink));
    painter.setFont(valueFont);
    painter.setPen(kSecondaryText);
    painter.drawText(row.valueRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip,
                     row.value);
  }

  void drawCard(const PlanMeasurementCardLayout &card) {
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(card.rect, card.cornerRadius, card.cornerRadius);
    painter.fillPath(outline, Qt::white);
    painter.setClipPath(outline);
    const QFont nameFont = font(QFont::Normal, card.nameFontSize);
    for (const PlanMeasurementCardRow &row : card.rows) {
      icons[static_cast<std::size_t>(row.icon)]->render(&painter, row.iconRect);
      drawName(row, nameFont);
      drawValue(row, card.valueFontSize);
      QPainterPath swatch;
      swatch.addRoundedRect(row.swatchRect, 3 * card.k, 3 * card.k);
      painter.fillPath(swatch, row.swatch);
    }
    if (!card.moreText.isEmpty()) {
      painter.setFont(font(QFont::Normal, card.moreFontSize));
      painter.setPen(kSecondaryText);
      painter.drawText(card.moreRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                       card.moreText);
    }
    painter.setClipping(false);
    painter.setPen(QPen(kCardBorder, PlanMeasurementCardLayout::kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
  }

  // The page with `image`, or with a pixel standing in for an image of `imageSize`.
  void drawPage(const PlanRenderedPdfPage &page, const QImage *image, QSizeF imageSize) {
    const QSizeF size(std::max(1.0, page.pageSize.width()), std::max(1.0, page.pageSize.height()));
    startPage(size);
    const QRectF pageRect(QPointF(0, 0), size);
    painter.fillRect(pageRect, Qt::white);
    const QRectF target = fitted(imageSize, pageRect);
    if (image) {
      painter.drawImage(target, *image);
    } else {
      QImage pixel(1, 1, QImage::Format_RGB32); // new each page, so each page has its own
      pixel.fill(Qt::white);
      painter.drawImage(target, pixel);
    }
    if (options.includeMeasurementCard) {
      const std::optional<PlanMeasurementCardLayout> card = PlanMeasurementCardLayout::compute(
          page.page.measurements, page.page.measurementSystem, page.cardPlacement, size);
      if (card)
        drawCard(*card);
    }
  }

  const PlanPdfAssets &assets;
  const PlanPdfExportOptions options;
  QIODevice *device;
  QPdfWriter writer;
  QPainter painter;
  std::array<std::unique_ptr<QSvgRenderer>, 4> icons;
  int pages = 0;
};

PlanPdfDocumentWriter::PlanPdfDocumentWriter(QIODevice *device, PlanPdfExportOptions options)
    : d(std::make_unique<Impl>(device, options)) {}

PlanPdfDocumentWriter::~PlanPdfDocumentWriter() {
  if (d->painter.isActive())
    d->painter.end();
}

void PlanPdfDocumentWriter::addPage(const PlanRenderedPdfPage &page) {
  const QImage image = d->pageImage(page);
  d->drawPage(page, &image, image.deviceIndependentSize());
}

QImage PlanPdfDocumentWriter::pageImage(const PlanRenderedPdfPage &page) const {
  return d->pageImage(page);
}

void PlanPdfDocumentWriter::addPageWithStandIn(const PlanRenderedPdfPage &page, QSizeF imageSize) {
  d->drawPage(page, nullptr, imageSize);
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

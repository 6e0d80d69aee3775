/*
 * Renders a widget into an image at a chosen pixel ratio, paints the logo footer over it if there
 * is a logo, and encodes it as PNG for sharing. Rendering happens in the caller's thread, and just
 * the encoding goes to a worker, because widgets may be touched only from the UI thread.
 * shareWidget chains such a capture with the share sheet.
 */
#include "export/ui/share_widget_capture.h"

#include "app/ui/app_theme.h"
#include "export/model/full_page_painter.h"
#include "export/model/plan_pdf_export_log.h"
#include "export/model/share_capture.h"
#include "export/model/share_sheet.h"

#include <QCoro/QCoroFuture>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace tavrin::ShareService {

namespace {

// The primary colour the footer is drawn in.
constexpr QRgb kFooterColor = 0xFF0F83FF;
// A composed capture this short is no image.
constexpr qsizetype kMinShareBytes = 5;

QImage renderWidget(QWidget &boundary, const WidgetCaptureOptions &options) {
  const QSizeF logical = boundary.size();
  const double dpr = options.devicePixelRatio.value_or(boundary.devicePixelRatioF());
  // A 1000 x 800 widget at dpr 2 and multiplier 2.5 gets min(5, 4096 / 1000) = 4.096.
  const double ratio = captureRatio(logical, dpr, options.multiplier);
  QImage image = captureCanvas(logical, ratio, AppTheme::current().surface);
  // Painted in logical units at the capture ratio, so the footer's r is the ratio.
  image.setDevicePixelRatio(ratio);
  // DrawWindowBackground is left out, so a widget that doesn't fill its own background lets the
  // surface colour show through.
  boundary.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  if (options.logo) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    FullPagePainter::paintFooter(painter, logical.height(), QColor(kFooterColor), *options.logo);
  }
  // The painter has ended by now. The image goes on as plain pixels, without a logical size of its
  // own.
  image.setDevicePixelRatio(1);
  return image;
}

} // namespace

QCoro::Task<QByteArray> captureWidgetAsPng(QWidget *boundary, WidgetCaptureOptions options) {
  if (!boundary)
    co_return QByteArray();
  QImage image;
  try {
    image = renderWidget(*boundary, options);
  } catch (const std::exception &error) {
    qCWarning(lcPlanPdfExport).noquote()
        << "captureWidgetAsPng error: " + QString::fromUtf8(error.what());
    co_return QByteArray();
  }
  const QByteArray png = co_await QtConcurrent::run(encodePng, std::move(image));
  if (png.isEmpty())
    qCWarning(lcPlanPdfExport) << "captureWidgetAsPng error: PNG encoding failed";
  co_return png;
}

QRect originRectForShare(const QWidget *context) {
  if (!context)
    return QRect(1, 1, 2, 2);
  // A desktop window has no system bar over its bottom edge.
  constexpr double kBottomInset = 0;
  return originRectForShare(QRectF(QPointF(), QSizeF(context->window()->size())), kBottomInset);
}

QCoro::Task<void> shareWidget(QWidget *boundary, ShareSheet &sheet, QString fileName,
                              std::optional<LogoPicture> logo,
                              std::optional<double> devicePixelRatio) {
  // The widget may be destroyed while the PNG is encoded. The pointer is then null, and the share
  // is anchored at a small fixed rectangle instead of the window.
  const QPointer<QWidget> context(boundary);
  const QByteArray png = co_await captureWidgetAsPng(
      boundary, {.multiplier = 2.5, .logo = std::move(logo), .devicePixelRatio = devicePixelRatio});
  if (png.size() < kMinShareBytes)
    co_return;
  co_await shareBytes(sheet, png, fileName, originRectForShare(context.data()));
}

} // namespace tavrin::ShareService

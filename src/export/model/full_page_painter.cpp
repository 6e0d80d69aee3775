/*
 * Draws a plan page with its measurements through the canvas painter and stamps the branding
 * footer over it. paint strips the interactive state, shifts the canvas so that the page starts at
 * the origin, and adds the footer last so it lies on top. The footer's position comes from
 * watermarkTop, used both to test whether it fits and to draw it.
 */
#include "export/model/full_page_painter.h"

#include "canvas/model/canvas_painter_mobile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

constexpr double kFooterInset = 20.0;
constexpr double kFooterGap = 4.0;
constexpr double kFooterFontSize = 16.0;
// Below this the footer would run off the top of the page.
constexpr double kMinFooterTop = 20.0;

// Measuring and drawing both take the font from here, so the computed position matches the text
// drawn.
QFont footerFont() {
  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(kFooterFontSize));
  return font;
}

} // namespace

QSizeF FullPagePainter::logicalSizeFor(const ImageBackground &background, double fallbackRatio) {
  // An image 3000 pixels wide with ratio 2 is 1500 logical units wide. If neither ratio is
  // positive, the pixel size is used as it is.
  const double ratio = background.pixelRatio > 0 ? background.pixelRatio : fallbackRatio;
  const QSizeF pixels = background.image.size();
  return ratio > 0 ? pixels / ratio : pixels;
}

void FullPagePainter::paint(QPainter &painter, QSizeF size) const {
  CanvasPainterInputs inputs;
  // An export must not show a tool in use, so the copy is set idle with no drag; the crosshair
  // positions are cleared below for the same reason.
  inputs.state = state.copyWith({.mode = CanvasMeasurmentType::idle,
                                 .isDragging = false,
                                 .draggingPoint = std::optional<PointSelection>()});
  inputs.state.crosshairCanvasPosition.reset();
  inputs.state.crosshairScreenPosition.reset();
  // Points at this object's own member, which outlives the painter built below.
  inputs.background = &background;
  inputs.devicePixelRatio = devicePixelRatio;
  inputs.canvasDims = canvasDims;
  inputs.measurementSystem = state.measurementSystem;
  inputs.showFillAreaColor = true;
  inputs.showMeasurementText = showMeasurementText;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The canvas painter puts the page's top-left corner one margin in from the canvas edge.
  const double margin = canvasDims.pageMargin;
  CanvasPainterMobile(std::move(inputs))
      .paint(painter, QTransform::fromTranslate(-margin, -margin));
  // Undoes the render hints and any other painter state before the footer is drawn in the caller's
  // coordinates.
  painter.restore();
  if (showWatermark)
    paintWatermark(painter, size, watermarkColor, logo);
}

double FullPagePainter::watermarkTop(double height, double logoHeight) {
  const QFontMetricsF metrics(footerFont());
  // Stacks up from the bottom: with height 800, a logo 24 high and text 19 high, the top is 800 -
  // 24 - 19 - 20 - 4 = 733.
  return height - logoHeight - metrics.height() - kFooterInset - kFooterGap;
}

void FullPagePainter::paintWatermark(QPainter &painter, QSizeF size, const QColor &color,
                                     const std::optional<LogoPicture> &logo) {
  if (!logo || size.width() <= 0 || size.height() <= 0)
    return;
  if (watermarkTop(size.height(), logo->size.height()) < kMinFooterTop)
    return;
  paintFooter(painter, size.height(), color, *logo);
}

void FullPagePainter::paintFooter(QPainter &painter, double height, const QColor &color,
                                  const LogoPicture &logo) {
  const double y1 = watermarkTop(height, logo.size.height());
  const QFont font = footerFont();
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  // drawText takes the baseline, so the ascent is added to the top of the line.
  painter.drawText(QPointF(kFooterInset, y1 + metrics.ascent()), QStringLiteral("Created with"));
  const double y2 = y1 + metrics.height() + kFooterGap;

  // The logo as a silhouette in the footer colour.
  const QSizeF logoSize = logo.size;
  // Rasterised at the painter's own scale so it stays sharp in a high-resolution capture.
  const QTransform world = painter.worldTransform();
  // The length of the transformed x unit, which rotation does not alter. At least 1, so a shrunken
  // view does not coarsen the logo.
  const double deviceScale = std::max(1.0, std::hypot(world.m11(), world.m12()));
  // At least one pixel each way, since a painter cannot open on an empty image.
  QImage mask((logoSize * deviceScale).toSize().expandedTo({1, 1}),
              QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    // The block ends this painter before the mask is drawn; an image should not be read while
    // still being painted on.
    QPainter logoPainter(&mask);
    logoPainter.setRenderHint(QPainter::Antialiasing);
    logoPainter.scale(deviceScale, deviceScale);
    logoPainter.drawPicture(0, 0, logo.picture);
    // SourceIn keeps the alpha already drawn and replaces its colour, which leaves the logo's
    // shape in the footer colour.
    logoPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    logoPainter.fillRect(QRectF(QPointF(0, 0), logoSize), color);
  }
  painter.drawImage(QRectF(QPointF(kFooterInset, y2), logoSize), mask);

  const double x2 = kFooterInset + logoSize.width() + kFooterGap;
  // Centres the text line on the logo's height.
  const double textTop = y2 + logoSize.height() / 2 - metrics.height() / 2;
  painter.drawText(QPointF(x2, textTop + metrics.ascent()), QStringLiteral("Tavrin"));
  painter.restore();
}

} // namespace tavrin

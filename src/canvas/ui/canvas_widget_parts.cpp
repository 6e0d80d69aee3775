#include "canvas/ui/canvas_widget_parts.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/measurement_chip.h"
#include "canvas/ui/card_shadow.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurement_value_chip.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace tavrin {

namespace {

constexpr double kLoupeMagnification = 2.5;

std::optional<QString> toolPromptFor(const CanvasState &state) {
  if (state.arcDraft.stage == ArcDrawingStage::awaitingMiddlePoint)
    return QStringLiteral("Click middle point of arc");
  if (state.arcDraft.stage == ArcDrawingStage::awaitingEndPoint)
    return QStringLiteral("Click Next Point");
  if (state.mode == CanvasMeasurmentType::note)
    return QStringLiteral("Click note point");
  if (CanvasHelper::canvasHasNoCurrentLines(state))
    return QStringLiteral("Select starting point");
  return std::nullopt;
}

template <typename Table> auto clampedEntry(const Table &table, int64_t index) {
  return table[std::size_t(std::clamp<int64_t>(index, 0, int64_t(table.size()) - 1))];
}

} // namespace

bool drawsAtCrosshair(CanvasMeasurmentType mode) {
  return mode != CanvasMeasurmentType::idle && mode != CanvasMeasurmentType::addAreaMeasurement &&
         mode != CanvasMeasurmentType::removeAreaMeasurement;
}

CrosshairLook CrosshairLook::of(const PreferencesLocalNotifier *preferences) {
  const UserPreferences shown = preferences ? preferences->state() : UserPreferences{};
  return {QColor::fromRgba(clampedEntry(kCrosshairColors, shown.crosshairColorIndex)),
          QString::fromLatin1(clampedEntry(kCrosshairAssetPaths, shown.crosshairIndex)),
          shown.showGuidelines};
}

void paintCrosshairGlyph(QPainter &painter, const CrosshairLook &look, QPointF centre) {
  const int side = int(kCrosshairGlyphSize);
  const QPixmap glyph = AppIcons::svg(look.asset, QSize(side, side), look.colour);
  painter.drawPixmap(centre - QPointF(kCrosshairGlyphSize / 2, kCrosshairGlyphSize / 2), glyph);
}

void paintToolPrompt(QPainter &painter, const CanvasState &state, QPointF topCentre,
                     double maxWidth) {
  const auto text = toolPromptFor(state);
  if (!text)
    return;
  const QFont font = appFont(13, 700);
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(*text, Qt::ElideRight, maxWidth - 24);
  const QSizeF box(metrics.horizontalAdvance(shown) + 24, metrics.height() + 12);
  const QRectF rect(topCentre - QPointF(box.width() / 2, 0), box);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(AppColors::selectedStartingPoint));
  painter.drawRoundedRect(rect, 8, 8);
  painter.setPen(QColor::fromRgba(AppColors::black));
  painter.setFont(font);
  painter.drawText(rect, Qt::AlignCenter, shown);
  painter.restore();
}

void paintCrosshairValueChip(QPainter &painter, const CanvasState &state, QPointF topCentre) {
  const MeasurementChipData chip =
      MeasurementChipCalculator::fromInProgressDrawing(state, state.measurementSystem);
  if (chip.visible && state.arcDraft.stage == ArcDrawingStage::off &&
      state.mode != CanvasMeasurmentType::note)
    MeasurementValueChip::paintAt(painter, topCentre, chip.text, chip.secondaryText,
                                  {.fontSize = 14, .borderRadius = 8.0});
}

void paintMagnifier(QPainter &painter, const InteractiveCanvas &canvas, const QTransform &view,
                    QPointF focal, double diameter, QSizeF viewport) {
  const double d = diameter;
  const double left = std::clamp(focal.x() - d / 2, 8.0, std::max(8.0, viewport.width() - d - 8));
  const double top = std::clamp(focal.y() - d / 2, 8.0, std::max(8.0, viewport.height() - d - 8));
  const QRectF box(left, top, d, d);
  // Black at 28 % opacity, dropped 6 and blurred 18.
  const CardShadow shadow{.radius = d / 2, .blur = 18, .offsetY = 6, .alpha = 71};
  shadow.paintShadow(painter, box);
  painter.save();
  QPainterPath circle;
  circle.addEllipse(box);
  painter.setClipPath(circle);
  painter.fillRect(box, Qt::white);
  QTransform loupe;
  loupe.translate(box.center().x(), box.center().y());
  loupe.scale(kLoupeMagnification, kLoupeMagnification);
  loupe.translate(-focal.x(), -focal.y());
  CanvasPainterInputs inputs = canvas.painterInputs();
  inputs.zoom = viewScaleOf(view) * kLoupeMagnification;
  inputs.hoveredLabel.reset();
  inputs.highlightedPart.reset();
  inputs.showDragHandles = false;
  canvas.painterOf(std::move(inputs)).paint(painter, view * loupe);
  painter.restore();
  QColor ring = AppTheme::current().onSurface;
  ring.setAlphaF(0.32f);
  painter.save();
  painter.setPen(QPen(ring, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(box);
  painter.restore();
}

bool handleCanvasKey(CanvasNotifierMobile &canvas, const QKeyEvent &event, bool pressed,
                     bool &magnifierShown) {
  if (!pressed) {
    if (event.key() != Qt::Key_M || event.isAutoRepeat() || !magnifierShown)
      return false;
    magnifierShown = false;
    return true;
  }
  if (event.isAutoRepeat())
    return true;
  switch (event.key()) {
  case Qt::Key_A:
    canvas.toggleArcMode();
    return true;
  case Qt::Key_Escape:
    canvas.cancelArcMode();
    magnifierShown = false;
    return true;
  case Qt::Key_M:
    magnifierShown = true;
    return true;
  default:
    return false;
  }
}

} // namespace tavrin

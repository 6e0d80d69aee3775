/*
 * Paints what surrounds the crosshair over the plan and turns key events into notifier calls. The
 * painting functions keep nothing between calls: each works from the painter and the state or look
 * passed in, so the order a host calls them in is the stacking order. The value chip is measured,
 * then placed by chipTopCentre, then painted. The loupe draws the plan again through the canvas's
 * own painter instead of enlarging pixels. Only handleCanvasKey changes anything: the arc mode and
 * the caller's magnifier flag.
 */
#include "canvas/ui/canvas_widget_parts.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/desktop_section.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "canvas/model/canvas_notifier_mobile.h"
#include "canvas/model/measurement_chip.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/tool_prompts.h"
#include "shared/ui/card_shadow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tavrin {

namespace {

// An index outside the table reads the nearest end: with five entries, -1 gives entry 0 and 9
// gives entry 4. The table must not be empty, or the upper bound would fall below the lower one.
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
  // drawPixmap takes the top left corner, so the 28 px square is moved back by 14 on both axes.
  painter.drawPixmap(centre - QPointF(kCrosshairGlyphSize / 2, kCrosshairGlyphSize / 2), glyph);
}

void paintToolPrompt(QPainter &painter, const CanvasState &state, QPointF topCentre,
                     double maxWidth) {
  if (const auto prompt = toolPromptFor(state))
    prompt->paint(painter, topCentre, maxWidth);
}

QPointF chipTopCentre(QPointF crosshair, double offset, QSizeF pill,
                      const std::vector<QRectF> &clearOf) {
  const double w = pill.width(), h = pill.height();
  // Each place is the middle of the pill's top edge, hence the terms in h. For a 60 by 20 pill at
  // offset 42 around (100, 100) they are (100, 142), (100, 38), (172, 90) and (28, 90).
  const QPointF places[] = {crosshair + QPointF(0, offset), crosshair - QPointF(0, offset + h),
                            crosshair + QPointF(offset + w / 2, -h / 2),
                            crosshair - QPointF(offset + w / 2, h / 2)};
  for (const QPointF &place : places) {
    const QRectF rect(place - QPointF(w / 2, 0), pill);
    // Rectangles that merely share an edge do not intersect, so the pill may touch a cover.
    if (std::none_of(clearOf.begin(), clearOf.end(),
                     [&rect](const QRectF &cover) { return cover.intersects(rect); }))
      return place;
  }
  return places[0];
}

void paintCrosshairValueChip(QPainter &painter, const CanvasState &state, QPointF crosshair,
                             double offset, const std::vector<QRectF> &clearOf) {
  const MeasurementChipData chip =
      MeasurementChipCalculator::fromInProgressDrawing(state, state.measurementSystem);
  if (!chip.visible || state.arcDraft.stage != ArcDrawingStage::off ||
      state.mode == CanvasMeasurmentType::note)
    return;
  const MeasurementValueChip::Settings settings{.fontSize = 14, .borderRadius = 8.0};
  // Measured with the settings it is painted with; otherwise the placement would test a pill of
  // another size.
  const QSizeF pill = MeasurementValueChip::pillSize(chip.text, chip.secondaryText, settings);
  MeasurementValueChip::paintAt(painter, chipTopCentre(crosshair, offset, pill, clearOf), chip.text,
                                chip.secondaryText, settings);
}

void CanvasMagnifierOverlay::paint(QPainter &painter, const InteractiveCanvas &canvas) const {
  const QPointF focal = focalPoint;
  const QSizeF viewport = viewportSize;
  const double d = diameter;
  // The inner max keeps the clamp's bounds in order when the viewport is too small: a loupe of 150
  // in a width of 140 would give an upper bound of -18, so it stays at 8 and overhangs the far
  // side.
  const double left = std::clamp(focal.x() - d / 2, 8.0, std::max(8.0, viewport.width() - d - 8));
  const double top = std::clamp(focal.y() - d / 2, 8.0, std::max(8.0, viewport.height() - d - 8));
  const QRectF box(left, top, d, d);
  // Black at 28 % opacity, dropped 6 and blurred 18.
  const CardShadow shadow{.radius = d / 2, .blur = 18, .offsetY = 6, .alpha = 71};
  // Painted before the clip is set, which would cut off all that falls outside the circle.
  shadow.paintShadow(painter, box);
  painter.save();
  QPainterPath circle;
  circle.addEllipse(box);
  painter.setClipPath(circle);
  painter.fillRect(box, Qt::white);
  // The call made last acts on a point first: the focal point moves to the origin, the plan is
  // scaled, then the origin moves to the circle's centre. At 2.5 times, a point 10 px right of the
  // focal point lands 25 px right of that centre, even where the box was clamped.
  QTransform loupe;
  loupe.translate(box.center().x(), box.center().y());
  loupe.scale(magnification, magnification);
  loupe.translate(-focal.x(), -focal.y());
  CanvasPainterInputs inputs = canvas.painterInputs();
  // The zoom must agree with the combined matrix used below: a viewer at scale 2 gives 2 * 2.5 =
  // 5. The inputs are a local copy, so the main view keeps its hover, highlight and handles.
  inputs.zoom = viewScaleOf(transform) * magnification;
  inputs.hoveredLabel.reset();
  inputs.highlightedPart.reset();
  inputs.showDragHandles = false;
  // Qt applies the left matrix first: plan to screen, then screen to loupe.
  canvas.painterOf(std::move(inputs)).paint(painter, transform * loupe);
  // Lifts the clip, so the ring centred on the circle's edge keeps its outer half.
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
    // A held key can send auto-repeat releases; acting on them would make the loupe flicker. After
    // Escape has hidden it, the release of M is left to others.
    if (event.key() != Qt::Key_M || event.isAutoRepeat() || !magnifierShown)
      return false;
    magnifierShown = false;
    return true;
  }
  // Comes before the switch, so holding A toggles the arc once, and repeats of keys the switch
  // turns down count as handled too.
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

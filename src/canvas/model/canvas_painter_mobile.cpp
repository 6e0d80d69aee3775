/*
 * Draws the canvas with QPainter from a set of inputs and a CanvasState, changing neither. `paint`
 * applies the view, works out which canvas area is visible and hands both on in a Pass; the
 * picture comes first, then the scale guide, lines, areas, counters, notes and the closing hint,
 * so later ones cover earlier ones. The layers choose what a call draws, and the measurement being
 * edited belongs to the live layer instead of the finished ones. Lines and areas come ready made
 * from the scene when it matches the state's lists, and are otherwise built during the call.
 * Coordinates are canvas units throughout, with many widths and radii adjusted to the zoom by
 * `corrected`.
 */
#include "canvas/model/canvas_painter_mobile.h"

#include "canvas/model/canvas_helper.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_scene_cache.h"
#include "canvas/model/measurement_note_layout.h"
#include "canvas/model/plan_image_pyramid.h"
#include "domain/measurement_color.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_label_layout.h"
#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

const QColor kBlack = QColor::fromRgba(0xFF000000);
const QColor kAreaFill = QColor::fromRgba(0x33000000); // black at opacity 0.2
const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kLabelBackground = QColor::fromRgba(0xFFE8F879);
const QColor kAccent = QColor::fromRgba(0xFF0F83FF);
const QColor kClosingHint = QColor::fromRgba(0xFF4CAF50);
const QColor kRemovalCross = QColor::fromRgba(0xFFF44336);
// Radius for a finished counter without one of its own, and for the counter still being placed.
constexpr double kCountDotRadius = 32.0;
// Distance in canvas units between the crosshair and an area's first point within which the
// closing hint shows.
constexpr double kClosingReach = 3.0;
// Canvas units around a shape's outline that its strokes, handles and texts may reach.
constexpr double kShapeMargin = 120.0;
// Canvas units around a shape's outline that its outline and highlight reach without hover or an
// editor: the highlight is 1.5 times the widest corrected pen (8).
constexpr double kBodyMargin = 12.0;

// Replaces the colour's alpha instead of multiplying it: kAreaFill carries 0.2, but comes out at
// 0.3 when 0.3 is asked for. Values outside 0 to 1 are clamped.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return color;
}

QPen roundPen(const QColor &color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Device pixels below which an outline is stroked as a hairline: its caps and joins are too small
// to see, and the raster engine draws lines up to one pixel wide without building their outline,
// many times quicker than stroking them. Thinner ones keep their weight as lighter hairlines.
constexpr double kThinOutline = 1.5;

// `pen` as a hairline when it is thinner than kThinOutline device pixels; `deviceScale`: device
// pixels per canvas unit.
QPen thinned(QPen pen, double deviceScale) {
  // At a device scale of 0.25 a width of 4 gives 1 device pixel and becomes a hairline of 1, while
  // a width of 2 becomes one of 0.5. At a scale of 0.5 the width of 4 gives 2 pixels, and the pen
  // is returned unchanged.
  const double device = pen.widthF() * deviceScale;
  if (device < kThinOutline) {
    // The new width is in device pixels, so the pen has to be cosmetic; otherwise the view would
    // scale it a second time.
    pen.setCosmetic(true);
    pen.setWidthF(std::min(1.0, device));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
  }
  return pen;
}

// A finished shape's outline pen.
QPen outlinePen(const QColor &color, double width, double deviceScale) {
  return thinned(roundPen(color, width), deviceScale);
}

// A straight run has an empty rectangle as its bounds; bounds of no area show anywhere.
bool mayShow(const QRectF &bounds, const QRectF &visible) {
  // QRectF::intersects is false for a rectangle without height or width. A level run 100 wide and
  // 0 high is therefore tested as 102 by 2.
  return bounds.isNull() || visible.intersects(bounds.adjusted(-1, -1, 1, 1));
}

// The measurements of `list` drawn: the wanted ones, a repeated non-empty uid only the first
// time. Being wanted depends on the uid alone, so only wanted uids need remembering; the scene's
// shapes, when they hold the list, already know their repeats.
template <typename W, typename F>
void forEachDistinct(const std::vector<CanvasSceneShape> *shapes,
                     const std::vector<CanvasMeasurement> &list, W wanted, F draw) {
  // The two lists are matched by index, so the scene's flags are used only when the lengths agree.
  const bool known = shapes && shapes->size() == list.size();
  QSet<QString> seen;
  for (int i = 0; i < int(list.size()); ++i) {
    const CanvasMeasurement &m = list[std::size_t(i)];
    // `wanted` may also record its answer for this measurement, as the one from `paint` does, so
    // it has to run right before `draw` for the same element.
    if (!wanted(m))
      continue;
    if (known) {
      if ((*shapes)[std::size_t(i)].repeated)
        continue;
    } else if (!m.uid.isEmpty()) {
      // An unchanged size after the insert means the uid was there already. Measurements with an
      // empty uid never reach this test, so they are not taken for repeats of each other.
      const qsizetype before = seen.size();
      seen.insert(m.uid);
      if (seen.size() == before)
        continue;
    }
    draw(m, i);
  }
}

// The shape of list[i]: the scene's when it holds the list (`kept`), else one derived now.
template <typename F>
void withShape(const std::vector<CanvasSceneShape> *shapes,
               const std::vector<CanvasMeasurement> &list, int i, const CanvasState &state,
               MeasurementSystem system, F draw) {
  // The flag passed to `draw` tells whether the shape outlives this call. A shape built here is a
  // temporary, so `draw` must not keep a reference to it.
  if (shapes && shapes->size() == list.size())
    draw((*shapes)[std::size_t(i)], true);
  else
    draw(CanvasSceneShape::build(list[std::size_t(i)], state.scale, system), false);
}

} // namespace

// Stroke outlines are kept only alongside a scene; without one, `stroke` draws through the
// painter's pen.
CanvasPainterMobile::CanvasPainterMobile(CanvasPainterInputs inputs) : m_in(std::move(inputs)) {
  if (m_in.scene)
    m_strokes = std::make_shared<CanvasFrameStrokes>();
}

CanvasPainterMobile::CanvasPainterMobile(CanvasPainterInputs inputs, const CanvasState &state)
    : CanvasPainterMobile(std::move(inputs)) {
  // Only the address is kept, so `state` has to live as long as this painter uses it.
  m_state = &state;
}

CanvasPainterMobile::~CanvasPainterMobile() = default;

// Strokes a path in one of two ways. With kept strokes, the outline for this path, pen and device
// scale is fetched and filled, which leaves the painter's pen and brush alone. Otherwise the
// painter's own pen is used, and afterwards the painter holds that pen and no brush. Callers
// therefore set their own pen and brush again before drawing more.
void CanvasPainterMobile::stroke(QPainter &painter, const QPainterPath &path, const QPen &pen,
                                 const Pass &pass) const {
  // A cosmetic pen's width is in device pixels, so it cannot be turned into an outline in canvas
  // units like the others.
  if (pass.strokes && !pen.isCosmetic() && pen.style() != Qt::NoPen) {
    painter.fillPath(pass.strokes->outline(path, pen, pass.deviceScale), pen.brush());
    return;
  }
  // Through the painter's own pen, so that a hairline takes the raster engine's fast path.
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

double CanvasPainterMobile::corrected(double base) const {
  return CanvasHelper::clampedRadius(base, m_in.zoom);
}

std::optional<QString>
CanvasPainterMobile::highlightedPartIdFor(const std::optional<MeasurementPartRef> &highlighted,
                                          const CanvasMeasurement &measurement) {
  // An empty part id means no highlight; otherwise it would match whichever parts have no id
  // themselves.
  if (!highlighted || highlighted->partId.isEmpty() ||
      highlighted->measurementUid != measurement.uid)
    return std::nullopt;
  return highlighted->partId;
}

bool CanvasPainterMobile::shouldRepaint(const CanvasPainterMobile &old) const {
  const CanvasPainterInputs &o = old.m_in;
  // Separate background objects with equal content count as the same picture.
  const bool sameBackground =
      m_in.background == o.background ||
      (m_in.background && o.background && *m_in.background == *o.background);
  // Compares field by field, so an input that is to cause a repaint by itself has to be listed
  // here.
  return !(
      state() == old.state() && sameBackground && m_in.zoom == o.zoom &&
      m_in.showDragHandles == o.showDragHandles &&
      m_in.showMeasurementText == o.showMeasurementText && m_in.hoveredLabel == o.hoveredLabel &&
      m_in.highlightedPart == o.highlightedPart && m_in.labelEditorDraft == o.labelEditorDraft &&
      m_in.noteEditorDraft == o.noteEditorDraft && m_in.editingMeasurement == o.editingMeasurement);
}

// An edited measurement without a uid makes nothing live, because it would match all other
// measurements that lack one.
bool CanvasPainterMobile::isLive(const CanvasMeasurement &measurement) const {
  return m_in.editingMeasurement && !m_in.editingMeasurement->uid.isEmpty() &&
         m_in.editingMeasurement->uid == measurement.uid;
}

// The answer only selects the margin of the visibility test. A hover frame or editor handles reach
// further out than the bare outline, and a shape that carries them must not be skipped while they
// are still on screen.
bool CanvasPainterMobile::decorated(const CanvasMeasurement &measurement, bool hovered) const {
  const auto same = [&](const std::optional<CanvasMeasurement> &other) {
    return other && other->uid == measurement.uid;
  };
  return hovered || same(m_in.editingMeasurement) || same(m_in.labelEditorDraft) ||
         same(m_in.noteEditorDraft);
}

// Besides answering, this writes `pass.bodies` and `pass.texts`, which hold for the last
// measurement asked about. If only finishedTexts is requested, a finished shape gets bodies false
// and texts true and so paints its texts alone, while the edited one gets both false and is
// skipped.
bool CanvasPainterMobile::wanted(const CanvasMeasurement &measurement, CanvasLayers layers,
                                 Pass &pass) const {
  const bool live = isLive(measurement);
  pass.bodies = layers.testFlag(live ? CanvasLayer::live : CanvasLayer::finished);
  pass.texts = layers.testFlag(live ? CanvasLayer::live : CanvasLayer::finishedTexts);
  return pass.bodies || pass.texts;
}

void CanvasPainterMobile::paint(QPainter &painter, const QTransform &view,
                                CanvasLayers layers) const {
  painter.save();
  // Combined with the transform the painter already has, not put in its place. It has to come
  // before the rectangles below, which are read back in canvas units.
  painter.setWorldTransform(view, true);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF device =
      painter.hasClipping()
          ? painter.clipBoundingRect()
          : painter.worldTransform().inverted().mapRect(QRectF(
                0, 0, painter.device()->width(), painter.device()->height()));
  // A view enlarging by 2 both ways has determinant 4, hence scale 2. A mirrored view has a
  // negative determinant, so the absolute value is taken before the root.
  const double deviceScale = std::sqrt(std::abs(painter.worldTransform().determinant()));
  // Two device pixels more for antialiasing.
  const double body = kBodyMargin + (deviceScale > 0 ? 2 / deviceScale : 0);
  // `near` is the tighter rectangle: at a device scale of 0.5 its margin is 12 + 2 / 0.5 = 16
  // units, against 120 for `visible`.
  Pass pass{.visible = device.adjusted(-kShapeMargin, -kShapeMargin, kShapeMargin, kShapeMargin),
            .near = device.adjusted(-body, -body, body, body),
            .deviceScale = deviceScale};
  const CanvasState &state = this->state();
  const bool live = layers.testFlag(CanvasLayer::live);
  // If the inputs ask for another measurement system than the state's, the null lists below make
  // `withShape` build the shapes for the system asked for.
  const bool sceneHolds = m_in.scene && m_in.measurementSystem == state.measurementSystem;
  const auto *linear = sceneHolds ? &m_in.scene->linear() : nullptr;
  const auto *areas = sceneHolds ? &m_in.scene->areas() : nullptr;
  if (layers.testFlag(CanvasLayer::picture))
    paintBackground(painter);
  if (live)
    paintScaleGuide(painter);
  // Captures `pass` by reference, so that what `wanted` writes is there when `passFor` copies it a
  // moment later.
  const auto want = [&](const CanvasMeasurement &m) { return wanted(m, layers, pass); };
  // Kept shapes are stroked through the frame's strokes.
  const auto passFor = [&](bool kept) {
    // A copy, so the strokes chosen for one shape do not carry over to the next.
    Pass one = pass;
    one.strokes = kept ? m_strokes.get() : nullptr;
    return one;
  };
  forEachDistinct(linear, state.allLinearLines, want, [&](const CanvasMeasurement &, int i) {
    withShape(linear, state.allLinearLines, i, state, m_in.measurementSystem,
              [&](const CanvasSceneShape &shape, bool kept) {
                paintLinear(painter, shape, i, passFor(kept));
              });
  });
  if (live) {
    paintLineInProgress(painter);
    paintLinearPreview(painter);
  }
  forEachDistinct(areas, state.allAreaLines, want, [&](const CanvasMeasurement &, int i) {
    withShape(areas, state.allAreaLines, i, state, m_in.measurementSystem,
              [&](const CanvasSceneShape &shape, bool kept) {
                paintArea(painter, shape, i, passFor(kept));
              });
  });
  if (live)
    paintAreaInProgress(painter);
  // `wanted` has to stand first in the condition, since it sets the `pass.bodies` read after it.
  // Counters have no separate texts.
  for (const CanvasMeasurement &counter : state.allCounterMarkers)
    if (wanted(counter, layers, pass) && pass.bodies)
      paintCounter(painter, counter, counter.counterDotRadius.value_or(kCountDotRadius), pass.near);
  if (live && state.inProgressCounterMeasurement &&
      !state.inProgressCounterMeasurement->points.empty())
    paintCounter(painter, *state.inProgressCounterMeasurement, kCountDotRadius, pass.near);
  paintNotes(painter, layers, pass);
  if (live)
    paintClosingHint(painter);
  painter.restore();
}

void CanvasPainterMobile::paintBackground(QPainter &painter) const {
  if (!m_in.background || m_in.background->image.isNull())
    return;
  const ImageBackground &background = *m_in.background;
  // The picture's own pixel ratio comes first and the device's is the fallback. An image 2000
  // pixels wide at ratio 2 covers 1000 canvas units, from x = 200 to x = 1200.
  const double ratio = background.pixelRatio > 0 ? background.pixelRatio : m_in.devicePixelRatio;
  const QRectF target(200, 200, background.image.width() / ratio,
                      background.image.height() / ratio);
  // Transparent parts of the picture show white because of this fill.
  painter.fillRect(target, kWhite);
  // Only the part on screen, from the halving nearest above the size it is drawn at.
  const QRectF device(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()));
  // Under a turned view the mapped rectangle is the bounding box of the screen, so it can be
  // larger than what is seen. It is cut to the picture, and nothing is left of it when the picture
  // is off screen.
  const QRectF shown = painter.worldTransform().inverted().mapRect(device) & target;
  if (shown.isEmpty())
    return;
  // The cache key ties the pyramid to this very image; one built from an earlier picture would
  // draw that picture instead.
  const bool ownPyramid =
      m_in.pyramid && m_in.pyramid->image().cacheKey() == background.image.cacheKey();
  // With zoom 0.5, a device ratio of 2 and a picture ratio of 2 this is 0.5, so a level of half
  // the size has enough detail.
  const double devicePixelsPerImagePixel =
      m_in.zoom * painter.device()->devicePixelRatioF() / ratio;
  const QImage &level =
      ownPyramid ? m_in.pyramid->levelFor(devicePixelsPerImagePixel) : background.image;
  // Converts canvas units to pixels of the chosen level. For a level 500 wide over a target of
  // 1000 units it is 0.5, so a shown left edge at 700 reads from pixel (700 - 200) * 0.5 = 250.
  const double levelPerUnit = level.width() / target.width();
  const QRectF source((shown.left() - target.left()) * levelPerUnit,
                      (shown.top() - target.top()) * levelPerUnit, shown.width() * levelPerUnit,
                      shown.height() * levelPerUnit);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(shown, level, source);
  painter.restore();
}

void CanvasPainterMobile::paintScaleGuide(QPainter &painter) const {
  const CanvasState &state = this->state();
  if (!state.scale)
    return;
  const bool nothingDrawn = state.currentLinePoints.empty() && state.allLinearLines.empty() &&
                            state.currentAreaPoints.empty() && state.allAreaLines.empty() &&
                            !state.inProgressCounterMeasurement;
  // Outside scale mode the guide goes away as soon as a line, an area or a counter in progress
  // exists.
  if (state.mode != CanvasMeasurmentType::setScale && !nothingDrawn)
    return;
  const Scale &scale = *state.scale;
  std::optional<double> value;
  // Decimal feet: 10 feet, 6 inches and a fraction of 0.5 give 10 + 6.5 / 12, about 10.54. Without
  // a uniform factor the value stays empty.
  if (scale.uniformFactor)
    value = double(scale.feet) + (double(scale.inch) + scale.fractionValue.value_or(0)) / 12;
  // Points being placed take precedence over those of the stored scale, so the guide follows a
  // scale while it is being set.
  CanvasHelper::drawScaleLine(
      painter, state.crosshairCanvasPosition, m_in.measurementSystem, value,
      state.currentScalePoints.empty() ? scale.points : state.currentScalePoints, m_in.zoom);
}

// Texts for a shape still being drawn, which has no prepared CanvasSceneShape. They are computed
// anew on each call, so the cheap reasons to draw none are checked first.
void CanvasPainterMobile::paintSegmentTexts(QPainter &painter, bool closed,
                                            const std::vector<QPointF> &points,
                                            const std::vector<CanvasMeasurementSegment> &segments,
                                            const QColor &color) const {
  if (!m_in.showMeasurementText || !state().scale ||
      !CanvasSceneTextRun::legible(painter, m_in.zoom))
    return;
  std::vector<CanvasSceneText> texts;
  CanvasSceneShape::addTexts(texts, closed, points, segments, *state().scale,
                             m_in.measurementSystem, color, {}, 0);
  CanvasSceneTextRun run(painter, m_in.zoom);
  for (const CanvasSceneText &text : texts)
    run.draw(text);
}

// Draws texts prepared with the shape, testing each against `visible` by itself, since a long
// shape may have only a few on screen. `run` limits them to one run or part; empty means the whole
// shape.
void CanvasPainterMobile::paintShapeTexts(QPainter &painter, const CanvasSceneShape &shape,
                                          const QRectF &visible, std::optional<int> run) const {
  if (!m_in.showMeasurementText || !state().scale || shape.texts.empty() ||
      !CanvasSceneTextRun::legible(painter, m_in.zoom))
    return;
  std::optional<CanvasSceneTextRun> texts; // set up for the first text drawn
  for (const CanvasSceneText &text : shape.texts) {
    if ((run && text.run != *run) ||
        !visible.intersects(CanvasSceneTextRun::bounds(text, m_in.zoom)))
      continue;
    if (!texts)
      texts.emplace(painter, m_in.zoom);
    texts->draw(text);
  }
}

// The ring is centred on the disc's edge. With radius 4 and ring width 4 it covers 2 to 6 units
// from the centre, leaving a white dot of radius 2. The painter keeps the ring's pen afterwards.
void CanvasPainterMobile::paintHandle(QPainter &painter, QPointF at, double radius,
                                      const QColor &ring, double ringWidth) const {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kWhite);
  painter.drawEllipse(at, radius, radius);
  painter.setPen(QPen(ring, ringWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(at, radius, radius);
}

void CanvasPainterMobile::paintLabel(QPainter &painter, const CanvasSceneShape &shape,
                                     bool hovered) const {
  const CanvasMeasurement &measurement = shape.value;
  // While its label is being edited, a measurement shows the draft's label, so changes are seen
  // before they are saved. Uid and type both have to match.
  const bool drafted = m_in.labelEditorDraft && !m_in.labelEditorDraft->uid.isEmpty() &&
                       m_in.labelEditorDraft->uid == measurement.uid &&
                       m_in.labelEditorDraft->measurementType == measurement.measurementType;
  const CanvasMeasurement &shown = drafted ? *m_in.labelEditorDraft : measurement;
  if (!MeasurementLabelLayout::isVisible(shown))
    return;
  // The prepared geometry belongs to the stored label, so a draft's position and size are worked
  // out here instead.
  const MeasurementLabelGeometry geometry =
      !drafted && shape.label
          ? *shape.label
          : MeasurementLabelLayout::geometryFor(shown, m_in.measurementSystem, state().scale);
  const CanvasMeasurementLabelConfig &config = shown.labelConfig;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(config.backgroundColor.value_or(kLabelBackground),
                               config.backgroundOpacity.value_or(0.85)));
  painter.drawRoundedRect(geometry.rect, 4, 4);
  const QColor border = config.borderColor.value_or(kBlack);
  painter.setPen(QPen(border, 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(geometry.rect, 4, 4);
  if (hovered) {
    painter.setPen(QPen(withOpacity(measurement.outlineColor.value_or(kAccent), 0.85), 1.5));
    painter.drawRoundedRect(geometry.rect.adjusted(-3, -3, 3, 3), 4, 4);
  }
  if (m_in.labelEditorDraft && m_in.labelEditorDraft->uid == measurement.uid &&
      !measurement.uid.isEmpty()) {
    // The handles are centred on the corners: at label scale 2 the side is 14, reaching 7 units to
    // each side of the corner.
    const double side = 7 * MeasurementLabelLayout::scaleFor(shown);
    for (const QPointF corner : {geometry.rect.topLeft(), geometry.rect.topRight(),
                                 geometry.rect.bottomLeft(), geometry.rect.bottomRight()}) {
      const QRectF handle(corner - QPointF(side / 2, side / 2), QSizeF(side, side));
      painter.setBrush(kWhite);
      painter.setPen(QPen(border, 1.0));
      painter.drawRoundedRect(handle, 2, 2);
    }
  }
  // The text comes last so that neither the background nor the corner handles cover it.
  geometry.textPainter.paint(painter, geometry.textOrigin());
  painter.restore();
}

void CanvasPainterMobile::paintLinear(QPainter &painter, const CanvasSceneShape &shape,
                                      int index, const Pass &pass) const {
  const CanvasMeasurement &m = shape.value;
  // `index` is the position in the state's list of lines, skipped entries included, and hover uses
  // the same numbering.
  const bool hovered = m_in.hoveredLabel && m_in.hoveredLabel->isLabel &&
                       !m_in.hoveredLabel->isArea && m_in.hoveredLabel->shapeIndex == index;
  if (m.points.empty() || !mayShow(shape.bounds, pass.around(decorated(m, hovered))))
    return;
  const double width = corrected(m.outlineWidth.value_or(m_in.canvasDims.linearStrokeWidth));
  const QColor color = m.outlineColor.value_or(kBlack);
  const std::vector<LinearPolyline> &runs = shape.runs;
  // A texts-only call: the body, label and handles are left to the call that asks for bodies.
  if (!pass.bodies) {
    paintShapeTexts(painter, shape, pass.near);
    return;
  }
  painter.save();
  painter.setBrush(Qt::NoBrush);
  if (const auto partId = highlightedPartIdFor(m_in.highlightedPart, m)) {
    // The highlight goes under the outline drawn next. At three times the width it shows one width
    // on either side.
    painter.setPen(roundPen(withOpacity(color, 0.35), 3 * width));
    for (std::size_t k = 0; k < runs.size(); ++k)
      if (runs[k].partId == partId)
        painter.drawPath(shape.runPaths[k]);
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    QPen pen = outlinePen(color, width, pass.deviceScale);
    // Set after thinning, because the pattern counts in the final pen's width. For a pen 2 units
    // wide the dashes are 8 units and the gaps 6.
    if (runs[k].relation == MeasurementRelation::subtract)
      pen.setDashPattern({4, 3}); // in pen widths: dashes 4w, gaps 3w
    stroke(painter, shape.runPaths[k], pen, pass);
  }
  if (pass.texts)
    paintShapeTexts(painter, shape, pass.near);
  paintLabel(painter, shape, hovered);
  if (m_in.editingMeasurement && m_in.editingMeasurement->uid == m.uid) {
    const double r = corrected(m_in.canvasDims.linearDotRadius);
    for (const LinearPolyline &run : runs) {
      for (const QPointF &p : run.points)
        paintHandle(painter, p, r, color, r);
      // Smaller handles halfway between neighbouring points: (0, 0) and (10, 0) give one at (5,
      // 0). Writing `k + 1 < size` keeps the unsigned arithmetic right for an empty run, where
      // `size - 1` would wrap around.
      for (std::size_t k = 0; k + 1 < run.points.size(); ++k)
        paintHandle(painter, (run.points[k] + run.points[k + 1]) / 2, r / 2, color, r / 2);
      for (const CanvasMeasurementSegment &segment : run.segments)
        if (segment.controlPoint)
          paintHandle(painter, *segment.controlPoint, r, color, r);
    }
  }
  painter.restore();
}

void CanvasPainterMobile::paintLineInProgress(QPainter &painter) const {
  const CanvasState &state = this->state();
  const auto &points = state.currentLinePoints;
  if (points.empty())
    return;
  const QColor color = state.currentLinearColor.value_or(kBlack);
  painter.save();
  // One point makes no path yet, so a dot with the stroke width as its radius marks the start.
  if (points.size() == 1) {
    const double r = corrected(m_in.canvasDims.linearStrokeWidth);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(points.front(), r, r);
    painter.restore();
    return;
  }
  painter.setPen(QPen(color, corrected(CanvasHelper::kDefaultOutlineWidth)));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(MeasurementSegmentGeometry::buildPath(false, points, state.currentLineSegments));
  // Sets its own drawing state, so the dots below choose pen and brush again.
  paintSegmentTexts(painter, false, points, state.currentLineSegments, color);
  const double r = corrected(m_in.canvasDims.linearDotRadius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(color, 0.8));
  for (const QPointF &p : points)
    painter.drawEllipse(p, r, r);
  painter.restore();
}

void CanvasPainterMobile::paintLinearPreview(QPainter &painter) const {
  const CanvasState &state = this->state();
  if (state.mode != CanvasMeasurmentType::linearMeasurement || !state.crosshairCanvasPosition ||
      state.currentLinePoints.empty())
    return;
  const QColor color = state.currentLinearColor.value_or(kBlack);
  const QPointF last = state.currentLinePoints.back();
  const QPointF cross = *state.crosshairCanvasPosition;
  std::vector<QPointF> points{last, cross};
  // The indices refer to the two-point list just above, not to `currentLinePoints`.
  std::vector<CanvasMeasurementSegment> segments{{.startIndex = 0, .endIndex = 1}};
  if (state.arcDraft.stage == ArcDrawingStage::awaitingEndPoint && state.arcDraft.point)
    segments = {CanvasMeasurementSegment::arc(0, 1, *state.arcDraft.point)};
  painter.save();
  painter.setPen(QPen(color, corrected(m_in.canvasDims.linearStrokeWidth)));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(MeasurementSegmentGeometry::buildPath(false, points, segments));
  // While the arc's middle point is awaited, the crosshair is not yet the segment's end, so its
  // distance is not shown as a length.
  if (state.scale && state.arcDraft.stage != ArcDrawingStage::awaitingMiddlePoint &&
      m_in.showMeasurementText) {
    const double feet =
        MeasurementSegmentGeometry::calculateDistanceInFeet(false, points, state.scale, segments);
    CanvasHelper::drawLengthText(painter,
                                 MeasurementUtils::formatDistance(m_in.measurementSystem, feet),
                                 (last + cross) / 2, color, m_in.zoom);
  }
  painter.restore();
}

void CanvasPainterMobile::paintArea(QPainter &painter, const CanvasSceneShape &shape,
                                    int index, const Pass &pass) const {
  const CanvasMeasurement &m = shape.value;
  const bool hovered = m_in.hoveredLabel && m_in.hoveredLabel->isLabel &&
                       m_in.hoveredLabel->isArea && m_in.hoveredLabel->shapeIndex == index;
  // Hover and the editors widen the test here just as they do for lines.
  if (!mayShow(shape.bounds, pass.around(decorated(m, hovered))))
    return;
  const QColor outline = m.outlineColor.value_or(kBlack);
  const QColor fill = m.fillColor.value_or(kAreaFill);
  const double width = corrected(m.outlineWidth.value_or(m_in.canvasDims.areaStrokeWidth));
  const QPainterPath &path = shape.outline;
  if (!pass.bodies) {
    paintShapeTexts(painter, shape, pass.near);
    return;
  }
  painter.save();
  // The opacity replaces whatever alpha the fill colour has.
  painter.fillPath(path, withOpacity(fill, m.fillColorOpacity.value_or(0.3)));
  stroke(painter, path, outlinePen(outline, width, pass.deviceScale), pass);
  if (const auto partId = highlightedPartIdFor(m_in.highlightedPart, m)) {
    for (std::size_t k = 0; k < m.parts.size(); ++k) {
      const MeasurementPart &part = m.parts[k];
      // Fewer than 3 points enclose nothing. `partPaths` runs parallel to `m.parts`, so `k` serves
      // both.
      if (part.id != *partId || part.points.size() < 3)
        continue;
      const QPainterPath &one = shape.partPaths[k];
      // Unlike a line's highlight, this one is painted over the outline, with a border twice as
      // wide.
      painter.fillPath(one, withOpacity(outline, 0.25));
      painter.strokePath(one, roundPen(outline, 2 * width));
    }
  }
  if (pass.texts)
    paintShapeTexts(painter, shape, pass.near);
  paintLabel(painter, shape, hovered);
  if (m_in.showDragHandles && m_in.editingMeasurement && m_in.editingMeasurement->uid == m.uid &&
      !m.parts.empty()) {
    // Only one part shows handles: the one being dragged in this area, or else the first. If the
    // drag names part 2 and the area has just 2 parts, the index is out of range and falls back to
    // 0.
    int handled = 0;
    const auto &drag = state().draggingPoint;
    if (drag && drag->isArea && drag->shapeIndex == index && drag->partIndex >= 0)
      handled = drag->partIndex;
    if (handled >= int(m.parts.size()))
      handled = 0;
    const MeasurementPart &part = m.parts[std::size_t(handled)];
    const double r = corrected(m_in.canvasDims.areaDotRadius);
    const double ring = corrected(m_in.canvasDims.areaStrokeWidth);
    for (const QPointF &p : part.points)
      paintHandle(painter, p, r, outline, ring);
    const std::size_t n = part.points.size();
    // The modulo adds the closing edge: in a triangle, k = 2 pairs point 2 with point 0. A single
    // point has no edge, hence `n > 1`.
    for (std::size_t k = 0; n > 1 && k < n; ++k)
      paintHandle(painter, (part.points[k] + part.points[(k + 1) % n]) / 2, 0.6 * r, outline, ring);
    for (const CanvasMeasurementSegment &segment : part.segments)
      if (segment.controlPoint)
        paintHandle(painter, *segment.controlPoint, 0.8 * r, outline, ring);
    // The part's texts are drawn once more because the handles just painted may cover them.
    paintShapeTexts(painter, shape, pass.near, handled);
  }
  painter.restore();
}

void CanvasPainterMobile::paintAreaInProgress(QPainter &painter) const {
  const CanvasState &state = this->state();
  const auto &points = state.currentAreaPoints;
  if (points.empty())
    return;
  const bool preview =
      state.mode == CanvasMeasurmentType::areaMeasurement && state.crosshairCanvasPosition;
  const QColor outline = state.currentAreaColor.value_or(kBlack);
  const QColor fill = state.currentAreaFillColor.value_or(kAreaFill);
  const double width = corrected(CanvasHelper::kDefaultOutlineWidth);
  const double dot = corrected(m_in.canvasDims.areaDotRadius);
  const auto &stage = state.arcDraft.stage;
  const bool arcPreview = stage == ArcDrawingStage::awaitingEndPoint && state.arcDraft.point;

  // `working` is the outline as it would be with the crosshair as its next point, and it is used
  // for the fill alone. The solid outline and the preview line are drawn separately from the real
  // points.
  std::vector<QPointF> working = points;
  std::vector<CanvasMeasurementSegment> workingSegments =
      MeasurementSegmentGeometry::effectiveSegments(false, points, state.currentAreaSegments);
  // With 3 points placed, `last` is 2, the crosshair becomes point 3 and the new segment runs from
  // 2 to 3. While the arc's middle point is awaited the crosshair is left out, since it does not
  // mark a corner then.
  if (preview && (arcPreview || stage == ArcDrawingStage::off)) {
    const int last = int(working.size()) - 1;
    working.push_back(*state.crosshairCanvasPosition);
    workingSegments.push_back(
        arcPreview ? CanvasMeasurementSegment::arc(last, last + 1, *state.arcDraft.point)
                   : CanvasMeasurementSegment{.startIndex = last, .endIndex = last + 1});
  }
  painter.save();
  // Two placed points and the crosshair are enough for a fill. The path is open, and filling
  // closes it with a straight edge.
  if (m_in.showFillAreaColor && working.size() > 2)
    painter.fillPath(MeasurementSegmentGeometry::buildPath(false, working, workingSegments),
                     withOpacity(fill, 0.3));
  painter.setPen(QPen(outline, width));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(MeasurementSegmentGeometry::buildPath(false, points, state.currentAreaSegments));
  paintSegmentTexts(painter, false, points, state.currentAreaSegments, outline);
  if (preview) {
    const QPointF last = points.back();
    const QPointF cross = *state.crosshairCanvasPosition;
    if (arcPreview) {
      // A two-point list with its own indices, so that the arc and its text can be drawn without
      // repeating the placed segments.
      const std::vector<QPointF> ends{last, cross};
      const std::vector<CanvasMeasurementSegment> arc{
          CanvasMeasurementSegment::arc(0, 1, *state.arcDraft.point)};
      painter.drawPath(MeasurementSegmentGeometry::buildPath(false, ends, arc));
      paintSegmentTexts(painter, false, ends, arc, outline);
    } else {
      painter.drawLine(last, cross);
      // A straight line also shows while the arc's middle point is awaited, but its length appears
      // only with arc drawing off.
      if (stage == ArcDrawingStage::off && m_in.showMeasurementText && state.scale)
        CanvasHelper::drawLengthText(
            painter,
            MeasurementUtils::formatDistance(
                m_in.measurementSystem,
                MeasurementUtils::calculateDistanceInFeet(last, cross, state.scale)),
            (last + cross) / 2, outline, m_in.zoom);
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(outline);
  for (const QPointF &p : points)
    painter.drawEllipse(p, dot, dot);
  painter.restore();
}

void CanvasPainterMobile::paintCounter(QPainter &painter, const CanvasMeasurement &counter,
                                       double radius, const QRectF &visible) const {
  const double r = CanvasHelper::clampedRadius(radius, m_in.zoom);
  const QColor color = counter.outlineColor.value_or(QColor::fromRgba(kMeasurementFallbackColor));
  const bool editing = m_in.editingMeasurement && m_in.editingMeasurement->uid == counter.uid;
  painter.save();
  // Each dot is tested by itself, because one counter's dots can be spread over the whole page.
  for (const QPointF &p : counter.points) {
    if (!mayShow(QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r)), visible))
      continue;
    QPainterPath dot;
    dot.addEllipse(p, r, r);
    // Filling a path ignores the painter's pen; drawEllipse would outline later dots with the pen
    // set for the cross.
    painter.fillPath(dot, color);
    if (!editing)
      continue;
    // For r = 32 the arms go 19.2 units across and down, about 27 from the centre, so the cross
    // stays inside the dot.
    const double h = 0.6 * r;
    painter.setPen(QPen(kRemovalCross, corrected(2.0)));
    painter.drawLine(p + QPointF(-h, -h), p + QPointF(h, h));
    painter.drawLine(p + QPointF(-h, h), p + QPointF(h, -h));
  }
  painter.restore();
}

void CanvasPainterMobile::paintNotes(QPainter &painter, CanvasLayers layers, Pass &pass) const {
  const std::vector<const CanvasMeasurement *> notes =
      MeasurementNoteLayout::visibleNotes(m_in.noteEditorDraft, state().allNotes);
  // `i` counts the notes in the list from `visibleNotes`, which takes the draft into account, and
  // the hover index is compared with that position.
  for (int i = 0; i < int(notes.size()); ++i) {
    const CanvasMeasurement &note = *notes[std::size_t(i)];
    // `wanted` sets `pass.bodies` for this note before it is read. A note's content is drawn
    // together with its body, so a call for texts alone skips it.
    if (note.measurementType != CanvasMeasurmentType::note || !wanted(note, layers, pass) ||
        !pass.bodies)
      continue;
    const QRectF rect = MeasurementNoteLayout::rectFor(note);
    const bool hovered =
        m_in.hoveredLabel && m_in.hoveredLabel->isNote && m_in.hoveredLabel->shapeIndex == i;
    if (rect.width() <= 0 || rect.height() <= 0 ||
        !mayShow(rect, pass.around(decorated(note, hovered))))
      continue;
    const CanvasMeasurementNoteConfig &config = note.noteConfig;
    const QColor outline = note.outlineColor.value_or(config.backgroundColor);
    painter.save();
    if (config.showBackground) {
      QPainterPath background;
      background.addRoundedRect(rect, 2, 2);
      painter.fillPath(background, withOpacity(config.backgroundColor, config.backgroundOpacity));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(thinned(QPen(withOpacity(outline, 0.95), corrected(1.25)), pass.deviceScale));
    painter.drawRoundedRect(rect, 2, 2);
    if (config.showContent && !config.content.trimmed().isEmpty()) {
      // The text keeps 12 units from each edge. A note 20 wide would leave a width of -4, which
      // `normalized` turns into a rectangle 4 wide.
      const QRectF inner = rect.adjusted(12, 12, -12, -12).normalized();
      painter.setClipRect(inner);
      QFont font = painter.font();
      // QFont needs a pixel size above 0: 12.6 becomes 13, and 0.2 is raised to 1. The size is in
      // canvas units, so the text grows with the view.
      font.setPixelSize(std::max(1, int(std::lround(config.fontSize))));
      font.setWeight(QFont::Medium);
      painter.setFont(font);
      painter.setPen(withOpacity(config.textColor, config.textOpacity));
      // An alignment other than "center" or "right" is treated as left.
      QTextOption option(config.textAlign == "center"  ? Qt::AlignHCenter
                         : config.textAlign == "right" ? Qt::AlignRight
                                                       : Qt::AlignLeft);
      option.setWrapMode(QTextOption::WordWrap);
      painter.drawText(inner, config.content, option);
      // The text's clip has to end here, because the frame below lies 4 units outside the note and
      // would be cut away.
      painter.setClipping(false);
    }
    const bool editing = m_in.noteEditorDraft &&
                         m_in.noteEditorDraft->measurementType == CanvasMeasurmentType::note &&
                         m_in.noteEditorDraft->uid == note.uid;
    if (hovered || editing) {
      painter.setPen(QPen(withOpacity(note.outlineColor.value_or(kAccent), 0.9), corrected(1.5)));
      painter.drawRoundedRect(rect.adjusted(-4, -4, 4, 4), 3, 3);
    }
    if (editing) {
      // Drawn after the frame so that the resize handle stays on top.
      painter.setBrush(kWhite);
      painter.setPen(QPen(outline, corrected(1.0)));
      painter.drawRoundedRect(MeasurementNoteLayout::resizeHandleFor(note), 2, 2);
    }
    painter.restore();
  }
}

void CanvasPainterMobile::paintClosingHint(QPainter &painter) const {
  const CanvasState &state = this->state();
  if (state.mode != CanvasMeasurmentType::areaMeasurement || state.currentAreaPoints.empty() ||
      !state.crosshairCanvasPosition)
    return;
  const QPointF first = state.currentAreaPoints.front();
  const QPointF d = *state.crosshairCanvasPosition - first;
  // An offset of (2, 2) is about 2.83 units and shows the hint; (3, 1) is about 3.16 and does not.
  // The reach is in canvas units at any zoom, while the circle's radius is adjusted to it.
  if (std::hypot(d.x(), d.y()) > kClosingReach)
    return;
  const double r = corrected(3.0);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(kClosingHint, 0.3));
  painter.drawEllipse(first, r, r);
  painter.restore();
  qCDebug(lcCanvas) << "Painter: Drawing closure threshold circle";
  // Runs inside painting, and again with each paint of the live layer for as long as the crosshair
  // stays within reach.
  if (m_in.onClosingHint)
    m_in.onClosingHint();
}

} // namespace tavrin

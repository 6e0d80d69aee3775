/*
 * Turns line and area measurements into ready paths, length texts and labels, and rebuilds a shape
 * only when its measurement, the scale or the unit system changes. `CanvasSceneCache::update`
 * compares the new state with the kept one and stamps what changed with the next revision, so a
 * reader can tell whether its picture is out of date. Texts are drawn through a run object that
 * scales the painter for its lifetime. Paths are prepared before they are shared, as several
 * threads may paint them.
 */
#include "canvas/model/canvas_scene_cache.h"

#include "geometry/measurement_segment_geometry.h"
#include "geometry/measurement_utils.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSet>

#include <cmath>

namespace tavrin {
namespace {

const QColor kBlack = QColor::fromRgba(0xFF000000);
const QString kMinus = QStringLiteral("\u2212");

bool validSegment(const CanvasMeasurementSegment &segment, std::size_t pointCount) {
  const auto n = int(pointCount);
  return segment.startIndex >= 0 && segment.startIndex < n && segment.endIndex >= 0 &&
         segment.endIndex < n;
}

// A path keeps lazily made copies of its points for the paint engine; making them here lets
// painters on other threads read the shared path without writing to it.
void prepareForThreads(const QPainterPath &path) {
  // One image per thread, because `CanvasFrameStrokes::outline` may come here from several
  // painting threads at once.
  static thread_local QImage scratch(4, 4, QImage::Format_ARGB32_Premultiplied);
  path.boundingRect();
  path.controlPointRect();
  QPainter painter(&scratch);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawPath(path);
}

} // namespace

// Measures each segment alone, as a two-point open line: a segment from point 3 to 4 becomes {a,
// b} with indices 0 and 1. `closed` matters only for finding the segments. Those with an index
// outside `points` are skipped, since the lookups below are unchecked.
void CanvasSceneShape::addTexts(std::vector<CanvasSceneText> &texts, bool closed,
                                const std::vector<QPointF> &points,
                                const std::vector<CanvasMeasurementSegment> &segments,
                                const Scale &scale, MeasurementSystem system, const QColor &color,
                                const QString &prefix, int run) {
  for (const CanvasMeasurementSegment &segment :
       MeasurementSegmentGeometry::effectiveSegments(closed, points, segments)) {
    if (!validSegment(segment, points.size()))
      continue;
    const QPointF a = points[std::size_t(segment.startIndex)];
    const QPointF b = points[std::size_t(segment.endIndex)];
    CanvasMeasurementSegment one = segment;
    one.startIndex = 0;
    one.endIndex = 1;
    const double feet =
        MeasurementSegmentGeometry::calculateDistanceInFeet(false, {a, b}, scale, {one});
    texts.emplace_back(prefix + MeasurementUtils::formatDistance(system, feet), (a + b) / 2, color,
                       run);
  }
}

QFont CanvasSceneText::font() {
  QFont font;
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  return font;
}

CanvasSceneText::CanvasSceneText(const QString &shown, QPointF at, QColor colour, int runIndex)
    : text(shown), midpoint(at), color(colour), run(runIndex) {
  static const QFontMetricsF kMetrics(font());
  text.setTextFormat(Qt::PlainText);
  // Centres the text and sets its bottom 5 units above the midpoint. With ascent 11 and descent 3
  // the top is at -19 and the bottom at -19 + 14 = -5.
  offset = QPointF(-kMetrics.horizontalAdvance(shown) / 2,
                   -5 - kMetrics.descent() - kMetrics.ascent());
}

namespace {
// Up to zoom 5 texts grow with the plan; beyond it their screen size stays fixed. At zoom 10 the
// shrink is 0.5, and 10 * 0.5 is again 5.
double textShrink(double zoom) { return zoom > 5 ? 5 / zoom : 1.0; }
} // namespace

bool CanvasSceneTextRun::legible(const QPainter &painter, double zoom) {
  // The root of the determinant is the painter's mean length scale; dividing by the pixel ratio
  // below gives a height in logical pixels.
  const double deviceScale = std::sqrt(std::abs(painter.worldTransform().determinant()));
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  static const int kHeight = CanvasSceneText::font().pixelSize();
  return kHeight * textShrink(zoom) * deviceScale / ratio >= kMinLegibleHeight;
}

CanvasSceneTextRun::CanvasSceneTextRun(QPainter &painter, double zoom)
    : m_painter(painter), m_shrink(textShrink(zoom)) {
  static const QFont kFont = CanvasSceneText::font();
  m_painter.save();
  m_painter.scale(m_shrink, m_shrink);
  m_painter.setFont(kFont);
}

CanvasSceneTextRun::~CanvasSceneTextRun() { m_painter.restore(); }

void CanvasSceneTextRun::draw(const CanvasSceneText &text) {
  if (text.color != m_pen) {
    m_pen = text.color;
    m_painter.setPen(m_pen);
  }
  // The painter is already scaled by `m_shrink`, so the midpoint is divided by it to stay in
  // place, while the offset shrinks with the text.
  m_painter.drawStaticText(text.midpoint / m_shrink + text.offset, text.text);
}

QRectF CanvasSceneTextRun::bounds(const CanvasSceneText &text, double zoom) {
  constexpr double kOverhang = 4; // unshrunk units
  const double shrink = textShrink(zoom);
  const QRectF box(text.midpoint / shrink + text.offset,
                   QSizeF(-2 * text.offset.x(), -5 - text.offset.y()));
  const QRectF room = box.adjusted(-kOverhang, -kOverhang, kOverhang, kOverhang);
  return QRectF(room.topLeft() * shrink, room.size() * shrink);
}

CanvasSceneShape CanvasSceneShape::build(const CanvasMeasurement &m, const std::optional<Scale> &scale,
                                         MeasurementSystem system) {
  CanvasSceneShape shape;
  shape.value = m;
  const QColor color = m.outlineColor.value_or(kBlack);
  if (m.measurementType == CanvasMeasurmentType::areaMeasurement) {
    shape.outline.setFillRule(Qt::OddEvenFill);
    for (int k = 0; k < int(m.parts.size()); ++k) {
      const MeasurementPart &part = m.parts[std::size_t(k)];
      QPainterPath path;
      if (part.points.size() >= 3) {
        path = MeasurementSegmentGeometry::buildPath(true, part.points, part.segments);
        shape.outline.addPath(path);
      }
      // An empty path is kept for a part with fewer than three points, so that `partPaths` has the
      // same indices as `parts`.
      shape.partPaths.push_back(path);
      if (scale)
        addTexts(shape.texts, true, part.points, part.segments, *scale, system, color, {}, k);
    }
    shape.bounds = shape.outline.boundingRect();
  } else {
    shape.runs = linearPolylines(m);
    for (const LinearPolyline &run : shape.runs) {
      shape.runPaths.push_back(
          MeasurementSegmentGeometry::buildPath(false, run.points, run.segments));
      shape.bounds |= shape.runPaths.back().boundingRect();
      if (scale)
        addTexts(shape.texts, false, run.points, run.segments, *scale, system, color,
                 run.relation == MeasurementRelation::subtract ? kMinus : QString(), run.index);
    }
  }
  if (MeasurementLabelLayout::isVisible(m)) {
    shape.label = MeasurementLabelLayout::geometryFor(m, system, scale);
    shape.bounds |= shape.label->rect;
  }
  return shape;
}

// Matches shapes to measurements by position, so removing an early one rebuilds those after it. A
// change of length also raises the shared revision, because a removed shape leaves no stamp of its
// own. Revision 0 marks a shape not yet built.
bool CanvasSceneCache::sync(std::vector<CanvasSceneShape> &shapes,
                            const std::vector<CanvasMeasurement> &list, bool rebuildAll) {
  bool changed = shapes.size() != list.size();
  if (changed)
    m_sharedRevision = m_revision + 1;
  shapes.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!rebuildAll && shapes[i].revision != 0 && shapes[i].value == list[i])
      continue;
    shapes[i] = CanvasSceneShape::build(list[i], m_scale, m_system);
    // The layer paints these from several threads.
    for (const auto *paths : {&shapes[i].runPaths, &shapes[i].partPaths})
      for (const QPainterPath &path : *paths)
        prepareForThreads(path);
    prepareForThreads(shapes[i].outline);
    shapes[i].revision = m_revision + 1;
    changed = true;
  }
  if (changed) {
    QSet<QString> seen;
    // The first shape with a given uid is not repeated and later ones are; an empty uid does not
    // count as a repeat.
    for (CanvasSceneShape &shape : shapes) {
      const qsizetype before = seen.size();
      if (!shape.value.uid.isEmpty())
        seen.insert(shape.value.uid);
      shape.repeated = !shape.value.uid.isEmpty() && seen.size() == before;
    }
  }
  return changed;
}

bool CanvasSceneCache::update(const CanvasState &state) {
  const bool rebuildAll = !m_built || state.scale != m_scale || state.measurementSystem != m_system;
  m_built = true;
  m_scale = state.scale;
  m_system = state.measurementSystem;
  bool changed = rebuildAll;
  if (rebuildAll)
    m_sharedRevision = m_revision + 1;
  // `|=` runs both syncs even when a change is already known; `||` would skip them.
  changed |= sync(m_linear, state.allLinearLines, rebuildAll);
  changed |= sync(m_areas, state.allAreaLines, rebuildAll);
  if (state.allCounterMarkers != m_counters || state.allNotes != m_notes) {
    m_counters = state.allCounterMarkers;
    m_notes = state.allNotes;
    m_sharedRevision = m_revision + 1;
    changed = true;
  }
  if (changed)
    ++m_revision;
  return changed;
}

// Gives the newest revision with the shapes of `liveUid` left out. If only that measurement is
// edited, its shape goes from 7 to 8 while this result stays the same, so a picture of the rest
// can be kept.
quint64 CanvasSceneCache::revisionApartFrom(const QString &liveUid) const {
  quint64 revision = m_sharedRevision;
  for (const auto *shapes : {&m_linear, &m_areas})
    for (const CanvasSceneShape &shape : *shapes)
      if (liveUid.isEmpty() || shape.value.uid != liveUid)
        revision = std::max(revision, shape.revision);
  return revision;
}

// Strokes a path once and hands out the stored outline after that. The key is the path's address,
// so the path must stay in place and unchanged while this object is used, and the first call's pen
// and scale count. The lock covers only the lookup: different paths can be stroked at the same
// time, while callers for one path wait for its single `call_once`.
const QPainterPath &CanvasFrameStrokes::outline(const QPainterPath &path, const QPen &pen,
                                                double deviceScale) {
  Entry *entry = nullptr;
  {
    const std::lock_guard lock(m_mutex);
    std::unique_ptr<Entry> &slot = m_entries[&path];
    if (!slot)
      slot = std::make_unique<Entry>();
    entry = slot.get();
  }
  std::call_once(entry->made, [&] {
    QPainterPathStroker stroker(pen);
    // As fine as the paint engine flattens a stroke's curves at this scale.
    stroker.setCurveThreshold(deviceScale > 0 ? 0.25 / deviceScale : 0.25);
    entry->outline = stroker.createStroke(path);
    prepareForThreads(entry->outline);
  });
  return entry->outline;
}

} // namespace tavrin

// What the painter and the hit tests derive from each finished measurement, kept until the
// measurement, the scale or the measurement system changes: outline paths, bounds, the segment
// length texts laid out once, and the label's geometry.
#pragma once

#include "canvas/model/canvas_state.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_label_layout.h"

#include <QPainterPath>
#include <QRectF>
#include <QStaticText>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;
class QPen;

namespace tavrin {

// A length text: 14 px, weight 500, centred on `midpoint` with its bottom edge 5 units above it.
struct CanvasSceneText {
  QStaticText text;
  QPointF midpoint; // canvas units
  QPointF offset;   // from the midpoint to the text's top-left corner, unshrunk
  QColor color;
  int run = 0; // the linear run or area part it belongs to

  CanvasSceneText(const QString &shown, QPointF at, QColor colour, int runIndex);
  static QFont font();
};

// Draws length texts as CanvasHelper::drawLengthText does (shrunk by 5 ÷ zoom about the
// midpoint past zoom 5), under one transform, font and saved state for all of them.
class CanvasSceneTextRun {
public:
  CanvasSceneTextRun(QPainter &painter, double zoom);
  ~CanvasSceneTextRun();
  CanvasSceneTextRun(const CanvasSceneTextRun &) = delete;
  CanvasSceneTextRun &operator=(const CanvasSceneTextRun &) = delete;
  void draw(const CanvasSceneText &text);
  // Where `text` is drawn at `zoom`, in canvas units, with room for glyphs reaching past their
  // advance.
  static QRectF bounds(const CanvasSceneText &text, double zoom);
  // Whether texts come out at least `kMinLegibleHeight` logical pixels tall through the
  // painter's transform; smaller ones cannot be read and are not drawn.
  static bool legible(const QPainter &painter, double zoom);
  static constexpr double kMinLegibleHeight = 4;

private:
  QPainter &m_painter;
  double m_shrink;
  QColor m_pen;
};

struct CanvasSceneShape {
  CanvasMeasurement value; // what the rest was built from
  std::vector<LinearPolyline> runs;
  std::vector<QPainterPath> runPaths;  // one per run
  std::vector<QPainterPath> partPaths; // an area's closed parts, empty for fewer than 3 points
  QPainterPath outline;                // an area's parts under the even-odd rule
  QRectF bounds;                       // outlines and label, canvas units
  std::vector<CanvasSceneText> texts;  // the length texts, with a scale only
  std::optional<MeasurementLabelGeometry> label; // when the label is visible
  quint64 revision = 0;                          // the cache's revision when built
  bool repeated = false; // a shape before it in its list has the same non-empty uid

  static CanvasSceneShape build(const CanvasMeasurement &measurement,
                                const std::optional<Scale> &scale, MeasurementSystem system);
  // The length texts of one run's segments, `prefix` before each.
  static void addTexts(std::vector<CanvasSceneText> &texts, bool closed,
                       const std::vector<QPointF> &points,
                       const std::vector<CanvasMeasurementSegment> &segments, const Scale &scale,
                       MeasurementSystem system, const QColor &color, const QString &prefix,
                       int run);
};

class CanvasSceneCache {
public:
  // Brings the shapes in line with `state`, rebuilding only what changed. Returns whether
  // anything did.
  bool update(const CanvasState &state);

  const std::vector<CanvasSceneShape> &linear() const { return m_linear; }
  const std::vector<CanvasSceneShape> &areas() const { return m_areas; }
  // Bumped by every change; each shape keeps the revision it was built at.
  quint64 revision() const { return m_revision; }
  // The revision at which anything other than the shapes of `liveUid` last changed: counters,
  // notes, list lengths, the scale or system, or another shape.
  quint64 revisionApartFrom(const QString &liveUid) const;

private:
  bool sync(std::vector<CanvasSceneShape> &shapes, const std::vector<CanvasMeasurement> &list,
            bool rebuildAll);

  std::vector<CanvasSceneShape> m_linear;
  std::vector<CanvasSceneShape> m_areas;
  std::vector<CanvasMeasurement> m_counters;
  std::vector<CanvasMeasurement> m_notes;
  std::optional<Scale> m_scale;
  MeasurementSystem m_system = MeasurementSystem::imperial;
  bool m_built = false;
  quint64 m_revision = 0;
  quint64 m_sharedRevision = 0; // counters, notes, lengths, scale and system
};

// Outlines of kept paths stroked once for the bands of one frame: the band that needs one first
// strokes it while any other that needs it waits, and each fills the same outline.
class CanvasFrameStrokes {
public:
  // `path`'s stroke under `pen` (not cosmetic), its curves flattened finely enough for
  // `deviceScale` device pixels per unit. `path` must outlive this object.
  const QPainterPath &outline(const QPainterPath &path, const QPen &pen, double deviceScale);

private:
  struct Entry {
    std::once_flag made;
    QPainterPath outline;
  };
  std::mutex m_mutex;
  std::unordered_map<const QPainterPath *, std::unique_ptr<Entry>> m_entries;
};

} // namespace tavrin

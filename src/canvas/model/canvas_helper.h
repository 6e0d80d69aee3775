// Rules shared by the canvas notifier, painter, viewer, tool panels and measurement list: the new
// measurement made from what is being drawn, a random colour, a selection's index in a merged
// list, the caption shown while an extra run is drawn, zoom-corrected sizes, the scale guide, the
// canvas size and first fit of the page, and the two drawing-progress predicates.
#pragma once

#include "canvas/model/canvas_state.h"
#include "domain/canvas_measurement.h"
#include "domain/point_selection.h"
#include "support/clock.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tavrin {

class CanvasNotifierMobile;
struct FileConversionState;
template <typename T> class StateHolder;

class CanvasHelper {
public:
  CanvasHelper() = delete;

  // Outline width of new measurements, canvas units.
  static constexpr double kDefaultOutlineWidth = 2;

  // "Area <n>" from the area being drawn, its ring closed; uid and page id are filled in when
  // it is saved.
  static CanvasMeasurement defaultAreaMeasurement(const CanvasState &state);
  // "Linear <n>" from the run being drawn, as an open chain.
  static CanvasMeasurement defaultLinearMeasurement(const CanvasState &state);
  // An opaque colour with random red, green and blue.
  static QColor getRandomColor(RandomSource &random);
  // The position in `measurements` of the selection's shape, counted among measurements of the
  // selection's type; -1 when there is none.
  static int findMergedIndex(const PointSelection &selection,
                             const std::vector<CanvasMeasurement> &measurements);
  // "Drawing a run to add to <name>." (or "remove from") while an extra run is drawn.
  static std::optional<QString> extraLinearRunCaption(const CanvasState &state);

  // `base` ÷ `zoom` clamped to [0.4, 8.0] canvas units: `base` screen pixels over the usual zooms.
  static double clampedRadius(double base, double zoom);
  // The scale guide between the calibration points (none, one or two), with arrowheads and the
  // length text of `valueFeet` when above 0; one point draws a line to the crosshair when known.
  static void drawScaleLine(QPainter &painter, std::optional<QPointF> crosshair,
                            MeasurementSystem system, std::optional<double> valueFeet,
                            const std::vector<QPointF> &points, double zoom);
  // A filled arrowhead of side max(1, 4 × zoom) ÷ zoom with its tip on `tip`, pointing along
  // `angle` (radians).
  static void drawArrow(QPainter &painter, QPointF tip, double angle, const QColor &color,
                        double zoom);
  // The canvas size: a loaded picture's size in canvas units plus the 200-unit margin on each
  // side; `viewport` without a picture. `devicePixelRatio` stands in for a picture without a
  // ratio of its own.
  static QSizeF determineBackgroundSize(const FileConversionState &state, QSizeF viewport,
                                        double devicePixelRatio);
  // The view matrix that centres the page of a canvas of `canvasSize` in `viewport` and fits it.
  static QTransform initialTransform(QSizeF canvasSize, QSizeF viewport);
  // Puts initialTransform into the notifier's view and sets `fitted`.
  static void applyInitialTransform(QSizeF canvasSize, QSizeF viewport,
                                    CanvasNotifierMobile &notifier, StateHolder<bool> &fitted);
  // A length text: font size 14, weight 500, centred on `midpoint` with its bottom edge 5 units
  // above it, shrunk by 5 ÷ zoom about the midpoint past zoom 5.
  static void drawLengthText(QPainter &painter, const QString &text, QPointF midpoint,
                             const QColor &color, double zoom);
  // The current tool has nothing placed yet (Set Scale: no scale); false in other tools.
  static bool canvasHasNoCurrentLines(const CanvasState &state);
  // The current tool's shape can be finished (Set Scale: a scale; Linear: 2 points; Area: 3).
  static bool canvasCurrentLineHaveAtLeastTwoPoints(const CanvasState &state);
};

} // namespace tavrin

// What the desktop and the touch canvas widgets share: what they draw over the plan at the
// crosshair (the glyph and guides in the user's chosen look, the tool's prompt, the live value
// chip, the magnifier loupe), the keys they answer, and how the notifier learns their viewport.
#pragma once

#include "canvas/model/canvas_state.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <vector>

class QKeyEvent;
class QPainter;

namespace tavrin {

class CanvasNotifierMobile;
class InteractiveCanvas;
class PreferencesLocalNotifier;

inline constexpr double kCrosshairGlyphSize = 28;

// Whether the tool draws at the crosshair: every tool but Idle, Add Area and Remove Area.
bool drawsAtCrosshair(CanvasMeasurmentType mode);

// The crosshair as the user set it up (indexes kept inside the tables); defaults without
// preferences.
struct CrosshairLook {
  QColor colour;
  QString asset;
  bool guides = false;
  static CrosshairLook of(const PreferencesLocalNotifier *preferences);
};

// The glyph, kCrosshairGlyphSize square, centred on `centre`.
void paintCrosshairGlyph(QPainter &painter, const CrosshairLook &look, QPointF centre);
// The prompt under the crosshair that `state` asks for (toolPromptFor), its top
// edge centred on `topCentre` and at most `maxWidth` wide; nothing when no prompt applies.
void paintToolPrompt(QPainter &painter, const CanvasState &state, QPointF topCentre,
                     double maxWidth);
// The live value of the shape being drawn, `offset` below the crosshair at `crosshair`, or where
// chipTopCentre moves it clear of `clearOf`; nothing while an arc is drawn, in the Note tool or
// with nothing to show.
void paintCrosshairValueChip(QPainter &painter, const CanvasState &state, QPointF crosshair,
                             double offset, const std::vector<QRectF> &clearOf = {});
// Where a pill of `pill` size has its top edge centred: `offset` below `crosshair`, else as far
// above it, else beside it on the right, else on the left: the first place that meets none of
// `clearOf` (what covers the canvas there); below when every place does.
QPointF chipTopCentre(QPointF crosshair, double offset, QSizeF pill,
                      const std::vector<QRectF> &clearOf);
// The magnifier loupe: a circle of `diameter` showing the plan around `focalPoint`
// `magnification` times closer, kept 8 px inside `viewportSize` (screen coordinates);
// `transform` is the viewer's matrix.
struct CanvasMagnifierOverlay {
  QPointF focalPoint;
  QSizeF viewportSize;
  QTransform transform;
  double diameter = 0;
  double magnification = 2.5;

  void paint(QPainter &painter, const InteractiveCanvas &canvas) const;
};

// A key pressed (`pressed`) or released over the canvas: A toggles an arc, Escape cancels it and
// hides the magnifier, M shows the magnifier until released; repeats are swallowed. False for a
// key the canvas leaves to others.
bool handleCanvasKey(CanvasNotifierMobile &canvas, const QKeyEvent &event, bool pressed,
                     bool &magnifierShown);

} // namespace tavrin

// The rules behind the canvas's pointer input that need no screen: when "Done" is on offer,
// when the primary button pans, where the context menu goes, what counts as a tap and which
// count dot a click or tap removes.
#pragma once

#include "canvas/model/canvas_state.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

namespace tavrin {

// Size of the "Done"/"Close" menu, its offset from the click and its inset from the canvas edge.
inline constexpr QSizeF kDoneMenuSize{168.0, 120.0};
inline constexpr double kDoneMenuInset = 8.0;
// Screen pixels: a count dot's reach for removal; secondary-button travel that makes a drag.
inline constexpr double kCountDotReach = 32.0;
inline constexpr double kSecondaryDragSlop = 4.0;
// Screen pixels a touch may travel between down and up and still be a tap rather than a pan.
inline constexpr double kTapSlop = 18.0;

// "Done" may finish the current shape: never in Set Scale, Idle and Note; in Count Marker once a
// dot is placed; otherwise once the tool's shape has enough points.
bool canShowDone(const CanvasState &state);

// What the pointer is doing while the panning rule is asked.
struct PointerHold {
  bool menuOpen = false;
  int pointersDown = 0;
  bool secondaryDown = false;
  bool middleDown = false;
};

// The viewer pans: never while the menu is open; in the drawing tools (Set Scale, Linear, Area,
// Count Marker, Note) only with several pointers or the secondary or middle button held.
bool canvasPanEnabled(CanvasMeasurmentType mode, const PointerHold &hold);

// The menu's box for a click at `anchor`, kept inside a canvas of `viewport`.
QRectF doneMenuRect(QPointF anchor, QSizeF viewport);

// The index of the first dot of `dots` within the reach of `local` once mapped through `view`.
std::optional<int> counterDotAt(const std::vector<QPointF> &dots, const QTransform &view,
                                QPointF local);

// The count a click may remove dots from: the one being placed, else the edited count marker.
std::optional<CanvasMeasurement> removableCount(const CanvasState &state,
                                                const std::optional<CanvasMeasurement> &editing);

// The first dot (by index) of the removable count within reach of `local`.
std::optional<int> removableDotAt(const CanvasState &state,
                                  const std::optional<CanvasMeasurement> &editing,
                                  const QTransform &view, QPointF local);

// One d-pad step: a centimetre of real distance (in feet) when the page has a uniform factor or
// both axis factors, else 0.3 canvas units.
struct DpadStep {
  double distance = 0.3;
  bool distanceIsPixels = true;
  bool operator==(const DpadStep &) const = default;
};
DpadStep dpadStep(const std::optional<Scale> &scale);

} // namespace tavrin

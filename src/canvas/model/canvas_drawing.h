// The drawing job of the canvas: tools, points, arcs, finalising and drafting, extra runs and
// sub-areas, counts, notes and draft bookkeeping. Reads the notifier's state and writes it back
// through the notifier.
#pragma once

#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_state.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>
#include <QPointF>

#include <chrono>
#include <optional>
#include <vector>

namespace tavrin {

class CanvasNotifierMobile;
class Clock;
class RandomSource;

class CanvasDrawing {
public:
  CanvasDrawing(CanvasNotifierMobile &canvas, const CanvasState &state, CanvasProviders &providers,
                RandomSource &random, Clock &clock)
      : m_canvas(canvas), m_state(state), m_providers(providers), m_random(random), m_clock(clock) {
  }

  void setMode(CanvasMeasurmentType mode, bool skipFinalization);
  void addPointAt(QPointF point);
  void addLinePoint(QPointF point);
  bool canCloseArea() const;
  void toggleArcMode();
  void cancelArcMode();
  QCoro::Task<void> finalizeLine(CanvasMeasurement base);
  QCoro::Task<void> finalizeArea();
  CanvasMeasurement finalizeCurrentShapeAsDraft();
  void startExtraLinear(const CanvasMeasurement &parent);
  void startExtraArea(const CanvasMeasurement &parent, MeasurementRelation relation);
  void removeDotFromInProgressCounter(int index);
  void resumeCountMarkerMode(const CanvasMeasurement &counter);
  void seedCounterForEditing(const CanvasMeasurement &counter);
  void createNoteDraftAt(QPointF point);
  void restoreNoteEditorSession(const MeasurementNoteEditorSession &session);
  void replaceNoteDraftWithSaved(const CanvasMeasurement &saved);
  void updateDraftStyle(const CanvasMeasurement &measurement);
  void replaceDraftWith(const CanvasMeasurement &saved);
  // Shows a measurement of the open page as written: in the place of its uid, else of `draft`
  // (an unsaved entry equal to it), else added.
  void keepSaved(const CanvasMeasurement &saved, const CanvasMeasurement &draft);
  // Takes the measurement with `uid` off the canvas.
  void dropSaved(const QString &uid);
  void discardDraft();
  void cancelCurrentDrawing();
  void addMeasurement(const CanvasMeasurement &measurement);
  bool shouldShowFAB() const;
  void onFabPressed();
  double calculateTotalDistanceInFeet(const std::vector<QPointF> &points,
                                      const std::vector<CanvasMeasurementSegment> &segments) const;

private:
  QColor randomColor() const;
  bool consumeArcPoint(QPointF point);
  void addCountDot(QPointF point);
  // The second tap of a double tap: at the very spot of the dot just placed, within the time the
  // platform gives a double click.
  bool isDoubleTapOfLastDot(QPointF point) const;
  QCoro::Task<void> addAndKeep(CanvasMeasurement measurement);
  void finalizeCount();
  void dropCountDraft();
  void draftArea();
  // The extra run drawn so far joined to its parent, the tool left idle; none, with the extra
  // dropped, when the parent is gone.
  std::optional<CanvasMeasurement> composeExtraLinear();
  // Adds the drawn area as a new main measurement and leaves the area tool idle.
  CanvasMeasurement closeAreaAsNew(std::vector<QPointF> points,
                                   std::vector<CanvasMeasurementSegment> segments, double area,
                                   QColor outline, QColor fill);

  CanvasNotifierMobile &m_canvas;
  const CanvasState &m_state;
  CanvasProviders &m_providers;
  RandomSource &m_random;
  Clock &m_clock;
  std::optional<std::chrono::microseconds> m_lastDotAt; // monotonic
  TaskScope m_tasks; // last: its waits stop before the canvas goes
};

} // namespace tavrin

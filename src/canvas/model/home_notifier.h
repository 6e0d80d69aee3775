// The tool picker's rule: the measuring tools wait for a page scale.
#pragma once

#include "domain/measurement_enums.h"

#include <QObject>

namespace tavrin {

class CanvasNotifierMobile;

// A new (empty) HomeState is published before and after every tool choice.
struct HomeState {
  bool operator==(const HomeState &) const = default;
};

class HomeNotifier : public QObject {
  Q_OBJECT
public:
  explicit HomeNotifier(CanvasNotifierMobile &canvas, QObject *parent = nullptr)
      : QObject(parent), m_canvas(canvas) {}

  const HomeState &state() const { return m_state; }

  // Switches the canvas to `tool`, unless it is Linear or Area and no scale is set (`scaleIsSet`
  // false): then `scaleNotSet` asks the screen to explain that a scale comes first.
  void setCanvasScale(CanvasMeasurmentType tool, bool scaleIsSet);

signals:
  void stateChanged();
  void scaleNotSet();

private:
  void publish();

  CanvasNotifierMobile &m_canvas;
  HomeState m_state;
};

} // namespace tavrin

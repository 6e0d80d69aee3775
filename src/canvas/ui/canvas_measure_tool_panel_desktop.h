// The floating panel of the desktop canvas while a drawing tool is active: the tool's title and
// live value, what the tool does, the directional pad, and the buttons that add a point (or
// close the area), finish the shape and leave the tool.
#pragma once

#include "canvas/model/measure_tool_panel_state.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace tavrin {

class CanvasSession;
class DirectionalPad;
class MeasureToolPanelControls;
class MeasurementValueChip;

class CanvasMeasureToolPanelDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxWidth = 290; // the card; its shadow lies around it

  // Follows the canvas mode; shows nothing for a mode without a panel.
  explicit CanvasMeasureToolPanelDesktop(CanvasSession &session, QWidget *parent = nullptr);

  const std::optional<MeasureToolPanelState> &shownState() const;
  QPushButton *primaryButton() const;
  QPushButton *doneButton() const;
  QAbstractButton *closeButton() const;
  MeasurementValueChip *chip() const;
  DirectionalPad *pad() const;
  QLabel *description() const;
  // Brings the panel in step with the canvas state; cheap when nothing shown changed.
  void refresh();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  MeasureToolPanelControls *m_controls;
};

} // namespace tavrin

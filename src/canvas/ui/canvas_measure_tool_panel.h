// The measure-tool panel of the tablet and phone canvases (the phone's locked sheet, the tablet's
// bottom card): the back button, the tool's title and live value, what the tool does, the buttons
// that add a point or count (or close the area) and finish the shape, and the directional pad at
// the right for the tools that draw lines.
#pragma once

#include "canvas/model/measure_tool_panel_state.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class CanvasSession;
class DirectionalPad;
class MeasureToolPanelControls;
class MeasurementValueChip;

class CanvasMeasureToolPanel : public QWidget {
  Q_OBJECT
public:
  // Follows the canvas mode; shows nothing for a mode without a panel. `afterDone` (may be empty)
  // runs after "Done" and after the back button left the tool: the host lowers its sheet or card.
  explicit CanvasMeasureToolPanel(CanvasSession &session, std::function<void()> afterDone = {},
                                  QWidget *parent = nullptr);

  const std::optional<MeasureToolPanelState> &shownState() const;
  // Adds the point or count at the crosshair, or reads "Close Shape" and closes the area.
  QPushButton *primaryButton() const;
  QPushButton *doneButton() const;
  // The back button: leaves the tool.
  QAbstractButton *closeButton() const;
  MeasurementValueChip *chip() const;
  DirectionalPad *pad() const;
  QLabel *title() const;
  QLabel *description() const;
  // Brings the panel in step with the canvas state; cheap when nothing shown changed.
  void refresh();
  // Where a narrow panel put what did not fit: the chip on a line of its own under the title;
  // the title's line and the buttons above and under the description and the pad, across the
  // panel.
  bool chipOnOwnLine() const;
  bool acrossPanel() const;

signals:
  // What wraps moved: the panel's height at its width may have changed.
  void rearranged();

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void refit();

  MeasureToolPanelControls *m_controls;
  std::function<void()> m_afterDone;
  QVBoxLayout *m_outer;
  QVBoxLayout *m_column;   // beside the pad: the description, and with room the lines below
  QVBoxLayout *m_top;      // the title's line and the chip's
  QHBoxLayout *m_header;   // back button, title and, with room for its value, the chip
  QHBoxLayout *m_chipLine; // the chip, when short of room beside the title
  QVBoxLayout *m_bottom;   // the buttons
  QBoxLayout *m_buttons;
};

} // namespace tavrin

// The controls of a measure-tool panel, kept in step with the canvas: the tool's title, its live
// value chip, what it does, the directional pad, the button that adds a point or count (or closes
// the area), "Done" and the button that leaves the tool. The desktop and the touch panels lay
// them out each in their own way.
#pragma once

#include "canvas/model/measure_tool_panel_state.h"
#include "canvas/ui/measurement_value_chip.h"

#include <QObject>

#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace tavrin {

class CanvasSession;
class DirectionalPad;

class MeasureToolPanelControls : public QObject {
  Q_OBJECT
public:
  // The widgets are made without a parent for `panel` to lay out and own; `close` is the panel's
  // own leave button, taken over likewise. `padButtonSize`: see DirectionalPad.
  MeasureToolPanelControls(CanvasSession &session, MeasurementValueChip::Settings chip,
                           QAbstractButton *close, int padButtonSize, QWidget *panel);

  const std::optional<MeasureToolPanelState> &shownState() const { return m_shown; }
  QLabel *title() const { return m_title; }
  MeasurementValueChip *chip() const { return m_chip; }
  QAbstractButton *closeButton() const { return m_close; }
  QLabel *description() const { return m_description; }
  DirectionalPad *pad() const { return m_pad; }
  QPushButton *primaryButton() const { return m_primary; }
  QPushButton *doneButton() const { return m_done; }
  // Brings the controls in step with the canvas state; cheap when nothing shown changed.
  void refresh();

signals:
  void finished(); // "Done" handed the shape to the save editor
  void left();     // the tool was left

private:
  void pressPrimary();

  CanvasSession &m_session;
  QWidget *m_panel;
  std::optional<MeasureToolPanelState> m_shown;
  QLabel *m_title;
  MeasurementValueChip *m_chip;
  QAbstractButton *m_close;
  QLabel *m_description;
  DirectionalPad *m_pad;
  QPushButton *m_primary;
  QPushButton *m_done;
};

} // namespace tavrin

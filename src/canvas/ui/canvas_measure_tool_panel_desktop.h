// The floating panel of the desktop canvas while a drawing tool is active: the tool's title and
// live value, what the tool does, the directional pad, and the buttons that add a point (or
// close the area), finish the shape and leave the tool.
#pragma once

#include "canvas/model/measure_tool_panel_state.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tavrin {

class CanvasSession;
class DirectionalPad;
class MeasurementValueChip;

class CanvasMeasureToolPanelDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kMaxWidth = 290; // the card; its shadow lies around it

  // Follows the canvas mode; shows nothing for a mode without a panel.
  explicit CanvasMeasureToolPanelDesktop(CanvasSession &session, QWidget *parent = nullptr);

  const std::optional<MeasureToolPanelState> &shownState() const { return m_shown; }
  QPushButton *primaryButton() const { return m_primary; }
  QPushButton *doneButton() const { return m_done; }
  QAbstractButton *closeButton() const { return m_close; }
  MeasurementValueChip *chip() const { return m_chip; }
  DirectionalPad *pad() const { return m_pad; }
  QLabel *description() const { return m_description; }
  // Brings the panel in step with the canvas state; cheap when nothing shown changed.
  void refresh();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void pressPrimary();
  void finish();
  void leave();

  CanvasSession &m_session;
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

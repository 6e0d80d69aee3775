// The phone's tool row at the bottom of the canvas sheet: Scale (with its badge once the page
// has a scale), Linear, Area and Count, spread across the row. The buttons carry the tour's
// anchor names ("canvas_scale", "canvas_linear", "canvas_area", "canvas_count").
#pragma once

#include "domain/measurement_enums.h"

#include <QWidget>

namespace tavrin {

class CanvasSession;
class CanvasToolButtons;
class HomeNotifier;
class RulerWithCheckBadge;
class SnackbarService;
class ToolbarButton;

class ScaleToolbarRow : public QWidget {
  Q_OBJECT
public:
  static constexpr int kPaddingX = 32;

  // Scale's sheets open over the row and show messages through `snackbar`; Linear, Area and
  // Count go through `home` (whose `scaleNotSet` the host answers with the "Scale not set"
  // prompt). All three outlive the row.
  ScaleToolbarRow(CanvasSession &session, HomeNotifier &home, SnackbarService &snackbar,
                  QWidget *parent = nullptr);

  // Null for a tool without a button.
  ToolbarButton *button(CanvasMeasurmentType tool) const;
  RulerWithCheckBadge *scaleIcon() const;
  // What a tap on the tool's button does.
  void handleSelect(CanvasMeasurmentType tool);

private:
  CanvasToolButtons *m_tools;
};

} // namespace tavrin

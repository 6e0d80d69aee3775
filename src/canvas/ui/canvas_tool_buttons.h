// The Scale, Linear, Area and Count buttons that every canvas tool row shows (the desktop
// toolbar, the phone's row): their tour anchors ("canvas_scale", "canvas_linear", "canvas_area",
// "canvas_count" as object names), the selection that follows the canvas tool, the Scale
// button's badge once the page has a scale, and what a tap does.
#pragma once

#include "domain/measurement_enums.h"

#include <QObject>

#include <array>

class QWidget;

namespace tavrin {

class CanvasSession;
class HomeNotifier;
class RulerWithCheckBadge;
class SnackbarService;
class ToolbarButton;

// Scale opens the current-scale sheet (a scale is set) or the option sheet over `context`;
// Linear, Area and Count go through the home notifier, which asks for a scale first where one
// is needed. Other tools do nothing.
void selectCanvasTool(QWidget *context, CanvasSession &session, HomeNotifier &home,
                      SnackbarService &snackbar, CanvasMeasurmentType tool);

class CanvasToolButtons : public QObject {
  Q_OBJECT
public:
  static constexpr std::array<CanvasMeasurmentType, 4> kTools = {
      CanvasMeasurmentType::setScale, CanvasMeasurmentType::linearMeasurement,
      CanvasMeasurmentType::areaMeasurement, CanvasMeasurmentType::countMarker};

  // The buttons are made without a parent: `row` lays them out and owns them; sheets open over
  // it.
  CanvasToolButtons(CanvasSession &session, HomeNotifier &home, SnackbarService &snackbar,
                    QWidget *row);

  // In kTools order.
  const std::array<ToolbarButton *, 4> &buttons() const { return m_buttons; }
  // Null for a tool without a button.
  ToolbarButton *button(CanvasMeasurmentType tool) const;
  RulerWithCheckBadge *scaleIcon() const { return m_ruler; }
  void handleSelect(CanvasMeasurmentType tool);

private:
  void refresh();

  CanvasSession &m_session;
  HomeNotifier &m_home;
  SnackbarService &m_snackbar;
  QWidget *m_row;
  RulerWithCheckBadge *m_ruler;
  std::array<ToolbarButton *, 4> m_buttons{};
};

} // namespace tavrin

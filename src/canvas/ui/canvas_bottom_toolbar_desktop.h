// The desktop canvas's floating row of tools: Scale (with its badge once the page has a scale),
// Linear, Area and Count.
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

class CanvasBottomToolbarDesktop : public QWidget {
  Q_OBJECT
public:
  static constexpr int kButtonWidth = 52;
  static constexpr int kGap = 44;

  // Scale's sheets show messages through `snackbar`.
  CanvasBottomToolbarDesktop(CanvasSession &session, HomeNotifier &home, SnackbarService &snackbar,
                             QWidget *parent = nullptr);

  // Null for a tool without a button.
  ToolbarButton *button(CanvasMeasurmentType tool) const;
  RulerWithCheckBadge *scaleIcon() const;
  // Scale opens the scale sheets; the measuring tools go through the home notifier.
  void handleSelect(CanvasMeasurmentType tool);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CanvasToolButtons *m_tools;
};

} // namespace tavrin

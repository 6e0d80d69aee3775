/*
 * Picks the bottom card of the tablet canvas and works out card sizes from the screen. The chosen
 * card gives a box of limits, and tabletPanelSize fits that box to the screen and the content.
 * Nothing is stored between calls.
 */
#include "canvas/model/tablet_canvas_layout.h"

#include <algorithm>

namespace tavrin {

TabletBottomCard chooseTabletBottomCard(bool addPointPanelVisible, MeasurementSheetMode mode,
                                        bool pageHasMeasurements) {
  if (addPointPanelVisible)
    return TabletBottomCard::toolPanel;
  if (mode == MeasurementSheetMode::editing)
    return TabletBottomCard::saveMeasurement;
  if (pageHasMeasurements)
    return TabletBottomCard::measurementList;
  return TabletBottomCard::none;
}

TabletPanelBox tabletBottomCardBox(TabletBottomCard card, QSizeF screen, const ScreenScale &scale) {
  switch (card) {
  case TabletBottomCard::toolPanel:
    return {.maxHeight = scale.toLogicalHeight(182), .sizing = PanelSizing::capped};
  case TabletBottomCard::saveMeasurement:
    return {.maxHeight = std::min(0.7 * screen.height(), scale.toLogicalHeight(460)),
            .sizing = PanelSizing::capped};
  case TabletBottomCard::measurementList:
    return {.width = 720,
            .height = std::min(0.4 * screen.height(), scale.toLogicalHeight(180)),
            .sizing = PanelSizing::tight};
  case TabletBottomCard::none:
    break;
  }
  // An empty box is not a zero size: tabletPanelSize would make it up to 560 design units wide and
  // as high as the screen allows.
  return {};
}

QSizeF tabletPanelSize(const TabletPanelBox &box, QSizeF screen, const ScreenScale &scale,
                       double contentHeight, double bottomInset) {
  // Only the width is still in design units and scaled here; the box's heights are already logical
  // pixels.
  const double width = std::min(scale.toLogicalWidth(box.width.value_or(560)),
                                screen.width() - scale.toLogicalWidth(32));
  const double available =
      screen.height() - bottomInset - scale.toLogicalHeight(6) - scale.toLogicalHeight(8);
  const double maxHeight = std::min(available, box.maxHeight.value_or(available));
  if (box.sizing == PanelSizing::tight)
    return {width, std::min(available, box.height.value_or(maxHeight))};
  // A large inset on a low screen can make maxHeight negative, and std::clamp needs its upper
  // bound not to be below the lower one.
  return {width, std::clamp(contentHeight, 0.0, std::max(0.0, maxHeight))};
}

QSizeF tabletEditorCardMaxSize(QSizeF screen, bool noteSessionOpen) {
  const double cap = noteSessionOpen ? 560 : 500;
  // A height of 700 leaves 636, so the cap decides; 400 gives 336; below 364 the floor of 300
  // wins.
  return {330, std::min(cap, std::max(300.0, screen.height() - 64))};
}

} // namespace tavrin

// The tablet canvas's card rules: which bottom card shows, how a floating card is sized, and how
// large the label or note editor card may grow.
#pragma once

#include "app/model/layout_spec.h"
#include "canvas/model/canvas_providers.h"

#include <QMarginsF>
#include <QSizeF>

#include <optional>

namespace tavrin {

// capped: the content scrolls inside a box of at most the width and maximum height.
// tight: the content gets exactly the width and the fixed height (else the maximum height).
enum class PanelSizing { capped, tight };

// The one bottom card of the tablet canvas, first match wins.
enum class TabletBottomCard { none, toolPanel, saveMeasurement, measurementList };

TabletBottomCard chooseTabletBottomCard(bool addPointPanelVisible, MeasurementSheetMode mode,
                                        bool pageHasMeasurements);

struct TabletPanelBox {
  std::optional<double> width;     // design units; none: 560
  std::optional<double> maxHeight; // logical pixels; none: what the screen leaves
  std::optional<double> height;    // logical pixels; tight only
  PanelSizing sizing = PanelSizing::capped;
};

// The bottom card's box on a screen of `screen`, in the scale `scale`.
TabletPanelBox tabletBottomCardBox(TabletBottomCard card, QSizeF screen, const ScreenScale &scale);

// The card's size on a screen of `screen` for content that asks for `contentHeight`.
QSizeF tabletPanelSize(const TabletPanelBox &box, QSizeF screen, const ScreenScale &scale,
                       double contentHeight, double bottomInset = 0);

// The editor card's largest size: 330 wide and min(cap, max(300, screen height - 64)) high, the
// cap 560 while a note session is open and 500 otherwise.
QSizeF tabletEditorCardMaxSize(QSizeF screen, bool noteSessionOpen);

// The editor card's size until it is first measured.
inline constexpr QSizeF kTabletEditorCardInitialSize{330, 520};

} // namespace tavrin

/*
 * Builds one toolbar button per entry of kTools and turns a click into a measuring mode or the
 * scale sheet. A click goes to the caller's onSelect if there is one, otherwise through
 * handleSelect to selectCanvasTool. Nothing here marks a button at the click: refresh reads the
 * canvas state again on stateChanged and sets the selection and the ruler's badge from it.
 */
#include "canvas/ui/canvas_tool_buttons.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/home_notifier.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/scale_sheets.h"
#include "shared/ui/toolbar_button.h"

namespace tavrin {

namespace {

struct ToolEntry {
  const char *label;
  const char *objectName; // the tour's anchor
  const char *asset;      // none: the ruler with its badge
};

// Matched to kTools by index, so both must keep the same order: entry 1 gives its label and icon
// to the button that selects kTools[1]. Only one entry may lack an asset, since all such entries
// would share the single m_ruler.
constexpr ToolEntry kEntries[4] = {
    {"Scale", "canvas_scale", nullptr},
    {"Linear", "canvas_linear", "assets/svgs/canvas/linear.svg"},
    {"Area", "canvas_area", "assets/svgs/canvas/measure_area.svg"},
    {"Count", "canvas_count", "assets/svgs/canvas/count.svg"},
};

} // namespace

void selectCanvasTool(QWidget *context, CanvasSession &session, HomeNotifier &home,
                      SnackbarService &snackbar, CanvasMeasurmentType tool) {
  switch (tool) {
  case CanvasMeasurmentType::setScale:
    openScaleSheet(context, {session, snackbar});
    break;
  case CanvasMeasurmentType::linearMeasurement:
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::countMarker:
  case CanvasMeasurmentType::note:
    // The tool is passed on even when no scale is set; the flag tells the notifier which case it
    // is.
    home.setCanvasScale(tool, isScaleSet(session.canvas().state().scale));
    break;
  default:
    break;
  }
}

CanvasToolButtons::CanvasToolButtons(CanvasSession &session, HomeNotifier &home,
                                     SnackbarService &snackbar, QWidget *row,
                                     std::function<void(CanvasMeasurmentType)> onSelect)
    : QObject(row), m_session(session), m_home(home), m_snackbar(snackbar), m_row(row),
      m_ruler(new RulerWithCheckBadge(false, 24, 16)) {
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    const ToolEntry &entry = kEntries[i];
    ToolbarIcon *icon =
        entry.asset ? static_cast<ToolbarIcon *>(new AssetToolbarIcon(entry.asset, QSize(24, 24)))
                    : m_ruler;
    auto *button = new ToolbarButton(icon, entry.label);
    button->setObjectName(entry.objectName);
    connect(button, &QAbstractButton::clicked, this, [this, onSelect, tool = kTools[i]] {
      if (onSelect)
        onSelect(tool);
      else
        handleSelect(tool);
    });
    m_buttons[i] = button;
  }
  // The signal covers only later changes, so the refresh below sets the first state, once all of
  // m_buttons is filled.
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasToolButtons::refresh);
  refresh();
}

// Null for a tool that is not in kTools.
ToolbarButton *CanvasToolButtons::button(CanvasMeasurmentType tool) const {
  for (std::size_t i = 0; i < kTools.size(); ++i)
    if (kTools[i] == tool)
      return m_buttons[i];
  return nullptr;
}

void CanvasToolButtons::handleSelect(CanvasMeasurmentType tool) {
  selectCanvasTool(m_row, m_session, m_home, m_snackbar, tool);
}

void CanvasToolButtons::refresh() {
  const CanvasState &state = m_session.canvas().state();
  m_ruler->setBadge(isScaleSet(state.scale));
  for (std::size_t i = 0; i < kTools.size(); ++i)
    m_buttons[i]->setSelected(kTools[i] == state.mode);
}

} // namespace tavrin

#include "canvas/ui/canvas_bottom_toolbar_desktop.h"

#include "app/ui/app_theme.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/home_notifier.h"
#include "canvas/model/scale_form_rules.h"
#include "canvas/ui/card_shadow.h"
#include "canvas/ui/scale_sheets.h"
#include "canvas/ui/toolbar_button.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tavrin {

namespace {

// Elevation 10: black at 10 %.
constexpr CardShadow kToolbarShadow{.radius = 20, .blur = 20, .offsetY = 4, .alpha = 26};

} // namespace

CanvasBottomToolbarDesktop::CanvasBottomToolbarDesktop(CanvasSession &session, HomeNotifier &home,
                                                       SnackbarService &snackbar, QWidget *parent)
    : QWidget(parent), m_session(session), m_home(home), m_snackbar(snackbar),
      m_ruler(new RulerWithCheckBadge(false, 24, 16)) {
  setObjectName("canvasBottomToolbar");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(QMargins(18, 20, 18, 20) + kToolbarShadow.margins());
  row->setSpacing(kGap);
  for (int i = 0; i < 4; ++i) {
    const CanvasToolEntry &entry = kCanvasMeasureTools[i];
    ToolbarIcon *icon =
        entry.asset ? static_cast<ToolbarIcon *>(new AssetToolbarIcon(entry.asset, QSize(24, 24)))
                    : m_ruler;
    auto *button = new ToolbarButton(icon, entry.label);
    button->setObjectName(entry.objectName);
    button->setFixedWidth(kButtonWidth);
    connect(button, &QAbstractButton::clicked, this,
            [this, tool = entry.tool] { handleSelect(tool); });
    row->addWidget(button);
    m_buttons[i] = button;
  }
  connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, this,
          &CanvasBottomToolbarDesktop::refresh);
  followTheme(this, [this] { update(); });
  refresh();
}

ToolbarButton *CanvasBottomToolbarDesktop::button(CanvasMeasurmentType tool) const {
  for (int i = 0; i < 4; ++i)
    if (kCanvasMeasureTools[i].tool == tool)
      return m_buttons[i];
  return nullptr;
}

void CanvasBottomToolbarDesktop::handleSelect(CanvasMeasurmentType tool) {
  selectCanvasTool(this, {m_session, m_snackbar}, m_home, tool);
}

void CanvasBottomToolbarDesktop::refresh() {
  const CanvasState &state = m_session.canvas().state();
  m_ruler->setBadge(isScaleSet(state.scale));
  for (int i = 0; i < 4; ++i)
    m_buttons[i]->setSelected(kCanvasMeasureTools[i].tool == state.mode);
}

void CanvasBottomToolbarDesktop::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  kToolbarShadow.paint(painter, rect());
}

} // namespace tavrin

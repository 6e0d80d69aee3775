/*
 * Lays the shared form out as a card for the desktop, with a header of title, badge, discard
 * button and value chip. The base class supplies the form, the logic and the chip; this class only
 * places them. Each change of the logic runs refreshHeader, which shows the badge and sets the
 * header's height by whether the measurement has a uid. Discarding is only signalled, and the host
 * acts on it.
 */
#include "canvas/ui/save_measurement_side_panel_web.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/save_measurement_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

QString SaveMeasurementSidePanelWeb::titleFor(CanvasMeasurmentType type) {
  return SaveMeasurementEditorLogic::typeTitle(type);
}

SaveMeasurementSidePanelWeb::SaveMeasurementSidePanelWeb(
    SaveMeasurementEditorLogic::Services services, CanvasMeasurmentType type,
    std::optional<CanvasMeasurement> measurement, QWidget *parent)
    : MeasurementEditorHost(
          services, type, std::move(measurement),
          {.fontSize = 13, .borderRadius = 999, .maxWidth = 150, .collapseToSecondary = true},
          parent),
      m_card(new MeasurementPanelCard(this)), m_badge(new QLabel(QStringLiteral("Editing"))) {
  setAccessibleName(titleFor(type));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_card);

  auto *header = new QVBoxLayout(m_card->header());
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  auto *head = new QHBoxLayout;
  header->addLayout(head);
  head->addWidget(panelTitle(titleFor(type), 18, 700));
  m_badge->setFont(appFont(12, 600));
  m_badge->setContentsMargins(10, 4, 10, 4);
  // Runs again on a theme change, because the style sheet holds fixed colours that would otherwise
  // stay those of the old theme.
  followTheme(m_badge, [this] {
    const AppTheme &theme = AppTheme::current();
    QColor fill = AppColors::blue(500);
    fill.setAlphaF(theme.isDark ? 0.2 : 0.1);
    // The fill is only 10 or 20 % opaque, so the ink is chosen against the colour really seen: the
    // fill laid over the card.
    const QColor ink = readableOn(theme.accentText, composite(fill, theme.card));
    // HexArgb keeps the fill's alpha, which a plain name() would drop, leaving a solid blue.
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; }")
                               .arg(fill.name(QColor::HexArgb), ink.name()));
  });
  head->addWidget(m_badge);
  head->addStretch();
  auto *remove = new QToolButton;
  remove->setAutoRaise(true);
  remove->setAccessibleName(QStringLiteral("Discard"));
  remove->setToolTip(QStringLiteral("Discard"));
  remove->setCursor(Qt::PointingHandCursor);
  remove->setIconSize({20, 20});
  followTheme(remove, [remove] {
    remove->setIcon(AppIcons::svg("assets/svgs/project/delete.svg", {20, 20},
                                  AppTheme::current().onSurface));
  });
  head->addWidget(remove);
  // Signal to signal: the panel neither closes itself nor touches the draft.
  connect(remove, &QToolButton::clicked, this, &SaveMeasurementSidePanelWeb::closeRequested);

  // Left alignment keeps the chip at its own width instead of stretching it across the header.
  header->addWidget(valueChip(), 0, Qt::AlignLeft);
  header->addStretch();

  m_card->body()->addWidget(form());
  connect(&logic(), &SaveMeasurementEditorLogic::changed, this,
          &SaveMeasurementSidePanelWeb::refreshHeader);
  refreshHeader();
}

// An empty uid means a draft: no badge and a least height of 104. With a uid the badge shows and
// the least height is 142. Called once at construction and then on each change.
void SaveMeasurementSidePanelWeb::refreshHeader() {
  const bool editing = !logic().uid().isEmpty();
  m_badge->setVisible(editing);
  m_card->header()->setMinimumHeight(editing ? kEditingHeaderHeight : kHeaderHeight);
}

SaveMeasurementSidePanelWeb::~SaveMeasurementSidePanelWeb() = default;

} // namespace tavrin

/*
 * Builds the bar of export options and keeps it in step with the controller. Clicks go out to the
 * controller's setters or to the callbacks given by the owner, and refresh copies the controller's
 * state back into the widgets. The header does not listen to the controller itself, so its owner
 * has to call refresh after a change. Resizing switches between one row and two, and the subtitle
 * is cut again from the full summary when its width changes.
 */
#include "export/ui/plan_pdf_export_header.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "export/model/plan_pdf_export_controller.h"
#include "export/ui/share_preview_close_button.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace tavrin {

namespace {

QPushButton *segment(const QString &text, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setCheckable(true);
  button->setAccessibleName(text);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// Adding the buttons to the layout makes them children of the box, and the button group belongs to
// it as well, so the three go together when the box is deleted. Being exclusive, the group keeps
// one option checked: pressing the checked one again does not clear it.
QWidget *segmentedGroup(QAbstractButton *first, QAbstractButton *second, QWidget *parent) {
  auto *box = new QWidget(parent);
  auto *layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(first);
  layout->addWidget(second);
  auto *group = new QButtonGroup(box);
  group->setExclusive(true);
  group->addButton(first);
  group->addButton(second);
  return box;
}

// The key becomes the object name, by which the check box can be found apart from its visible
// text.
QCheckBox *toggle(const QString &text, const QString &key, QWidget *parent) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(key);
  box->setAccessibleName(text);
  return box;
}

} // namespace

// The controller is kept by reference and must outlive the header's use of it. The callbacks are
// invoked without a test, so each must hold a function.
PlanPdfExportHeader::PlanPdfExportHeader(PlanPdfExportController &controller,
                                         std::function<void()> onRefresh,
                                         std::function<void()> onExport,
                                         std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_controller(controller) {
  setAccessibleName(QStringLiteral("Plan PDF export header"));
  m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  m_layout->setContentsMargins(24, 18, 24, 18);

  auto *titleBlock = new QWidget(this);
  auto *titleLayout = new QVBoxLayout(titleBlock);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(4);
  auto *title = new QLabel(QStringLiteral("Pages"), titleBlock);
  title->setFont(appFont(18, 700));
  title->setAccessibleName(QStringLiteral("Pages"));
  m_subtitle = new QLabel(titleBlock);
  m_subtitle->setAccessibleName(QStringLiteral("Export summary"));
  m_subtitle->setMinimumWidth(80);
  // With its width hint ignored, a long project name cannot push the header wider; the label takes
  // what the layout gives it, down to the minimum of 80.
  m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The label's width can change after the header's own resizeEvent, when a new direction is laid
  // out, so its resizes are watched separately.
  m_subtitle->installEventFilter(this);
  followTextColor(m_subtitle, &AppTheme::secondaryText);
  titleLayout->addWidget(title);
  titleLayout->addWidget(m_subtitle);

  auto *controls = new QWidget(this);
  auto *controlsLayout = new QHBoxLayout(controls);
  controlsLayout->setContentsMargins(0, 0, 0, 0);
  controlsLayout->setSpacing(12);
  controlsLayout->addStretch(1);
  m_fullSheet = segment(QStringLiteral("Full Sheet"), controls);
  m_currentView = segment(QStringLiteral("Current View"), controls);
  controlsLayout->addWidget(segmentedGroup(m_fullSheet, m_currentView, controls));
  m_color = segment(QStringLiteral("Color"), controls);
  m_gray = segment(QStringLiteral("Gray"), controls);
  controlsLayout->addWidget(segmentedGroup(m_color, m_gray, controls));
  m_measurements =
      toggle(QStringLiteral("Measurements"), "plan_pdf_include_measurements_toggle", controls);
  m_card = toggle(QStringLiteral("Card"), "plan_pdf_include_card_toggle", controls);
  controlsLayout->addWidget(m_measurements);
  controlsLayout->addWidget(m_card);
  m_refresh = new QToolButton(controls);
  m_refresh->setFixedSize(40, 40);
  m_refresh->setIconSize({20, 20});
  followTheme(m_refresh, [this] {
    m_refresh->setIcon(
        AppIcons::material(QStringLiteral("refresh"), 20, AppTheme::current().onSurface));
  });
  m_refresh->setToolTip(QStringLiteral("Refresh pages"));
  m_refresh->setAccessibleName(QStringLiteral("Refresh pages"));
  controlsLayout->addWidget(m_refresh);
  m_export = new QPushButton(QStringLiteral("Export PDF"), controls);
  m_export->setAccessibleName(QStringLiteral("Export PDF"));
  m_export->setDefault(true);
  m_export->setCursor(Qt::PointingHandCursor);
  // A blue dark enough for white text to read on it.
  m_export->setStyleSheet(QStringLiteral(
      "QPushButton{background:#0B6BD3;color:white;border:none;border-radius:8px;padding:8px 14px;"
      "font-weight:600;}QPushButton:disabled{background:#8FB8E8;}"));
  m_export->setIcon(AppIcons::material(QStringLiteral("picture_as_pdf"), 18, Qt::white));
  controlsLayout->addWidget(m_export);
  auto *close = new SharePreviewCloseButton(controls);
  // The callback is moved into the lambda, so the parameter must not be used after this line.
  connect(close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
  controlsLayout->addWidget(close);

  // A chosen option looks raised: the card colour with an accent outline.
  followTheme(controls, [this] {
    const AppTheme &theme = AppTheme::current();
    const QString style =
        QStringLiteral("QPushButton{background:transparent;border:1px solid %1;border-radius:8px;"
                       "padding:6px 12px;color:%2;}"
                       "QPushButton:checked{background:%3;border-color:#0F83FF;color:%4;"
                       "font-weight:600;}")
            .arg(theme.border.name(), theme.onSurface.name(), theme.card.name(),
                 theme.accentText.name());
    // The four options share one style sheet, so both pairs change colours together.
    for (QAbstractButton *option : {m_fullSheet, m_currentView, m_color, m_gray})
      option->setStyleSheet(style);
  });

  // In a row the width is shared roughly one to three: at 1200 pixels, 1132 remain after margins
  // and spacing, about 283 for the title and 849 for the controls, if their minimum sizes allow
  // it.
  m_layout->addWidget(titleBlock, 1);
  m_layout->addWidget(controls, 3);

  // The segments report through clicked, which setChecked does not emit, so refresh can set them
  // without calling back into the controller.
  connect(m_fullSheet, &QAbstractButton::clicked, this,
          [this] { m_controller.setExportMode(PlanExportMode::fullSheet); });
  connect(m_currentView, &QAbstractButton::clicked, this,
          [this] { m_controller.setExportMode(PlanExportMode::currentView); });
  connect(m_color, &QAbstractButton::clicked, this,
          [this] { m_controller.setColorMode(PlanExportColorMode::color); });
  connect(m_gray, &QAbstractButton::clicked, this,
          [this] { m_controller.setColorMode(PlanExportColorMode::grayscale); });
  // The check boxes report through toggled, which setChecked does emit; refresh therefore blocks
  // their signals while it sets them.
  connect(m_measurements, &QCheckBox::toggled, this,
          [this](bool on) { m_controller.setIncludeMeasurements(on); });
  connect(m_card, &QCheckBox::toggled, this,
          [this](bool on) { m_controller.setIncludeMeasurementCard(on); });
  connect(m_refresh, &QToolButton::clicked, this, [onRefresh] { onRefresh(); });
  connect(m_export, &QPushButton::clicked, this, [onExport] { onExport(); });
  // Comes last because refresh touches the subtitle, options and buttons, which must exist by
  // then.
  refresh();
}

void PlanPdfExportHeader::refresh() {
  const PlanPdfExportState &state = m_controller.state();
  const bool currentView = state.exportMode == PlanExportMode::currentView;
  const int pageCount = static_cast<int>(m_controller.shownPages().size());
  // In full-sheet mode with 3 of 8 pages chosen, a project named Tower reads "Tower - 3 of 8
  // selected"; in current-view mode the counts are left out.
  const QString what =
      currentView
          ? QStringLiteral("Current view")
          : QStringLiteral("%1 of %2 selected").arg(m_controller.selectedCount()).arg(pageCount);
  // The whole text is kept because a shortened one could not grow back when the label widens. The
  // tooltip shows it uncut.
  m_summary = m_controller.project().name + QStringLiteral(" - ") + what;
  m_subtitle->setText(
      m_subtitle->fontMetrics().elidedText(m_summary, Qt::ElideRight, m_subtitle->width()));
  m_subtitle->setToolTip(m_summary);
  // Without the blockers, setting a check box would send the value straight back to the controller
  // in the middle of this refresh. They last until the method returns.
  const QSignalBlocker blockMeasurements(m_measurements);
  const QSignalBlocker blockCard(m_card);
  // Qt ignores a request to uncheck the checked button of an exclusive group. The switch is made
  // by the call that passes true, which unchecks the partner, so the order of the two calls does
  // not matter.
  m_fullSheet->setChecked(!currentView);
  m_currentView->setChecked(currentView);
  m_color->setChecked(state.colorMode == PlanExportColorMode::color);
  m_gray->setChecked(state.colorMode == PlanExportColorMode::grayscale);
  m_measurements->setChecked(state.includeMeasurements);
  m_card->setChecked(state.includeMeasurementCard);
  // While an export runs, neither a reload nor a second export can be started from these buttons.
  m_refresh->setEnabled(!state.isExporting);
  m_export->setEnabled(!state.isExporting && pageCount > 0);
  m_export->setText(state.isExporting ? QStringLiteral("Exporting\u2026")
                                      : QStringLiteral("Export PDF"));
}

// Cuts the summary to the label's new width, then passes the event on so that the label still
// handles its own resize.
bool PlanPdfExportHeader::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_subtitle && event->type() == QEvent::Resize)
    m_subtitle->setText(
        m_subtitle->fontMetrics().elidedText(m_summary, Qt::ElideRight, m_subtitle->width()));
  return QWidget::eventFilter(watched, event);
}

void PlanPdfExportHeader::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The limit itself counts as wide: 1120 gives one row, 1119 puts the title above the controls.
  const bool wide = event->size().width() >= kWideLayout;
  m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  m_layout->setSpacing(wide ? 20 : 14);
  refresh();
}

} // namespace tavrin

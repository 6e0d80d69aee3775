/*
 * Draws a translucent veil over its whole area with a centred card reporting how far an export has
 * come. The constructor builds the card once; afterwards setProgress() changes the status, bar and
 * percentage, and the theme callback changes the colours. It holds no export state of its own, so
 * whoever runs the export must pass in each step.
 */
#include "export/ui/plan_pdf_export_progress_overlay.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "export/model/plan_pdf_export_controller.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavrin {

PlanPdfExportProgressOverlay::PlanPdfExportProgressOverlay(QWidget *parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Export progress"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  m_card = new QWidget(this);
  m_card->setObjectName("exportProgressCard");
  m_card->setMaximumWidth(400);
  m_card->setAttribute(Qt::WA_StyledBackground);
  auto *shadow = new QGraphicsDropShadowEffect(m_card);
  shadow->setOffset(0, 16);
  shadow->setBlurRadius(40);
  m_card->setGraphicsEffect(shadow);
  // Centring keeps the card at its preferred size, at most 400 wide, instead of stretching it over
  // the overlay.
  outer->addWidget(m_card, 0, Qt::AlignCenter);

  auto *layout = new QVBoxLayout(m_card);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(14);
  auto *top = new QHBoxLayout();
  top->setSpacing(14);
  auto *tile = new QLabel(m_card);
  tile->setFixedSize(44, 44);
  tile->setAlignment(Qt::AlignCenter);
  tile->setAccessibleName(QStringLiteral("PDF"));
  tile->setStyleSheet(QStringLiteral("background:rgba(15,131,255,0.12);border-radius:12px;"));
  tile->setPixmap(AppIcons::material(QStringLiteral("picture_as_pdf"), 22, QColor(0xFF0F83FF)));
  top->addWidget(tile, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout();
  texts->setSpacing(4);
  auto *title = new QLabel(QStringLiteral("Preparing your PDF"), m_card);
  title->setFont(appFont(16, 700));
  // The texts carry no fixed accessible names: a screen reader reads what they say, as it changes.
  m_status = new QLabel(m_card);
  m_status->setWordWrap(true);
  followTextColor(m_status, &AppTheme::secondaryText);
  texts->addWidget(title);
  texts->addWidget(m_status);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto *progress = new QHBoxLayout();
  progress->setSpacing(12);
  m_bar = new QProgressBar(m_card);
  m_bar->setTextVisible(false);
  m_bar->setMinimumHeight(6);
  m_bar->setMaximumHeight(8);
  m_bar->setAccessibleName(QStringLiteral("Export progress bar"));
  m_percent = new QLabel(m_card);
  m_percent->setFont(appFont(13, 800));
  progress->addWidget(m_bar, 1);
  progress->addWidget(m_percent);
  layout->addLayout(progress);

  auto *tip = new QHBoxLayout();
  tip->setSpacing(8);
  auto *info = new QLabel(m_card);
  info->setAccessibleName(QStringLiteral("Tip"));
  auto *tipText = new QLabel(QStringLiteral("Hang tight \u2014 each page is captured at full print "
                                            "quality, so larger exports can take a little longer."),
                             m_card);
  tipText->setWordWrap(true);
  tipText->setFont(appFont(12));
  followTextColor(tipText, &AppTheme::secondaryText);
  tip->addWidget(info, 0, Qt::AlignTop);
  tip->addWidget(tipText, 1);
  layout->addLayout(tip);

  // The info icon's colour is fixed in its pixmap, so the icon is made again for each theme. The
  // PDF tile uses the same blue in all themes and is set only once.
  followTheme(this, [this, shadow, info] {
    const AppTheme &theme = AppTheme::current();
    shadow->setColor(QColor(0, 0, 0, theme.isDark ? 92 : 26));
    m_card->setStyleSheet(QStringLiteral("#exportProgressCard{background:%1;border-radius:20px;}")
                              .arg(theme.card.name()));
    info->setPixmap(AppIcons::material(QStringLiteral("info_outline"), 15, theme.secondaryText));
    update();
  });
  // Puts the bar in its busy state until the first real count arrives.
  setProgress(0, 0);
}

void PlanPdfExportProgressOverlay::setProgress(int rendered, int total) {
  m_status->setText(planPdfExportProgressStatus(rendered, total));
  // A single page has no useful steps between start and end, so the bar shows a count only from
  // two pages on. For 3 of 12 the range is 0 to 12 and the value 3; for 0 of 1 the range is 0 to
  // 0, which QProgressBar shows as a busy indicator, and the percentage is hidden.
  const bool determinate = total > 1;
  // The range goes first, because QProgressBar ignores a value outside its current range.
  m_bar->setRange(0, determinate ? total : 0);
  m_bar->setValue(determinate ? rendered : 0);
  m_percent->setVisible(determinate);
  m_percent->setText(planPdfExportProgressPercent(rendered, total));
}

void PlanPdfExportProgressOverlay::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const bool dark = AppTheme::current().isDark;
  // An alpha of 184 out of 255 is about 72 percent, so the content below stays faintly visible.
  painter.fillRect(rect(), dark ? QColor(255, 255, 255, 184) : QColor(0, 0, 0, 184));
}

// A QWidget ignores mouse presses and releases by default, and ignored ones travel on to the
// parent. Accepting them ends that here, also for clicks the card passes up.
void PlanPdfExportProgressOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void PlanPdfExportProgressOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

} // namespace tavrin

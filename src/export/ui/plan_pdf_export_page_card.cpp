/*
 * Builds one page card from inputs that stay fixed for its lifetime; a change of state calls for a
 * new card. Thumbnail and footer sit in a layout, while the mark and the measurement badge float
 * above them and are placed by resizeEvent. A click on the card or on its Preview button runs the
 * open callback, and the selection mark runs the toggle callback. The frame is painted by the card
 * itself, beneath its children.
 */
#include "export/ui/plan_pdf_export_page_card.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_page_takeoff_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// The same blue is written as #0F83FF in the style sheets below, so change them together.
const QColor kPrimary(0xFF0F83FF);
constexpr int kInset = 10;

// Icon and colours are chosen once from the selected argument. Toggling the button does not
// restyle it; the new look comes with the card that replaces this one.
QWidget *selectionMark(bool selected, const QString &pageName, std::function<void()> onToggle,
                       QWidget *parent) {
  auto *mark = new QToolButton(parent);
  mark->setCheckable(true);
  // Set before the signal is connected, so the starting state does not count as a toggle.
  mark->setChecked(selected);
  mark->setFixedSize(22, 22);
  mark->setIconSize({12, 12});
  mark->setAccessibleName(QStringLiteral("Select ") + pageName);
  mark->setCursor(Qt::PointingHandCursor);
  mark->setIcon(selected ? AppIcons::material(QStringLiteral("check"), 12, Qt::white) : QIcon());
  mark->setStyleSheet(selected ? QStringLiteral("QToolButton{background:#0F83FF;border:1.5px "
                                                "solid #0F83FF;border-radius:6px;}")
                               : QStringLiteral("QToolButton{background:white;border:1.5px solid "
                                                "#9AA0A6;border-radius:6px;}"));
  // On toggled, not clicked: a screen reader toggles a check box without clicking it. Queued,
  // as the selection rebuilds the cards and this mark with them.
  QObject::connect(
      mark, &QToolButton::toggled, mark, [onToggle] { onToggle(); }, Qt::QueuedConnection);
  return mark;
}

// A plain label with no callback: in current-view mode the card offers no way to change the
// selection.
QWidget *modeBadge(bool current, QWidget *parent) {
  auto *badge = new QLabel(current ? QStringLiteral("Active") : QStringLiteral("Page"), parent);
  badge->setAccessibleName(badge->text());
  badge->setFont(appFont(12, 600));
  badge->setContentsMargins(8, 3, 8, 3);
  badge->setStyleSheet(current ? QStringLiteral("background:#0F83FF;color:white;border-radius:6px;")
                               : QStringLiteral("background:white;color:#333333;border-radius:6px;"
                                                "border:1px solid #D0D4D9;"));
  // The badge is in no layout, so it has to take its size from its text here.
  badge->adjustSize();
  return badge;
}

} // namespace

PlanPdfExportPageCard::PlanPdfExportPageCard(PlanPdfExportCardInputs inputs,
                                             PageThumbnailLoader &thumbnails,
                                             std::function<void()> onToggle,
                                             std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_onOpen(std::move(onOpen)) {
  // Refers to the member, since the parameter has already been moved from.
  const ProjectPage &page = m_inputs.page;
  const QString name = page.name.isEmpty() ? QStringLiteral("Untitled page") : page.name;
  setAccessibleName(QStringLiteral("Page card ") + name);
  setCursor(Qt::PointingHandCursor);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 1); // the thumbnail inside the rounded border
  layout->setSpacing(0);
  layout->addWidget(new PageThumbnail(thumbnails, page, m_inputs.withMeasurements, this), 1);

  auto *footer = new QWidget(this);
  auto *footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(12, 10, 12, 10);
  footerLayout->setSpacing(12);
  auto *texts = new QVBoxLayout();
  texts->setSpacing(2);
  // One line, cut short with an ellipsis where the card is too narrow; the whole name on hover.
  auto *title = new QLabel(name, footer);
  m_title = title;
  title->setFont(appFont(14, 700));
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->setToolTip(name);
  // resizeEvent shortens the visible title from this accessible name, so changing it also changes
  // what the card shows.
  title->setAccessibleName(name);
  auto *subtitle = new QLabel(page.pdfPageIndex ? QStringLiteral("Page %1").arg(*page.pdfPageIndex)
                                                : QStringLiteral("Plan page"),
                              footer);
  subtitle->setFont(appFont(12));
  subtitle->setAccessibleName(subtitle->text());
  followTextColor(subtitle, &AppTheme::secondaryText);
  texts->addWidget(title);
  texts->addWidget(subtitle);
  footerLayout->addLayout(texts, 1);
  auto *preview = new QPushButton(QStringLiteral("Preview"), footer);
  preview->setFixedHeight(32);
  preview->setFont(appFont(13, 600));
  preview->setAccessibleName(QStringLiteral("Preview ") + name);
  connect(preview, &QPushButton::clicked, this, [this] { m_onOpen(); });
  footerLayout->addWidget(preview, 0, Qt::AlignVCenter);
  layout->addWidget(footer);

  // The mode decides which of the two the corner gets; the toggle callback is used by the
  // selection mark alone.
  m_mark = m_inputs.currentViewMode
               ? modeBadge(m_inputs.isCurrentPage, this)
               : selectionMark(m_inputs.selected, name, std::move(onToggle), this);
  m_indicator = new PlanPageTakeoffIndicator(page.measurementsCount, this);
  m_mark->raise();
  m_indicator->raise();
}

void PlanPdfExportPageCard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // Brings the footer's layout up to date first, as the title is cut to its current width.
  layout()->activate();
  m_title->setText(m_title->fontMetrics().elidedText(m_title->accessibleName(), Qt::ElideRight,
                                                     m_title->width()));
  m_mark->move(kInset, kInset);
  m_indicator->adjustSize();
  // On a card 240 wide, a badge 47 wide starts at 240 - 10 - 47 = 183. adjustSize has to come
  // before this, because the position depends on the badge's width.
  m_indicator->move(width() - kInset - m_indicator->width(), kInset);
}

void PlanPdfExportPageCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool selected = m_inputs.selected;
  const double border = selected ? 1.4 : 1.0;
  // The pen is centred on the path, so the box is drawn in by half its width, 0.7 for a selected
  // card, to keep the whole stroke inside the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath outline;
  outline.addRoundedRect(box, 8, 8);
  painter.fillPath(outline, AppTheme::current().card);
  painter.setPen(QPen(selected ? kPrimary : AppTheme::current().border, border));
  painter.drawPath(outline);
}

void PlanPdfExportPageCard::mouseReleaseEvent(QMouseEvent *event) {
  // Qt sends the release to the widget that was pressed even if the pointer has left it, so
  // releasing outside cancels the click. The event is still used after the callback, which
  // therefore must not delete the card.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    m_onOpen();
  QWidget::mouseReleaseEvent(event);
}

} // namespace tavrin

/*
 * Lays out measurements as read-only rows and puts that list on a painted card. The list view
 * creates its rows once, in its constructor, so changed measurements need a new view. The card
 * reserves room for its shadow in the layout margins and paints shadow and surface behind the
 * list.
 */
#include "export/ui/share_measurements_card.h"

#include "app/ui/app_theme.h"
#include "shared/ui/card_shadow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kListRowGap = 8;
constexpr int kCardPaddingX = 18, kCardPaddingY = 14;
const CardShadow kCardShadow{16, 18, 8, 31}; // black at 12 %

} // namespace

ShareMeasurementsListView::ShareMeasurementsListView(
    MeasurementRowServices services, const std::vector<CanvasMeasurement> &measurements,
    std::optional<ProjectPage> page, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kListRowGap);
  int index = 0;
  for (const CanvasMeasurement &measurement : measurements) {
    // Rows are numbered from 0 in the order given, and each carries its measurement's uid as
    // object name.
    auto *row = new MeasurementListItem(services, measurement, index++, page,
                                        {.desktop = true, .canDelete = false, .canEdit = false});
    row->setObjectName(measurement.uid);
    layout->addWidget(row);
    m_rows.push_back(row);
  }
}

ShareMeasurementsCard::ShareMeasurementsCard(ShareMeasurementsListView *list, QWidget *parent)
    : QWidget(parent), m_list(list) {
  setMaximumWidth(kMaxWidth);
  auto *layout = new QVBoxLayout(this);
  // The shadow is painted inside the widget, so the content is inset by the shadow's margins plus
  // the padding.
  layout->setContentsMargins(kCardShadow.margins() +
                             QMargins(kCardPaddingX, kCardPaddingY, kCardPaddingX, kCardPaddingY));
  // Keeps the card from being squeezed below what its rows need.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->addWidget(list);
}

void ShareMeasurementsCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Paints the shadow and returns the rectangle left for the card itself.
  const QRectF card = kCardShadow.paint(painter, rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(AppTheme::current().surface);
  painter.drawRoundedRect(card, kCardShadow.radius, kCardShadow.radius);
}

} // namespace tavrin

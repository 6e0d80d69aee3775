/*
 * Sizes, measures and paints the rows that show a measurement and its children. Size requests
 * travel upward: a content widget measures its texts once and keeps the result, and a derived row
 * adds its gutter and trailing control. The real width then travels back down through place(), and
 * the content elides its title and renews its tooltip to match. Colours are read from the current
 * theme at each paint, while fonts and icon pixmaps come from per-thread caches that are emptied
 * when full.
 */
#include "shared/ui/measurement_row_layout.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "domain/measurement_color.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <vector>
#include <cmath>

namespace tavrin {

// Both trailing figures are counted from the right edge and so include `edge`, which is 7 on the
// desktop and 1 elsewhere. At a scale that changes nothing, a desktop row with actions reserves 18
// + 2 * 12 + 24 + 7 = 73 and has its last control centred at 7 + 12 = 19. Without actions the
// swatch is the last control: the reserve is 49 and the centre 7 + 9 = 16.
MeasurementRowMetrics MeasurementRowMetrics::compute(bool desktop, bool handle, bool actions,
                                                     const ScreenScale &scale) {
  const double edge = (desktop ? 6.0 : 0.0) + 1.0;
  const double swatch = swatchSize(desktop, scale);
  const double actionButton = scale.toLogicalRadius(kMenuSize);
  MeasurementRowMetrics metrics;
  // Of the handle's room only the 8 follows the screen scale; the 24 is fixed. An unscaled desktop
  // row with a handle starts its content at 8 + 24 + 7 = 39.
  metrics.contentIndent = (handle ? scale.toLogicalWidth(8) + 24.0 : 0.0) + edge;
  metrics.iconColumn = scale.toLogicalRadius(22);
  metrics.iconGap = scale.toLogicalWidth(desktop ? 8 : 12);
  metrics.fontSize = scale.toLogicalFontSize(12);
  if (desktop) {
    metrics.trailingReserve =
        swatch + 2 * scale.toLogicalWidth(12) + (actions ? actionButton : 0.0) + edge;
    metrics.trailingControlCenter = edge + (actions ? actionButton : swatch) / 2;
  } else {
    const double swatchTarget = touchTarget(swatch);
    const double actionTarget = touchTarget(actionButton);
    metrics.trailingReserve =
        swatchTarget + (actions ? actionTarget : scale.toLogicalWidth(12)) + edge;
    metrics.trailingControlCenter = edge + (actions ? actionTarget : swatchTarget) / 2;
  }
  return metrics;
}

double MeasurementRowMetrics::swatchSize(bool desktop, const ScreenScale &scale) {
  return scale.toLogicalRadius(desktop ? 18 : 20);
}

namespace {
constexpr double kDash = 4.0;
constexpr double kGap = 3.0;

bool dark() { return AppTheme::current().isDark; }

// Rows ask for the same few fonts over and over; shared copies also compare equal at once.
// `figures`: the typeface whose digits line up (kFiguresFontFamily).
QFont sized(double size, int weight, bool figures = false) {
  struct Made {
    double size;
    int weight;
    bool figures;
    QFont font;
  };
  // A short list searched from the front is enough here, as it never holds more than 16 fonts. It
  // is per thread, so no lock is needed.
  thread_local std::vector<Made> made;
  for (const Made &font : made)
    if (font.size == size && font.weight == weight && font.figures == figures)
      return font.font;
  // appFont is given a whole number, so a size of 12.5 goes in as 13; setPointSizeF below then
  // sets the exact 12.5.
  QFont font = appFont(int(std::lround(size)), weight);
  if (figures)
    font.setFamily(kFiguresFontFamily);
  font.setPointSizeF(size);
  // The seventeenth distinct font empties the list and becomes its first entry. Callers hold
  // copies, so fonts already handed out are not touched.
  if (made.size() >= 16)
    made.clear();
  made.push_back({size, weight, figures, font});
  return font;
}
} // namespace

namespace MeasurementRowStyles {
QFont name(double size) { return sized(size, 600); }
QFont value(double size) { return sized(size, 400, true); }
QFont childName(double size) { return sized(size, 400); }
// The theme is asked on every call, here and in the two colours below, so a repaint after a theme
// change picks up the new shade. A caller that stores the colour loses that.
QColor secondary() { return QColor::fromRgba(dark() ? 0xFFA3A3A3 : 0xFF767676); }
QColor childMarker() { return QColor::fromRgba(dark() ? 0xFF767676 : 0xFFBABABA); }
QColor connector() { return QColor::fromRgba(dark() ? 0xFF484848 : 0xFFD1D1D1); }
} // namespace MeasurementRowStyles

void paintDashedLine(QPainter &painter, QPointF from, QPointF to) {
  const QPointF delta = to - from;
  const double length = std::hypot(delta.x(), delta.y());
  // Also keeps the division below from dividing by zero.
  if (length <= 0)
    return;
  const QPointF unit = delta / length;
  // Dashes start every 7 units and the last one is cut at the end of the line: a length of 10
  // gives dashes from 0 to 4 and from 7 to 10.
  for (double at = 0; at < length; at += kDash + kGap)
    painter.drawLine(from + unit * at, from + unit * std::min(at + kDash, length));
}

void TreeConnectorPainter::paint(QPainter &painter, const QRectF &box) const {
  painter.save();
  // Flat caps keep a dash at its 4 units; square or round ones would add half the pen width at
  // both ends and eat into the gaps.
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::FlatCap));
  // `x` and `startY` are offsets from the box's left and top, not painter coordinates.
  const double lineX = box.left() + x.value_or(box.width() / 2);
  const double middle = box.top() + box.height() / 2;
  paintDashedLine(painter, {lineX, box.top() + startY},
                  {lineX, lastChild ? middle : box.bottom()});
  paintDashedLine(painter, {lineX, middle}, {box.right(), middle});
  painter.restore();
}

namespace {
// Holds everything that changes the finished pixmap. A new input to the drawing has to be added
// here and to qHash, or two different icons would share one entry.
struct RowIconKey {
  QString svgPath;
  QString symbol;
  int size;
  QRgb tint;
  bool operator==(const RowIconKey &) const = default;
};
// QHash finds this through the key's namespace, so the two have to stay together. It mixes the
// same fields that operator== compares, since equal keys must hash alike.
size_t qHash(const RowIconKey &key, size_t seed = 0) {
  return qHashMulti(seed, key.svgPath, key.symbol, key.size, key.tint);
}
} // namespace

QPixmap cachedRowIcon(const QString &svgPath, int size, const QColor &tint, const QString &symbol) {
  // Keyed without building a string: a long list asks once per row and control.
  thread_local QHash<RowIconKey, QPixmap> icons;
  // Pixmaps go before the application does.
  thread_local const bool cleared = (qAddPostRoutine([] { icons.clear(); }), true);
  // `cleared` exists for its initialiser alone, which registers the clean-up routine on the first
  // call in a thread and not on each one.
  Q_UNUSED(cleared);
  const RowIconKey key{svgPath, symbol, size, tint.rgba()};
  if (const auto found = icons.constFind(key); found != icons.cend())
    return *found;
  // Reaching 512 entries drops them all at once, with no record of which were used last. QPixmap
  // shares its data, so copies that callers still hold stay valid.
  if (icons.size() >= 512)
    icons.clear();
  const QPixmap pixmap = svgPath.isEmpty() ? AppIcons::material(symbol, size, tint)
                                           : AppIcons::svg(svgPath, {size, size}, tint);
  icons.insert(key, pixmap);
  return pixmap;
}

QPixmap measurementTypeIcon(const CanvasMeasurement &measurement, std::optional<int> size) {
  const auto type = measurement.measurementType;
  const bool note = type == CanvasMeasurmentType::note;
  // The tests run from the special to the general: notes, then area types, then count markers. A
  // type that matches none of them gets the linear icon.
  const QString asset = note ? QStringLiteral("assets/svgs/desktop_app/canvas/note_sticker.svg")
                        : isAreaType(type) ? QStringLiteral("assets/svgs/canvas/measure_area.svg")
                        : type == CanvasMeasurmentType::countMarker
                            ? QStringLiteral("assets/svgs/canvas/count.svg")
                            : QStringLiteral("assets/svgs/canvas/linear.svg");
  const int side = size.value_or(note ? 22 : 20);
  const QColor tint =
      measurement.outlineColor.value_or(QColor::fromRgba(kMeasurementFallbackColor));
  return cachedRowIcon(asset, side, tint);
}

MeasurementRowContent::MeasurementRowContent(QString title, QString value, QFont titleFont,
                                             QFont valueFont,
                                             std::optional<MeasurementRowSecondary> secondary,
                                             QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_value(std::move(value)),
      m_titleFont(std::move(titleFont)), m_valueFont(std::move(valueFont)),
      m_secondary(std::move(secondary)) {
  // The width may differ from the hint both ways: spare width is taken up, and when there is less
  // the texts are elided.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// A title "Kitchen" with the value "12 m" reads "Kitchen, 12 m". The secondary line is not part of
// it.
QString MeasurementRowContent::spokenText() const {
  return m_value.isEmpty() ? m_title : m_title + ", " + m_value;
}

void MeasurementRowContent::setTwoLines(bool twoLines) {
  if (twoLines == m_twoLines)
    return;
  m_twoLines = twoLines;
  // The kept size belongs to the old line count. It must go before updateGeometry, which makes the
  // parent ask for the hint again.
  m_sizeHint.reset();
  updateGeometry();
  // On two lines the title has the full width, so one that was cut may now fit and no longer need
  // its tooltip.
  refreshTooltip();
  update();
}

// The mouse and the accessible press both end in titleTapped, so a listener needs only that
// signal.
void MeasurementRowContent::setTitleTappable(bool tappable) {
  m_tappable = tappable;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (tappable)
    makeAccessiblePress(this, QStringLiteral("Rename ") + m_title, [this] { emit titleTapped(); });
}

QSize MeasurementRowContent::sizeHint() const {
  if (!m_sizeHint)
    m_sizeHint = measuredSize();
  return *m_sizeHint;
}

// The extra 4 is a margin of 2 above and below, which titleRect relies on when it starts a
// two-line title at 2. With heights of 16 for the title, 14 for the value and 12 for the secondary
// line, one line takes max(16, 26) + 4 = 30 and two lines take 16 + 1 + 26 + 4 = 47. The width is
// that of the one-line form in both cases.
QSize MeasurementRowContent::measuredSize() const {
  const QFontMetricsF title(m_titleFont), value(m_valueFont),
      secondary(measurementSecondaryValueFont(m_valueFont));
  const double valueHeight = value.height() + (m_secondary ? secondary.height() : 0);
  const double height = m_twoLines ? title.height() + 1 + valueHeight
                                   : std::max(title.height(), valueHeight);
  const double width = measureMeasurementRowText(m_title, m_titleFont) + kMeasurementRowValueGap +
                       measurementValueColumnWidth({m_title, m_titleFont, m_value, m_valueFont,
                                                    m_secondary, 0});
  return {int(std::ceil(width)), int(std::ceil(height)) + 4};
}

// Width may be squeezed to 40, as the texts can be elided, but height may not.
QSize MeasurementRowContent::minimumSizeHint() const { return {40, sizeHint().height()}; }

// Drawing, eliding and the tap test all use this rectangle, so they agree on where the title is.
// On one line the value column and its gap come off the width: 200 wide with 80 for both leaves
// 120, and never less than 0. With neither a value nor a secondary line the title has the whole
// width.
QRectF MeasurementRowContent::titleRect() const {
  const QFontMetricsF title(m_titleFont);
  if (m_twoLines)
    return {0, 2, double(width()), title.height()};
  const double column = m_value.isEmpty() && !m_secondary
                            ? 0
                            : kMeasurementRowValueGap + measurementValueColumnWidth(
                                              {m_title, m_titleFont, m_value, m_valueFont,
                                               m_secondary, 0});
  return {0, (height() - title.height()) / 2.0 - (m_secondary ? 0 : 0),
          std::max(0.0, width() - column), title.height()};
}

QString MeasurementRowContent::shownTitle() const {
  const double room = titleRect().width();
  // A title that fits comes back unchanged, and refreshTooltip relies on this when it compares the
  // two to see whether anything was cut.
  if (measureMeasurementRowText(m_title, m_titleFont) <= room)
    return m_title;
  return QFontMetricsF(m_titleFont).elidedText(m_title, Qt::ElideRight, room);
}

// The full title is offered only while it is cut, with the secondary line's tooltip below it if
// there is one. When neither applies the empty text removes an earlier tooltip.
void MeasurementRowContent::refreshTooltip() {
  QString tip;
  if (shownTitle() != m_title)
    tip = m_title;
  if (m_secondary && !m_secondary->tooltip.isEmpty())
    tip = tip.isEmpty() ? m_secondary->tooltip : tip + "\n" + m_secondary->tooltip;
  setToolTip(tip);
}

void MeasurementRowContent::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  refreshTooltip();
}

void MeasurementRowContent::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  const QFont secondaryFont = measurementSecondaryValueFont(m_valueFont);
  const QFontMetricsF value(m_valueFont), secondary(secondaryFont);
  const QRectF title = titleRect();
  painter.setFont(m_titleFont);
  // The font's weight tells the row's rank: name() at 600 is drawn in the main colour, childName()
  // at 400 in the secondary one.
  painter.setPen(m_titleFont.weight() >= QFont::DemiBold ? theme.onSurface
                                                         : MeasurementRowStyles::secondary());
  painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
  const double valueHeight = value.height() + (m_secondary ? secondary.height() : 0);
  // The value block starts 1 below a two-line title, the same 1 that measuredSize adds. On one
  // line it spans the full width and is aligned right, into the part that titleRect left free.
  QRectF column = m_twoLines ? QRectF(0, title.bottom() + 1, width(), valueHeight)
                             : QRectF(0, (height() - valueHeight) / 2.0, width(), valueHeight);
  const Qt::Alignment align = m_twoLines ? Qt::AlignLeft : Qt::AlignRight;
  painter.setPen(MeasurementRowStyles::secondary());
  painter.setFont(m_valueFont);
  painter.drawText(QRectF(column.left(), column.top(), column.width(), value.height()),
                   align | Qt::AlignVCenter,
                   value.elidedText(m_value, Qt::ElideRight, column.width()));
  if (m_secondary) {
    painter.setFont(secondaryFont);
    painter.drawText(QRectF(column.left(), column.top() + value.height(), column.width(),
                            secondary.height()),
                     align | Qt::AlignVCenter,
                     secondary.elidedText(m_secondary->text, Qt::ElideRight, column.width()));
  }
}

// An accepted title tap stops here. Other releases go to QWidget, which ignores them, so they pass
// on to the parent, where a DerivedMeasurementRow reports them as `tapped`.
void MeasurementRowContent::mouseReleaseEvent(QMouseEvent *event) {
  if (m_tappable && event->button() == Qt::LeftButton &&
      titleRect().contains(event->position())) {
    emit titleTapped();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// With no QLayout installed, a child's updateGeometry arrives here as a LayoutRequest, which is
// why the row has to act on it itself.
bool PlacedChildrenWidget::event(QEvent *event) {
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

// The maximum is applied last and so wins: a hint of 30 with a minimum hint of 40 and a maximum of
// 35 gives 35.
QSize PlacedChildrenWidget::hintOf(const QWidget *widget) {
  widget->ensurePolished(); // a style sheet changes the hint
  return widget->sizeHint()
      .expandedTo(widget->minimumSizeHint())
      .expandedTo(widget->minimumSize())
      .boundedTo(widget->maximumSize());
}

void PlacedChildrenWidget::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  place();
}

namespace {
constexpr int kDerivedTop = 2;      // above the content
constexpr int kDerivedSpacing = 6;  // between the content and the trailing control
constexpr int kDerivedNoTrailing = 16;
} // namespace

// `content` must not be null, while `trailing` may be. Both become children of the row, which then
// deletes them.
DerivedMeasurementRow::DerivedMeasurementRow(MeasurementRowContent *content, double gutter,
                                             bool lastChild, double connectorStart,
                                             QWidget *trailing, QWidget *parent)
    : PlacedChildrenWidget(parent), m_content(content), m_trailing(trailing), m_gutter(gutter),
      m_lastChild(lastChild), m_connectorStart(connectorStart) {
  content->setParent(this);
  if (trailing)
    trailing->setParent(this);
}

QSize DerivedMeasurementRow::trailingHint() const {
  if (!m_trailing)
    return {kDerivedNoTrailing, 0};
  return hintOf(m_trailing);
}

// The trailing control and the spacing before it; a bare gap when there is none.
int DerivedMeasurementRow::trailingReserve() const {
  return m_trailing ? kDerivedSpacing + trailingHint().width() : kDerivedNoTrailing;
}

// The gutter is cut to a whole number here just as in place(), so the sums match. A gutter of 24,
// a content of 100 by 20 and a control of 18 by 24 give 24 + 100 + 6 + 18 = 148 wide and 2 + 24 =
// 26 high.
QSize DerivedMeasurementRow::sizeHint() const {
  const QSize content = hintOf(m_content);
  const QSize trailing = trailingHint();
  return {int(m_gutter) + content.width() + trailingReserve(),
          kDerivedTop + std::max(content.height(), trailing.height())};
}

// Only the content gives way; the gutter and the trailing control keep their full width.
QSize DerivedMeasurementRow::minimumSizeHint() const {
  const QSize content = m_content->minimumSizeHint();
  const QSize trailing = trailingHint();
  return {int(m_gutter) + content.width() + trailingReserve(),
          kDerivedTop + std::max(content.height(), trailing.height())};
}

// The content takes the width the trailing control leaves, at full height; the control keeps
// its own height, centred.
void DerivedMeasurementRow::place() {
  // In a row of 200 by 30 with a gutter of 24 and a control of 18 by 20, the box is 176 by 28 and
  // the content 152 wide. The control lands at x 24 + 152 + 6 = 182 and y 2 + (28 - 20) / 2 = 6,
  // ending exactly at the right edge.
  const QRect box = rect().adjusted(int(m_gutter), kDerivedTop, 0, 0);
  const QSize trailing = trailingHint();
  const int contentWidth = std::max(0, box.width() - trailingReserve());
  m_content->setGeometry(box.left(), box.top(), contentWidth, box.height());
  if (m_trailing) {
    const int height = std::min(box.height(), trailing.height());
    m_trailing->setGeometry(box.left() + contentWidth + kDerivedSpacing,
                            box.top() + (box.height() - height) / 2, trailing.width(), height);
  }
}

// This changes how far the connector runs but no size, so a repaint is enough.
void DerivedMeasurementRow::setLastChild(bool last) {
  m_lastChild = last;
  update();
}

void DerivedMeasurementRow::setHighlighted(bool highlighted) {
  m_highlighted = highlighted;
  update();
}

void DerivedMeasurementRow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Filled first so that the connector lies over the tint. The child widgets are painted after
  // their parent and stay on top as well.
  if (m_highlighted) {
    QColor fill = AppColors::blue(500);
    fill.setAlphaF(0.12);
    painter.fillRect(rect().adjusted(int(m_gutter) - 4, 0, 0, 0), fill);
  }
  // The box covers the whole height, with the 2 above the content, so the connectors of rows
  // stacked without a gap meet. A gutter of 24 puts the vertical line at 12 and runs the branch
  // from 12 to 24.
  TreeConnectorPainter{MeasurementRowStyles::connector(), 1.0, m_lastChild, m_gutter / 2,
                       m_connectorStart}
      .paint(painter, QRectF(0, 0, m_gutter, height()));
}

// The content is made without a parent and adopted by the base constructor. As there is no
// trailing control, the row ends in the bare gap of 16. While the label is cut, the content's own
// tooltip shows over it in place of this one.
WallMeasurementRow::WallMeasurementRow(const SidebarWall &wall, MeasurementSystem system,
                                       const QFont &nameFont, const QFont &valueFont, double gutter,
                                       bool lastChild, double connectorStart, QWidget *parent)
    : DerivedMeasurementRow(
          new MeasurementRowContent(wall.label, wallRowValue(wall, system), nameFont, valueFont),
          gutter, lastChild, connectorStart, nullptr, parent) {
  setToolTip(QStringLiteral("Doors and windows are not deducted."));
}

// A release outside the row does not count, so a press can be called off by dragging away.
void DerivedMeasurementRow::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit tapped();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

} // namespace tavrin

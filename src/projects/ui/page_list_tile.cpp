/*
 * Draws one page as a card that slides left to uncover action buttons and expands to list the
 * page's measurements. The card and the pane of buttons lie in a clip widget without a layout, and
 * place() positions both from the swipe gesture's ratio. Face, pane and measurement list are
 * separate parts, each thrown away and built anew by its own method. setPage() decides which of
 * them a changed page calls for, then lets setExpanded() bring list and arrow back in line. Taps
 * end in tapped(), which refuses a page without a source.
 */
#include "projects/ui/page_list_tile.h"

#include "app/model/form_validation.h"
#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "domain/measurement_color.h"
#include "geometry/measurement_utils.h"
#include "projects/model/projects_log.h"
#include "projects/ui/page_sheets.h"
#include "projects/ui/project_sheet_support.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/projects_screen_context.h"
#include "shared/ui/text_widgets.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tavrin {
namespace {

constexpr int kDotSize = 16;

// Decides which colour a tile's dot takes: the fill for these three types, the outline for the
// others.
bool isArea(CanvasMeasurmentType type) {
  return type == CanvasMeasurmentType::areaMeasurement ||
         type == CanvasMeasurmentType::addAreaMeasurement ||
         type == CanvasMeasurmentType::removeAreaMeasurement;
}

// The area types, and any type not named here, share the default picture.
QString typeAsset(CanvasMeasurmentType type) {
  switch (type) {
  case CanvasMeasurmentType::linearMeasurement:
    return "assets/svgs/canvas/linear.svg";
  case CanvasMeasurmentType::countMarker:
    return "assets/svgs/canvas/count.svg";
  case CanvasMeasurmentType::note:
    return "assets/svgs/desktop_app/canvas/note_sticker.svg";
  default:
    return "assets/svgs/canvas/measure_area.svg";
  }
}

// The text at a tile's right end. A missing area or distance is shown as 0, a count marker with 3
// points gives "3 dots", and a note has no value.
QString valueOf(const CanvasMeasurement &measurement, MeasurementSystem system) {
  switch (measurement.measurementType) {
  case CanvasMeasurmentType::areaMeasurement:
  case CanvasMeasurmentType::addAreaMeasurement:
  case CanvasMeasurmentType::removeAreaMeasurement:
    return MeasurementUtils::formatArea(system, measurement.area.value_or(0));
  case CanvasMeasurmentType::countMarker:
    return QString::number(measurement.points.size()) + " dots";
  case CanvasMeasurmentType::note:
    return {};
  default:
    return MeasurementUtils::formatDistance(system, measurement.linearDistance.value_or(0));
  }
}

// A round dot of one colour.
class ColorDot : public QWidget {
public:
  explicit ColorDot(QColor color) : m_color(color) { setFixedSize(kDotSize, kDotSize); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
  }

private:
  QColor m_color;
};

// The row's card: an outline whose right-hand corners straighten as it slides open.
class PageCard : public QWidget {
public:
  // The radius is asked for at every paint, so a slide needs only an update() of the card and no
  // setter.
  explicit PageCard(std::function<double()> endRadius) : m_endRadius(std::move(endRadius)) {
    setObjectName("pageCard");
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = AppTheme::current();
    // Half a pixel in, so the 1 pixel outline falls on whole pixels and stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double left = PageListTile::kRadius, right = m_endRadius();
    QPainterPath path;
    path.moveTo(box.left() + left, box.top());
    path.lineTo(box.right() - right, box.top());
    // Angles count anticlockwise from three o'clock, so 90 with a sweep of -90 turns from the top
    // to the right side. At radius 0 the line before has already reached the corner and the arc
    // adds nothing, which leaves it square.
    path.arcTo(QRectF(box.right() - 2 * right, box.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(box.right(), box.bottom() - right);
    path.arcTo(QRectF(box.right() - 2 * right, box.bottom() - 2 * right, 2 * right, 2 * right), 0,
               -90);
    path.lineTo(box.left() + left, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(box.left(), box.top() + left);
    path.arcTo(QRectF(box.left(), box.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    painter.setPen(QPen(theme.border, 1));
    painter.setBrush(theme.card);
    painter.drawPath(path);
  }

private:
  std::function<double()> m_endRadius;
};

// The expand arrow, drawn turned by `turn` (in turns, clockwise).
class TurningArrow : public QWidget {
public:
  static constexpr int kSize = 20;
  explicit TurningArrow(std::function<double()> turn) : m_turn(std::move(turn)) {
    setObjectName("expandArrow");
    setFixedSize(kSize, kSize);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the middle first so that the arrow turns about its centre. A turn of 0.5
    // is 180 degrees and makes the arrow point up.
    painter.translate(kSize / 2.0, kSize / 2.0);
    painter.rotate(360.0 * m_turn());
    painter.drawPixmap(
        QPointF(-kSize / 2.0, -kSize / 2.0),
        AppIcons::material("keyboard_arrow_down", kSize, AppTheme::current().onSurface));
  }

private:
  std::function<double()> m_turn;
};

} // namespace

// Takes its texts and colours from the measurement here and keeps no link to it, so a changed
// measurement needs a new tile.
MeasurementTile::MeasurementTile(const CanvasMeasurement &measurement, MeasurementSystem system,
                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_value(new QLabel(valueOf(measurement, system))),
      m_onTap(std::move(onTap)) {
  setObjectName("measurementTile");
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(0);
  auto *icon = new QLabel;
  const QString asset = typeAsset(measurement.measurementType);
  followTheme(icon, [icon, asset] {
    icon->setPixmap(AppIcons::svg(asset, {20, 20},
                                  QColor(AppTheme::current().isDark ? 0xFF72767E : 0xFFA3A3A3)));
  });
  row->addWidget(icon);
  row->addSpacing(12);
  const QString name = canvasOperationModeName(measurement.measurementType);
  row->addWidget(oneLineLabel(name, 14, 400, "measurementName"), 1);
  m_value->setObjectName("measurementValue");
  m_value->setFont(appFont(14, 600));
  row->addWidget(m_value);
  row->addSpacing(12);
  // Only the colour that counts for the type is looked at: an area with an outline colour but no
  // fill still gets the fallback.
  const std::optional<QColor> own =
      isArea(measurement.measurementType) ? measurement.fillColor : measurement.outlineColor;
  row->addWidget(new ColorDot(own.value_or(QColor::fromRgba(kMeasurementFallbackColor))));
  makeAccessiblePress(this, name + " " + m_value->text(), [this] {
    if (m_onTap)
      m_onTap();
  });
}

QString MeasurementTile::valueText() const { return m_value->text(); }

// A release outside the tile cancels the tap, and without a callback a tap does nothing.
void MeasurementTile::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
    m_onTap();
}

// The order of building matters. The gesture comes first because place() reads its ratio, then the
// face, which gives the clip its height, then the pane, which ends by placing itself and the card.
PageListTile::PageListTile(PageTileServices services, Project project, ProjectPage page,
                           QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_project(std::move(project)),
      m_page(std::move(page)), m_missing(isMissing(m_page)), m_clip(new QWidget),
      m_card(new PageCard([this] { return endRadius(); })) {
  ensureProjectsScreenAssets();
  ensureProjectSheetAssets();
  setObjectName("pageRow_" + m_page.uid);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_clip->setObjectName("pageSlideClip");
  // The clip is sized by the row's layout, but nothing lays out its children, so its resizes are
  // watched to place them again.
  m_clip->installEventFilter(this);
  m_card->setParent(m_clip);
  (new QVBoxLayout(m_card))->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_clip);
  // The card and its gesture stay for the row's life: a finger on it is never lost to an update.
  m_swipe = new SwipeGesture(
      m_card, {.paneWidth = [this] { return width() * kPaneRatio; },
               .canSlide = {},
               .tap = [this] { tapped(); },
               .longPress = [this] { showPageActions(this, m_services.controller, m_page); }});
  // Moving the card need not repaint it, yet its right-hand corners depend on the ratio, hence the
  // extra update().
  connect(m_swipe, &SwipeGesture::moved, this, [this] {
    place();
    m_card->update();
  });
  buildFace();
  buildPane();
  buildMeasurements();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// One source is enough: a page whose local file is gone but which has a server path is not
// missing. Paths of blanks count as empty.
bool PageListTile::isMissing(const ProjectPage &page) {
  const QString local = page.localPath.trimmed();
  return (local.isEmpty() || !localFileExists(local)) && page.serverPath.trimmed().isEmpty();
}

// Does the least work a change needs, so that frequent updates do not rebuild the row. A count
// going from 3 to 4 only changes texts, while losing the last measurement also removes the arrow
// and the Clear button and so rebuilds face and pane.
void PageListTile::setPage(Project project, ProjectPage page) {
  if (project == m_project && page == m_page)
    return;
  // Taken before the members are replaced, since both describe the old page.
  const bool hadMeasurements = hasMeasurements(), wasMissing = m_missing;
  const bool sameList = project.measurementSystem == m_project.measurementSystem &&
                        page.measurements == m_page.measurements;
  m_project = std::move(project);
  m_page = std::move(page);
  m_missing = isMissing(m_page);
  if (m_missing != wasMissing || hasMeasurements() != hadMeasurements) {
    buildFace();
    buildPane();
  } else {
    m_name->setText(m_page.name);
    // The accessible label contains the page's name, so it is set again with it.
    makeAccessiblePress(m_card, m_page.name, [this] { tapped(); });
    if (m_count)
      m_count->setText(QString::number(m_page.measurementsCount));
    if (m_arrow)
      makeAccessiblePress(m_toggle, QString::number(m_page.measurementsCount) + " measurements",
                          [this] { setExpanded(!m_expanded, true); });
  }
  // A new measurement system also counts as a new list, because the tiles format their values
  // once, when built.
  if (!sameList || hasMeasurements() != hadMeasurements || m_missing != wasMissing)
    buildMeasurements();
  // An expanded row stays so while its page has measurements to show.
  setExpanded(m_expanded);
  updateGeometry();
}

// Leaves m_measurements null when there is nothing to list, which is how setExpanded() knows that
// the row cannot expand. The tiles are built even for a collapsed row and only hidden.
void PageListTile::buildMeasurements() {
  delete m_measurements;
  m_measurements = nullptr;
  if (!hasMeasurements() || m_missing)
    return;
  m_measurements = new QWidget;
  m_measurements->setObjectName("pageMeasurements");
  auto *list = new QVBoxLayout(m_measurements);
  list->setContentsMargins(12, 0, 12, 16);
  list->setSpacing(0);
  // Each tile opens the edit sheet for the whole page. The page is read at the tap, so tiles kept
  // through a setPage() still pass on the current one.
  for (const CanvasMeasurement &measurement : m_page.measurements)
    list->addWidget(new MeasurementTile(measurement, m_project.measurementSystem, [this] {
      showEditPageSheet(this, m_services.controller, m_page);
    }));
  m_measurements->setVisible(m_expanded);
  layout()->addWidget(m_measurements);
}

// Either sign is enough: a page with a count above 0 but an empty list still gets its arrow and
// Clear button.
bool PageListTile::hasMeasurements() const {
  return m_page.measurementsCount > 0 || !m_page.measurements.empty();
}

// The old buttons die with their pane, so the list of them is emptied too. The closing place()
// applies the present slide ratio, so a row that is open stays open through a rebuild.
void PageListTile::buildPane() {
  delete m_pane;
  m_actions.clear();
  auto *pane = new QWidget(m_clip);
  pane->setObjectName("pageSwipePane");
  auto *row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The buttons share the pane's width equally, be they two or three. A click closes the row
  // before its effect opens anything.
  auto add = [this, row](SwipeActionButton *button, std::function<void()> effect) {
    row->addWidget(button, 1);
    m_actions.append(button);
    connect(button, &QAbstractButton::clicked, this, [this, effect = std::move(effect)] {
      setSlideRatio(0);
      effect();
    });
  };
  const QMargins inset(kActionInset, kActionInset, kActionInset, kActionInset);
  // The row is low and a phone's pane narrow: the labels keep their room.
  const QMargins padding(2, 2, 2, 2);
  add(new SwipeActionButton("Edit", "assets/svgs/project/edit.svg", kEditColor, inset, padding),
      [this] { showEditPageSheet(this, m_services.controller, m_page); });
  if (hasMeasurements())
    add(new SwipeActionButton("Clear", "assets/svgs/canvas/measure_area.svg", kClearColor, inset,
                              padding),
        [this] { showClearMeasurement(this, m_services.canvas, m_page); });
  add(new SwipeActionButton("Delete", "assets/svgs/project/delete.svg", kDeleteColor, inset,
                            padding),
      [this] { showDeletePageFlow(this, m_services.controller, m_page); });
  // A new child lies above its siblings, and without this the pane would cover the card.
  pane->stackUnder(m_card);
  m_pane = pane;
  place();
}

// Starts by clearing what the last face left. Arrow, badge and toggle are deleted with the face,
// so m_arrow and m_count are reset for setPage() to test. m_toggle is not reset and may be used
// only while m_arrow is set.
void PageListTile::buildFace() {
  delete m_face;
  m_arrow = nullptr;
  m_count = nullptr;
  // The animation belongs to the row and not to the face, so it has to be deleted separately.
  delete m_turn;
  m_turn = nullptr;
  // Also deletes the fade of a page that was missing its source, so the card is drawn at full
  // strength again.
  m_card->setGraphicsEffect(nullptr);
  auto *face = new QWidget;
  m_face = face;
  m_card->layout()->addWidget(face);
  auto *row = new QHBoxLayout(face);
  row->setContentsMargins(12, 16, 12, 16);
  row->setSpacing(0);
  if (m_missing) {
    auto *warning = new QLabel;
    warning->setPixmap(AppIcons::material("warning_amber", 18, AppColors::amber(700)));
    row->addWidget(warning);
    row->addSpacing(8);
  } else {
    row->addWidget(themedPicture("assets/svgs/canvas/plan.svg", {20, 20}));
    row->addSpacing(12);
  }
  m_name = oneLineLabel(m_page.name, 15, 600, "pageName");
  row->addWidget(m_name, 1);
  row->addSpacing(8);
  if (m_missing) {
    auto *chip = new QLabel("Needs source");
    chip->setObjectName("needsSourceChip");
    chip->setFont(appFont(12, 600));
    chip->setStyleSheet(QString("color: %1; background: %2; border-radius: 10px;"
                                " padding: 3px 8px;")
                            .arg(AppColors::amber(900).name(), AppColors::amber(100).name()));
    row->addWidget(chip);
    // The whole card is dimmed to 60 percent. This branch ends without a toggle, so a missing page
    // has no count, arrow or animation.
    auto *fade = new QGraphicsOpacityEffect(m_card);
    fade->setOpacity(0.6);
    m_card->setGraphicsEffect(fade);
    finishFace();
    return;
  }
  auto *toggle = new TapArea([this] { setExpanded(!m_expanded, true); });
  m_toggle = toggle;
  toggle->setObjectName("measurementsToggle");
  auto *toggleRow = new QHBoxLayout(toggle);
  toggleRow->setContentsMargins(0, 0, 0, 0);
  toggleRow->setSpacing(4);
  auto *badge = new QLabel(QString::number(m_page.measurementsCount));
  m_count = badge;
  badge->setObjectName("measurementCount");
  badge->setFont(appFont(11, 700));
  badge->setAlignment(Qt::AlignCenter);
  // The corner radius of 11 is half this size, which makes a short number's badge a circle; a
  // wider number stretches it to a pill.
  badge->setMinimumSize(22, 22);
  badge->setStyleSheet(QString("color: white; background: %1; border-radius: 11px; padding: 0 5px;")
                           .arg(AppTheme::current().palette.color(QPalette::Highlight).name()));
  toggleRow->addWidget(badge);
  if (hasMeasurements()) {
    m_turn = new QVariantAnimation(this);
    m_turn->setDuration(kArrowTurnMs);
    m_turn->setEasingCurve(QEasingCurve::Linear);
    // Both ends are 0 because arrowTurn() answers the end value of an animation that is not
    // running, and a new arrow points down.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(0.0);
    // Arrow and animation are made and removed together, so while the arrow exists arrowTurn() has
    // a value to dereference.
    m_arrow = new TurningArrow([this] { return *arrowTurn(); });
    // An animation step only asks for a repaint; the arrow then fetches its angle itself.
    connect(m_turn, &QVariantAnimation::valueChanged, m_arrow, qOverload<>(&QWidget::update));
    toggleRow->addWidget(m_arrow);
    makeAccessiblePress(toggle, QString::number(m_page.measurementsCount) + " measurements",
                        [this] { setExpanded(!m_expanded, true); });
  } else {
    // With nothing to expand, presses pass through the badge to the card beneath and act as
    // presses on the row.
    toggle->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  row->addWidget(toggle);
  finishFace();
}

void PageListTile::finishFace() {
  makeAccessiblePress(m_card, m_page.name, [this] { tapped(); });
  // A face added to a card already on screen starts hidden, and a layout leaves hidden widgets out
  // of its size hint, so it must be shown before the height is read.
  m_face->show();
  m_clip->setFixedHeight(m_card->sizeHint().height());
}

double PageListTile::slideRatio() const { return m_swipe->ratio(); }

void PageListTile::setSlideRatio(double ratio) { m_swipe->setRatio(ratio); }

// The full radius when closed, half of it at ratio 0.5, and 0 when fully open, where the card's
// edge meets the pane.
double PageListTile::endRadius() const { return kRadius * (1.0 - slideRatio()); }

// The list appears or goes at once; only the arrow is animated. Asking to expand a row without a
// measurement list leaves it collapsed.
void PageListTile::setExpanded(bool expanded, bool animated) {
  m_expanded = expanded && m_measurements;
  if (m_measurements)
    m_measurements->setVisible(m_expanded);
  if (m_turn) {
    // From wherever the arrow is, at the same speed: a reversal halfway takes half the time.
    const double from = *arrowTurn(), to = m_expanded ? 0.5 : 0.0;
    // The arrow's position was read before this, because arrowTurn() answers the end value once
    // the animation has stopped.
    m_turn->stop();
    {
      // Unheard: new ends would move a finished animation's value at once.
      const QSignalBlocker quiet(m_turn);
      m_turn->setStartValue(from);
      m_turn->setEndValue(to);
    }
    // A full move between 0 and 0.5 takes kArrowTurnMs; from 0.2 back to 0 it takes 0.4 of that.
    m_turn->setDuration(int(std::round(kArrowTurnMs * std::abs(to - from) / 0.5)));
    // When not started, the animation stays stopped and arrowTurn() gives the new end, so one
    // repaint puts the arrow there.
    if (animated && from != to)
      m_turn->start();
    else
      m_arrow->update();
  }
}

// The arrow's angle in turns, 0 for down and 0.5 for up, or none for a row without an arrow.
std::optional<double> PageListTile::arrowTurn() const {
  if (!m_turn)
    return std::nullopt;
  return m_turn->state() == QAbstractAnimation::Running ? m_turn->currentValue().toDouble()
                                                        : m_turn->endValue().toDouble();
}

// Empty for a collapsed row, although its tiles exist. m_expanded is true only with a list, so the
// pointer needs no test.
QList<MeasurementTile *> PageListTile::measurementTiles() const {
  if (!m_expanded)
    return {};
  return m_measurements->findChildren<MeasurementTile *>();
}

// Only watches: the event goes on to the clip as usual.
bool PageListTile::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_clip && event->type() == QEvent::Resize)
    place();
  return QWidget::eventFilter(watched, event);
}

void PageListTile::place() {
  // The pane follows the card in from the right, clipped to the row.
  const int width = m_clip->width();
  // If the clip is 400 wide and the pane 200, a ratio of 0.5 shifts by 100: the card covers -100
  // to 300 and the pane starts at 300 with its right half cut off. Both use the same rounded
  // shift, so no gap opens between them.
  const int paneWidth = int(std::round(width * kPaneRatio));
  const int shift = int(std::round(slideRatio() * paneWidth));
  m_card->setGeometry(-shift, 0, width, m_clip->height());
  m_pane->setGeometry(width - shift, 0, paneWidth, m_clip->height());
  // Hidden while closed, so that its buttons cannot take the keyboard focus behind the card.
  m_pane->setVisible(slideRatio() > 0);
}

// Reached from the gesture and from the accessible press alike, so the check for a missing source
// covers both. Without an openPage callback the tap has no effect.
void PageListTile::tapped() {
  if (m_missing) {
    qCDebug(lcProjects).noquote() << "[PageTile] Block open → missing source (uid=" + m_page.uid +
                                         ")";
    Methods::showSnackbar(
        this, "Source file missing. Recover or reattach the original to open this page.");
    return;
  }
  if (m_services.openPage)
    m_services.openPage(m_page);
}

} // namespace tavrin

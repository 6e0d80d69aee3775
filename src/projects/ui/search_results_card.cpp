/*
 * Holds the row list shared by the search screens, the box that opens the desktop search, and the
 * results card with the overlay that floats it over the window. Opening the overlay places the
 * card at its anchor, starts the reveal and focuses the field. The field's text goes to the search
 * notifier, whose stateChanged brings the card's follow to refill the list. Typing, losing the
 * focus and a press beside the card lead to updateVisibility, which keeps the overlay up while the
 * field has focus or text. The card's two animations drive its own drawing and the overlay's
 * shadow alike.
 */
#include "projects/ui/search_results_card.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/sort_filter_view.h"

#include <QDebug>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tavrin {
namespace {

constexpr int kBoxWidth = 286;
constexpr int kBoxHeight = 48;
constexpr double kCardRadius = 28;
constexpr int kShadowBlur = 40;
constexpr int kShadowOffset = 18;

// Draws the card scaled about its top-right corner and faded, as the opening stands.
class RevealEffect : public QGraphicsEffect {
public:
  // Both values are asked for at each draw, so the effect keeps no state of its own and needs just
  // an update() when they change.
  RevealEffect(std::function<double()> scale, std::function<double()> opacity, QObject *parent)
      : QGraphicsEffect(parent), m_scale(std::move(scale)), m_opacity(std::move(opacity)) {}

protected:
  void draw(QPainter *painter) override {
    const double scale = m_scale(), opacity = m_opacity();
    // At rest the card is drawn directly, without the detour through a pixmap.
    if (scale >= 1.0 && opacity >= 1.0) {
      drawSource(painter);
      return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Multiplied, so that an opacity already set on the painter still counts.
    painter->setOpacity(painter->opacity() * opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moves the corner to the origin, scales, and moves it back, which leaves the corner in place:
    // at a scale of 0.5 a point 100 left of it lands 50 left of it.
    painter->translate(bounds.topRight());
    painter->scale(scale, scale);
    painter->translate(-bounds.topRight());
    painter->drawPixmap(offset, picture);
    painter->restore();
  }

private:
  std::function<double()> m_scale;
  std::function<double()> m_opacity;
};

// Fixes the end at 1.0 and leaves the start value to the caller, which must set it before the
// first start.
QVariantAnimation *revealAnimation(int ms, QEasingCurve curve, QObject *parent) {
  auto *animation = new QVariantAnimation(parent);
  animation->setDuration(ms);
  animation->setEasingCurve(curve);
  animation->setEndValue(1.0);
  return animation;
}

} // namespace

// The colour goes into the rendered picture, so callers have to ask for a new icon when the theme
// or the filters change.
QIcon searchFilterIcon(QSize size, bool filtersApplied) {
  const AppTheme &theme = AppTheme::current();
  return QIcon(AppIcons::svg("assets/svgs/project/search/filter.svg", size,
                             filtersApplied ? theme.accentText : theme.onSurface));
}

SearchRowList::SearchRowList(QScrollArea *scroll, QVBoxLayout *rows, QWidget *host,
                             ProjectsScreenContext context, std::optional<QMargins> padding)
    : QObject(scroll), m_scroll(scroll), m_rows(rows), m_host(host), m_context(std::move(context)),
      m_padding(padding) {
  // The value alone is not enough: new rows or a resized view change the range while the value can
  // stay where it is.
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SearchRowList::check);
  connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SearchRowList::check);
}

void SearchRowList::check() {
  // When the rows do not fill the view, value and maximum are both 0, the test holds, and another
  // batch is built.
  const QScrollBar *bar = m_scroll->verticalScrollBar();
  if (m_built < m_projects.size() &&
      bar->value() >= bar->maximum() - ProjectsCollectionView::kLoadMoreReach)
    more();
}

void SearchRowList::show(std::vector<Project> projects) {
  // Leaves the last item, the stretch that the owner of the layout added. Taking an item out does
  // not delete its widget, so both are deleted here, at once: pointers from an earlier rows() call
  // do not survive a show().
  while (m_rows->count() > 1) {
    QLayoutItem *item = m_rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  m_projects = std::move(projects);
  // Must be 0 before more(), which takes it both as the next project and as the position of its
  // row.
  m_built = 0;
  more();
}

void SearchRowList::more() {
  const size_t end = std::min(m_projects.size(), m_built + kBatch);
  for (; m_built < end; ++m_built) {
    const Project &project = m_projects[m_built];
    auto *row = new ProjectSlidableItemMobile(projectRowServices(m_host, m_context), project);
    row->setObjectName("project_" + project.uid);
    if (m_padding)
      row->setOuterPadding(*m_padding);
    // With 7 rows built, the next goes in at index 7 and pushes the stretch to 8, so the rows keep
    // the order of m_projects. A check still queued from an earlier list does no harm, because it
    // tests the current one.
    m_rows->insertWidget(int(m_built), row);
  }
  // Once laid out: more while the end is still in reach, as when the rows do not fill the view.
  QTimer::singleShot(0, this, &SearchRowList::check);
}

std::vector<ProjectSlidableItemMobile *> SearchRowList::rows() const {
  std::vector<ProjectSlidableItemMobile *> built;
  // The stretch has no widget, and the cast of a null pointer gives null, so it is skipped.
  for (int i = 0; i < m_rows->count(); ++i)
    if (auto *row = qobject_cast<ProjectSlidableItemMobile *>(m_rows->itemAt(i)->widget()))
      built.push_back(row);
  return built;
}

// The field here is only a picture of one: mouse events fall through to the TapArea around it, and
// it takes neither focus nor text. The same `onTap` serves the pointer and the accessible press.
QWidget *searchBox(std::function<void()> onTap) {
  auto *box = new TapArea(onTap);
  box->setObjectName("projectsSearchBox");
  box->setFixedSize(kBoxWidth, kBoxHeight);
  auto *layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *field = new ProjectSearchField("Search", {});
  field->setAttribute(Qt::WA_TransparentForMouseEvents);
  field->lineEdit()->setFocusPolicy(Qt::NoFocus);
  field->lineEdit()->setReadOnly(true);
  layout->addWidget(field);
  makeAccessiblePress(box, "Search", onTap);
  return box;
}

SearchResultsCard::SearchResultsCard(ProjectsScreenContext context,
                                     std::function<void()> onVisibilityInput, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)),
      m_scale(revealAnimation(kScaleMs, cubicCurve({0.215, 0.61}, {0.355, 1}), this)),
      m_fade(revealAnimation(kFadeMs, cubicCurve({0, 0}, {0.58, 1}), this)) {
  setObjectName("searchResultsCard");
  // revealAnimation set just the end values; these complete the two ranges.
  m_scale->setStartValue(kOpeningScale);
  m_fade->setStartValue(0.0);
  setGraphicsEffect(
      new RevealEffect([this] { return revealScale(); }, [this] { return revealOpacity(); }, this));
  // Each tick of either animation redraws the card and emits `revealed`, because the shadow lies
  // outside the card and the overlay has to repaint it.
  for (QVariantAnimation *animation : {m_scale, m_fade})
    connect(animation, &QVariantAnimation::valueChanged, this, [this] {
      graphicsEffect()->update();
      emit revealed();
    });
  ProjectSearchLocalNotifier &search = m_context.session.search();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(0);
  // `onVisibilityInput` comes last in the callbacks that call it, so the overlay judges the field
  // as they leave it. The third reads m_field through `this` when it runs, since the pointer is
  // still being assigned here.
  m_field =
      new ProjectSearchField("Search", {[&search, onVisibilityInput](const QString &text) {
                                          search.onChangeText(text);
                                          onVisibilityInput();
                                        },
                                        [&search](const QString &text) { search.onSubmit(text); },
                                        [this, &search, onVisibilityInput] {
                                          search.resetFilters();
                                          // Has to come before `onVisibilityInput`: a field that
                                          // still has the focus keeps the overlay open.
                                          m_field->lineEdit()->clearFocus();
                                          onVisibilityInput();
                                        }});
  auto *fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(8, 4, 8, 16);
  fieldRow->addWidget(m_field);
  column->addLayout(fieldRow);

  auto *headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(16, 16, 16, 16);
  m_header = new QLabel;
  m_header->setObjectName("searchResultCount");
  m_header->setFont(appFont(14, 600));
  headerRow->addWidget(m_header);
  headerRow->addStretch(1);
  m_filter = new QToolButton;
  m_filter->setObjectName("filterChip");
  m_filter->setText("Filter");
  m_filter->setAccessibleName("Filter");
  m_filter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_filter->setIconSize({18, 18});
  m_filter->setFont(appFont(14, 600));
  m_filter->setAutoRaise(true);
  m_filter->setCursor(Qt::PointingHandCursor);
  m_filter->setStyleSheet("QToolButton { padding: 6px 10px; border-radius: 10px; }");
  connect(m_filter, &QToolButton::clicked, this, [this, &search] { showSortFilter(this, search); });
  headerRow->addWidget(m_filter);
  column->addLayout(headerRow);
  column->addSpacing(6);

  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Search results");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport and the list leave their backgrounds unfilled so that the rounded fill from
  // paintEvent shows behind the rows.
  scroll->viewport()->setAutoFillBackground(false);
  auto *list = new QWidget;
  auto *rows = new QVBoxLayout(list);
  scroll->setWidget(list);
  list->setAutoFillBackground(false); // setWidget turned it on
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  // The last item that SearchRowList expects and inserts its rows before.
  rows->addStretch(1);
  column->addWidget(scroll, 1);
  // An empty QMargins is still a value, so the rows get an outer padding of zero; passing no value
  // would leave them their own.
  m_list = new SearchRowList(scroll, rows, this, m_context, QMargins());

  // The callback uses m_header and m_filter, so it is registered after both exist.
  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    m_header->setStyleSheet(QString("color: %1;")
                                .arg(theme.isDark ? theme.secondaryText.name()
                                                  : readableOn(QColor::fromRgba(kLightHeaderText),
                                                               QColor::fromRgba(kLightBackground))
                                                        .name()));
    refreshFilterIcon();
  });
  connect(&search, &ProjectSearchLocalNotifier::stateChanged, this, &SearchResultsCard::follow);
  follow();
}

std::vector<ProjectSlidableItemMobile *> SearchResultsCard::rows() const { return m_list->rows(); }

// The overlay passes the height of its window here, not that of the screen. The card takes its
// share of it until kMaxHeight caps it.
void SearchResultsCard::fitScreen(int screenHeight) {
  setFixedSize(kWidth, std::min(int(screenHeight * kScreenShare), kMaxHeight));
}

void SearchResultsCard::reveal() {
  // Qt ignores start() on a running animation, so both are stopped first to play again from their
  // start values.
  m_scale->stop();
  m_fade->stop();
  m_scale->start();
  m_fade->start();
}

// The animated value counts only while the animation runs. Before the first reveal and after the
// end the card is at full size, and the same holds for the opacity, even if one of the two ends
// earlier.
double SearchResultsCard::revealScale() const {
  return m_scale->state() == QAbstractAnimation::Running ? m_scale->currentValue().toDouble() : 1.0;
}

double SearchResultsCard::revealOpacity() const {
  return m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
}

void SearchResultsCard::refreshFilterIcon() {
  m_filter->setIcon(searchFilterIcon(m_filter->iconSize(), m_tinted));
}

void SearchResultsCard::follow() {
  const ProjectSearchState &state = m_context.session.search().state();
  if (m_tinted != state.filtersApplied) {
    m_tinted = state.filtersApplied;
    refreshFilterIcon();
  }
  // Counts all the matches, while the list below may have built rows for only the first of them.
  m_header->setText(QString::number(state.filteredProjects.size()) + " search result");
  m_list->show(state.filteredProjects);
}

void SearchResultsCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.isDark ? theme.surface : QColor::fromRgba(kLightBackground));
  // The half pixel inset puts the middle of the 1 wide border inside the widget, so its outer half
  // is not cut off.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// The parent is the window the anchor is in at this moment, so the anchor must already stand in
// its final window.
SearchResultsOverlay::SearchResultsOverlay(ProjectsScreenContext context, QWidget *anchor)
    : QWidget(anchor->window()), m_anchor(anchor),
      m_card(new SearchResultsCard(
          std::move(context), [this] { updateVisibility(); }, this)) {
  setObjectName("searchResultsOverlay");
  connect(m_card, &SearchResultsCard::revealed, this, qOverload<>(&QWidget::update));
  // The window's resizes move the card, and the field's loss of focus can close it; eventFilter
  // tells the two apart by the watched object.
  parentWidget()->installEventFilter(this);
  m_card->searchField()->lineEdit()->installEventFilter(this);
  // Without this the overlay would appear together with its window.
  hide();
}

void SearchResultsOverlay::open() {
  qCDebug(lcProjects).noquote() << "CompositedTransformTarget tap";
  place();
  // A tap while the overlay is open does not play the reveal again. It starts before show(), so
  // the first paint already has the opening values instead of the full card.
  if (!isVisible())
    m_card->reveal();
  show();
  raise();
  // After the frame, once the card is on screen.
  QTimer::singleShot(0, this,
                     [this] { m_card->searchField()->lineEdit()->setFocus(Qt::MouseFocusReason); });
}

void SearchResultsOverlay::updateVisibility() {
  const QLineEdit *edit = m_card->searchField()->lineEdit();
  // Text of spaces alone counts as none, so it does not hold the overlay open without the focus.
  const bool visible = edit->hasFocus() || !edit->text().trimmed().isEmpty();
  // Typing calls this at each change; without the early return the reveal would start over with
  // every letter.
  if (visible == isVisible())
    return;
  if (visible) {
    place();
    m_card->reveal();
    show();
    raise();
  } else {
    hide();
  }
}

void SearchResultsOverlay::place() {
  QWidget *window = parentWidget();
  setGeometry(window->rect());
  // Sizes the card before the move below, which subtracts its width.
  m_card->fitScreen(window->height());
  if (!m_anchor)
    return;
  // Lines up the two top-right corners: with the anchor's right edge at 1200, a card 400 wide
  // starts at 800. If the anchor is gone, the card keeps its last position.
  const QPoint topRight = m_anchor->mapTo(window, QPoint(m_anchor->width(), 0));
  m_card->move(topRight.x() - m_card->width(), topRight.y());
}

void SearchResultsOverlay::paintEvent(QPaintEvent *) {
  // The card's soft shadow: black at 0.1 in all, 18 below it, spread over 40.
  const QRect card = m_card->geometry();
  // The size is enough for a key, since the shadow's colour and spread are constants that no theme
  // changes.
  const QString key = QString("searchCardShadow|%1x%2").arg(card.width()).arg(card.height());
  QPixmap shadow;
  if (!QPixmapCache::find(key, &shadow)) {
    shadow = QPixmap(card.size() + QSize(2 * kShadowBlur, 2 * kShadowBlur));
    shadow.fill(Qt::transparent);
    QPainter layers(&shadow);
    layers.setRenderHint(QPainter::Antialiasing);
    layers.setPen(Qt::NoPen);
    constexpr int kLayers = 10;
    for (int i = 0; i < kLayers; ++i) {
      // Runs from 40 for the first layer down to 4 for the tenth, so the boxes reach from 20 to 2
      // beyond the card on each side and overlap most under its middle.
      const double grow = kShadowBlur * (1.0 - double(i) / kLayers);
      // In whole numbers 26 / 10 + 1 is 3 of 255; ten such layers over each other come to about
      // 0.11.
      layers.setBrush(QColor(0, 0, 0, 26 / kLayers + 1));
      const QRectF box = QRectF(kShadowBlur, kShadowBlur, card.width(), card.height())
                             .adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
      // The radius grows with the box, 28 + 20 = 48 for the outermost, so the corners stay
      // concentric.
      layers.drawRoundedRect(box, kCardRadius + grow / 2, kCardRadius + grow / 2);
    }
    layers.end();
    QPixmapCache::insert(key, shadow);
  }
  QPainter painter(this);
  // Fades the shadow in step with the card, though it is not scaled with it.
  painter.setOpacity(m_card->revealOpacity());
  // Takes back the pixmap's margin of 40 and adds the drop of 18: for a card at (800, 20) the
  // picture goes to (760, -2).
  painter.drawPixmap(card.topLeft() + QPoint(-kShadowBlur, kShadowOffset - kShadowBlur), shadow);
}

void SearchResultsOverlay::mousePressEvent(QMouseEvent *event) {
  // Beside the card: the field lets go of the focus, and the card closes unless it holds text.
  event->accept();
  // Losing the focus also queues an updateVisibility through eventFilter; by then the call below
  // has settled the matter and the queued one finds nothing to change.
  m_card->searchField()->lineEdit()->clearFocus();
  updateVisibility();
}

// Watches without consuming. A resize matters only while the overlay is visible, as opening it
// places it anyway. The focus loss is handled from a timer, once the change of focus is over, and
// is ignored when another window became active, so switching windows leaves the card open.
bool SearchResultsOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
    place();
  else if (watched == m_card->searchField()->lineEdit() && event->type() == QEvent::FocusOut &&
           static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
    QTimer::singleShot(0, this, &SearchResultsOverlay::updateVisibility);
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin

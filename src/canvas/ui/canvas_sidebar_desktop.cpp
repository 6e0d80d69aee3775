/*
 * Shows the open project's pages as a scrolling list beside the canvas, where a page's row can
 * unfold its measurements. Changes in the session, the page lists and the active project lead to
 * scheduleRebuild, which queues a single rebuild; that reads the state afresh and hands the tree a
 * list of keyed rows. The keys carry a widget's identity from one rebuild to the next, and
 * followScroll tells the tree which band of rows to have built. Taps go the other way, into the
 * session's page opener or the project controllers, and the changed state returns as another
 * rebuild. Opening, renaming and refreshing run in static coroutines that hold their widget
 * through a QPointer, since it may be deleted while they wait.
 */
#include "canvas/ui/canvas_sidebar_desktop.h"

#include "app/model/snackbar_service.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_log.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/canvas_sidebar_rules.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/confirm_delete_measurement.h"
#include "canvas/ui/lazy_column.h"
#include "canvas/ui/open_page_pricing.h"
#include "canvas/ui/sidebar_measurement_row.h"
#include "projects/model/error_text.h"
#include "projects/model/project_local_controller.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_session.h"
#include "projects/ui/page_sheets.h"
#include "shared/ui/measurement_list_item.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace tavrin {
namespace {

constexpr QRgb kMissingSourceOrange = 0xFFFF9800;
// Wheel pixels to be pulled past the top before the page list reloads; overscrolled adds them up.
constexpr double kRefreshDisplacement = 40;

struct PillColors {
  QColor text, background;
};

PillColors countPillColors() {
  return AppTheme::current().isDark ? PillColors{QColor(0xFFC487F9), QColor(0xFF382059)}
                                    : PillColors{QColor(0xFF8800FF), QColor(0xFFEDD9FF)};
}

PillColors warningPillColors() {
  return AppTheme::current().isDark ? PillColors{QColor(0xFFFFCC80), QColor(0xFF4A3000)}
                                    : PillColors{QColor(0xFF7A4100), QColor(0xFFFFE0B2)};
}

// The open row's background.
QColor highlightColor() {
  return AppTheme::current().isDark ? QColor(0xFF24324A) : AppColors::blue(50);
}

// A rounded fill behind its children. Painted rather than styled: a style sheet would put every
// row under it through the style-sheet style, which long lists cannot afford.
class RoundedFill : public QWidget {
public:
  explicit RoundedFill(double radius, QWidget *parent = nullptr)
      : QWidget(parent), m_radius(radius) {}
  // `inset`: the fill starts that far in from the left edge.
  void setFill(QColor color, int inset = 0) {
    // The row sets its fill again on each step of the arrow's turn, so an unchanged fill must not
    // cost a repaint.
    if (color == m_color && inset == m_inset)
      return;
    m_color = color;
    m_inset = inset;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF(rect()).adjusted(m_inset, 0, 0, 0), m_radius, m_radius);
  }

private:
  double m_radius;
  QColor m_color = Qt::transparent;
  int m_inset = 0;
};

// The expand arrow's glyph, drawn once per colour.
QPixmap expandArrow(const QColor &color) {
  // Keyed by colour, so a theme switch adds an entry and leaves the earlier one valid for
  // switching back. There is no lock: pixmaps belong to the GUI thread.
  static QHash<QRgb, QPixmap> drawn;
  auto found = drawn.constFind(color.rgba());
  if (found == drawn.constEnd())
    found = drawn.insert(color.rgba(), AppIcons::material("expand_more", 18, color));
  return *found;
}

// The page's measurements as the open page shows them, with its measurement count.
struct ShownPage {
  ProjectPage page;
  std::vector<CanvasMeasurement> measurements;
  // Something is counted or already loaded, so the row gets an arrow and its pill toggles the
  // section.
  bool canExpand = false;
  // Measurements are counted but none are loaded, so the section can show just the hint to open
  // the page.
  bool needsOpen = false;
};

// `expanded`: with the measurements its section lists.
ShownPage shownPage(const ProjectPage &listed, const std::optional<ProjectPage> &active,
                    bool expanded) {
  // When the listed page is the open one, the live copy stands in for the list's copy from here
  // on.
  const bool open = active && isSamePage(*active, listed);
  const ProjectPage &page = open ? *active : listed;
  ShownPage shown{page, {}, false, false};
  const bool listsNone = page.measurements.empty(); // what the section would list
  if (expanded)
    shown.measurements = resolveCanvasSidebarMeasurements(active, page);
  if (open) // the open page's count follows its live list
    shown.page.measurementsCount = int64_t(active->measurements.size());
  shown.canExpand = shown.page.measurementsCount > 0 || !listsNone;
  // A closed page with a count of 5 and no loaded list gets both flags, so it unfolds to the hint.
  // The open page cannot need the hint: its count was just set to the size of its own list, so an
  // empty list gives 0 and both flags are false.
  shown.needsOpen = shown.page.measurementsCount > 0 && listsNone;
  return shown;
}

// The measurements under an expanded row on a rounded fill: the open page's as full rows (`rows`
// given), another page's as previews; rows made only on and near the screen.
class MeasurementsSectionView : public LazyColumn {
public:
  static bool shows(const ShownPage &shown) {
    // Lets the caller leave out a section that would be an empty card, as for an expanded page
    // whose measurements are gone.
    return shown.needsOpen || !shown.measurements.empty();
  }

  using Action = std::function<void(const CanvasMeasurement &)>;

  MeasurementsSectionView(const ShownPage &shown, const std::optional<MeasurementRowServices> &rows,
                          Action edit, Action remove)
      : m_rowServices(rows), m_edit(std::move(edit)), m_remove(std::move(remove)) {
    setObjectName("expandedMeasurementsSection");
    // The fill's margins and the rows' padding inside it.
    setContentsMargins(kFill.left() + 10, kFill.top() + 6, kFill.right() + 8,
                       kFill.bottom() + 6);
    setSpacing(2);
    // `rows` settles the kind of row for the life of this view; setShown swaps the measurements
    // but cannot turn previews into full rows.
    setShown(shown);
  }

  // The page's measurements now: a row whose measurement and place are unchanged is kept.
  void setShown(const ShownPage &shown) {
    std::vector<Row> list;
    if (shown.needsOpen) {
      // Forgetting the old list and keys makes each measurement row take a new key once the hint
      // gives way to real rows.
      m_measurements.reset();
      m_keys.clear();
      list.push_back({"openPageHint", 18, 0, [] {
                        auto *hint = new QLabel("Open this page to load its measurements.");
                        hint->setObjectName("openPageHint");
                        hint->setWordWrap(true);
                        hint->setFont(appFont(12, 500));
                        followTextColor(hint, &AppTheme::secondaryText);
                        return hint;
                      }});
      setRows(std::move(list));
      return;
    }
    // The rows read the page's scale and system, not its list: each gets the page without it.
    auto page = std::make_shared<ProjectPage>(shown.page);
    page->measurements.clear();
    // Rows may be built much later, when they scroll into view. Their builders share this one
    // immutable list and an index into it, so they still find the measurement they were keyed for,
    // without a copy per row.
    auto measurements = std::make_shared<const std::vector<CanvasMeasurement>>(shown.measurements);
    std::vector<QString> keys;
    keys.reserve(measurements->size());
    list.reserve(measurements->size());
    for (int index = 0; index < int(measurements->size()); ++index) {
      // Rows are matched by place, because a full row is built with its index. Take A, B, C with
      // keys 0, 1, 2: deleting B leaves A, C. A keeps key 0, while C now stands where B was,
      // differs from it and gets the new key 3. Keys come from a counter that just grows, so a
      // dropped key is not handed to another measurement.
      const bool same = m_measurements && index < int(m_measurements->size()) &&
                        (*m_measurements)[index] == (*measurements)[index];
      keys.push_back(same ? m_keys[index] : QString::number(m_nextKey++));
      list.push_back({keys.back(), 36, 1, [this, page, measurements, index]() -> QWidget * {
                        return makeRow(*page, (*measurements)[index], index);
                      }});
    }
    // Stored after the loop, which still compares against the previous list and keys.
    m_measurements = std::move(measurements);
    m_keys = std::move(keys);
    setRows(std::move(list));
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::current().isDark ? QColor(0xFF1E2532) : QColor(0xFFF4F6FA));
    painter.drawRoundedRect(QRectF(rect()).marginsRemoved(QMarginsF(kFill)), 12, 12);
  }

private:
  // The open page's measurement as a full row, another page's as a preview.
  QWidget *makeRow(const ProjectPage &page, const CanvasMeasurement &measurement, int index) {
    // Without row services there is nothing to edit or delete through, so the row is a plain
    // preview.
    if (!m_rowServices)
      return makeSidebarMeasurementRow(measurement, page);
    auto *item = new MeasurementListItem(*m_rowServices, measurement, index, page, {});
    QObject::connect(item, &MeasurementListItem::editRequested, item, m_edit);
    // The measurement is captured by value and the signal's number is ignored, so the deletion
    // names the measurement itself even if the list has been replaced since the row was made.
    QObject::connect(item, &MeasurementListItem::deleteRequested, item,
                     [remove = m_remove, measurement](int) { remove(measurement); });
    return item;
  }

  // Left, top, right and bottom space between the widget's edge and the painted fill. The
  // constructor adds the rows' padding to it, which gives content margins of 14, 6, 14 and 14;
  // paintEvent takes off the bare value, so both must use this constant.
  static constexpr QMargins kFill{4, 0, 6, 8};
  std::optional<MeasurementRowServices> m_rowServices;
  Action m_edit, m_remove;
  std::shared_ptr<const std::vector<CanvasMeasurement>> m_measurements; // as the rows were keyed
  std::vector<QString> m_keys;
  int m_nextKey = 0;
};

// Returns the holder for the layout and hands the button inside it back through `button`. The
// holder owns the button, so the caller's pointer goes stale when the holder is deleted.
QWidget *makeLoadMoreButton(bool isLoading, std::function<void()> press, QPushButton *&button) {
  auto *holder = new QWidget;
  auto *layout = new QVBoxLayout(holder);
  layout->setContentsMargins(12, 12, 12, 0);
  button = new QPushButton(isLoading ? QString() : QString("Load More"));
  button->setObjectName("loadMoreButton");
  // Set apart from the text, which is empty while the spinner shows; the button would otherwise
  // lose its name for assistive tools.
  button->setAccessibleName("Load More");
  button->setMinimumHeight(42);
  // Disabled while loading, so a second press cannot ask for more pages on top of the running
  // request.
  button->setEnabled(!isLoading);
  button->setCursor(Qt::PointingHandCursor);
  followTheme(button, [button] {
    const AppTheme &theme = AppTheme::current();
    button->setStyleSheet(
        QString("#loadMoreButton { background: transparent; border: 1px solid %1; "
                "border-radius: 12px; color: %2; font-weight: 600; }")
            .arg(theme.border.name(), theme.onSurface.name()));
  });
  if (isLoading) {
    auto *spinner = new AdaptiveIndicator(18, button);
    auto *inner = new QHBoxLayout(button);
    inner->addWidget(spinner, 0, Qt::AlignCenter);
  }
  // The button is also the connection's context, so `press` goes away with it.
  QObject::connect(button, &QPushButton::clicked, button, std::move(press));
  layout->addWidget(button);
  return holder;
}

} // namespace

// Binds the page opener to the given services. A null `projects` or `projectActive` leaves its
// hooks unset. Both are captured as plain pointers and must outlive the hooks, whereas the caller
// is held weakly and may go at any moment.
PageOpenHooks canvasPageOpenHooks(ProjectsSession *projects, ProjectActiveHolder *projectActive,
                                  QObject *caller) {
  PageOpenHooks hooks;
  QPointer<QObject> alive(caller);
  // A null caller reads as gone from the start, just like one deleted during loading.
  hooks.callerAlive = [alive] { return !alive.isNull(); };
  if (projectActive)
    hooks.setActiveProject = [projectActive](const Project &project) {
      projectActive->set(project);
    };
  if (projects) {
    ProjectLocalController *controller = &projects->controller();
    hooks.checkPageOnOpen = [controller](ProjectPage page) {
      return controller->checkPageOnOpen(std::move(page));
    };
    ProjectPagesControllers *lists = &projects->pageLists();
    // The index is looked up when asked for, in the list as it stands then, since pages may have
    // been added or moved since the hooks were made.
    hooks.pageIndex = [lists](const ProjectPage &page) {
      return pageIndexIn(lists->of(page.projectUID).state().pages, page.uid);
    };
  }
  return hooks;
}

// --- Small widgets -------------------------------------------------------------------------

SidebarSectionHeader::SidebarSectionHeader(const QString &title, bool showCollapse,
                                           std::function<void()> onCollapse, QWidget *parent)
    : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 12, 24, 8);
  auto *label = new QLabel(title);
  label->setFont(appFont(15, 600));
  row->addWidget(label, 1);
  if (showCollapse) {
    m_collapse = new QToolButton;
    m_collapse->setObjectName("collapseSidebarButton");
    m_collapse->setAccessibleName("Collapse pages");
    m_collapse->setToolTip("Collapse pages");
    m_collapse->setAutoRaise(true);
    m_collapse->setIconSize({20, 20});
    m_collapse->setCursor(Qt::PointingHandCursor);
    followTheme(m_collapse, [button = m_collapse] {
      button->setIcon(AppIcons::material("menu_open", 20, AppTheme::current().onSurface));
    });
    connect(m_collapse, &QToolButton::clicked, this, std::move(onCollapse));
    row->addWidget(m_collapse);
  }
}

SidebarEmptyHint::SidebarEmptyHint(const QString &message, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  auto *label = new QLabel(message);
  label->setObjectName("sidebarEmptyHint");
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(appFont(13, 400));
  followTextColor(label, &AppTheme::secondaryText);
  layout->addWidget(label);
}

SidebarPagesShimmer::SidebarPagesShimmer(int rows, QWidget *parent)
    : QWidget(parent), m_rows(rows), m_sheen(new QVariantAnimation(this)) {
  setObjectName("sidebarPagesShimmer");
  // The phase runs from 0 to 1 in 1.2 seconds and starts over without end; the animation stops
  // when the widget that owns it is destroyed.
  m_sheen->setStartValue(0.0);
  m_sheen->setEndValue(1.0);
  m_sheen->setDuration(1200);
  m_sheen->setLoopCount(-1);
  connect(m_sheen, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    m_phase = value.toDouble();
    update();
  });
  m_sheen->start();
}

QSize SidebarPagesShimmer::sizeHint() const {
  // Uses the same row height and margins as paintEvent, so the painted rows fill the hinted height
  // exactly.
  return {280, m_rows * (kRowHeight + 2 * kRowMargin)};
}

void SidebarPagesShimmer::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QColor base = theme.isDark ? QColor(0xFF2A3140) : QColor(0xFFE9ECF1);
  const QColor shine = theme.isDark ? QColor(0xFF3A4354) : QColor(0xFFF6F7F9);
  const QColor card = theme.card;
  // The shine is a band one widget wide. At phase 0 it spans -w to 0, at 0.5 it covers the widget,
  // and at 1 it spans w to 2w. Beyond its ends the gradient stays at the base colour, so the
  // widget looks the same at phase 0 and 1 and the jump back does not show.
  QLinearGradient sheen(QPointF(width() * (m_phase * 2 - 1), 0),
                        QPointF(width() * (m_phase * 2), 0));
  sheen.setColorAt(0, base);
  sheen.setColorAt(0.5, shine);
  sheen.setColorAt(1, base);
  for (int i = 0; i < m_rows; ++i) {
    const QRectF row(0, i * (kRowHeight + 2 * kRowMargin) + kRowMargin, width(), kRowHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 5)); // the faint shadow
    painter.drawRoundedRect(row.translated(0, 2), 12, 12);
    painter.setBrush(card);
    painter.drawRoundedRect(row, 12, 12);
    painter.setBrush(sheen);
    const double middle = row.center().y();
    painter.drawRoundedRect(QRectF(row.left() + 12, middle - 10, 20, 20), 4, 4);
    painter.drawRoundedRect(QRectF(row.left() + 44, middle - 8, row.width() - 44 - 52, 16), 6, 6);
    painter.drawRoundedRect(QRectF(row.right() - 40, middle - 10, 28, 20), 10, 10);
  }
}

CollapsedPagesChip::CollapsedPagesChip(std::function<void()> onTap, QWidget *parent)
    : QPushButton(parent) {
  setObjectName("collapsedPagesChip");
  setText("Pages");
  setAccessibleName("Show pages");
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(14, 600));
  connect(this, &QPushButton::clicked, this, std::move(onTap));
}

QSize CollapsedPagesChip::sizeHint() const {
  // Text, a gap of 8 and an icon of 20; the 48 added below is 24 of padding at either end.
  // paintEvent lays the parts out with the same numbers, so a change here needs one there.
  const int content = fontMetrics().horizontalAdvance(text()) + 8 + 20;
  return {content + 48, 20 + 20};
}

void CollapsedPagesChip::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  // Leaves 3 free at the bottom, enough for the shadow drawn 2 lower than the body.
  const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 30)); // elevation 2
  painter.drawRoundedRect(body.translated(0, 2), 20, 20);
  painter.setBrush(theme.card);
  painter.setPen(QPen(theme.isDark ? QColor(0xFF2C3444) : AppColors::grey(50), 1));
  painter.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  // The hover tint goes over the card but under the text. The pen is cleared first, or the border
  // would be drawn a second time.
  if (underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(theme.onSurface.red(), theme.onSurface.green(),
                            theme.onSurface.blue(), 15));
    painter.drawRoundedRect(body, 20, 20);
  }
  painter.setPen(theme.onSurface);
  painter.setFont(font());
  const int textWidth = fontMetrics().horizontalAdvance(text());
  const QRectF textRect(body.left() + 24, body.top(), textWidth, body.height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
  painter.drawPixmap(QPointF(textRect.right() + 8, body.center().y() - 10),
                     AppIcons::material("menu", 20, theme.onSurface));
}

// --- Page row --------------------------------------------------------------------------------

PageListTileDesktopView::PageListTileDesktopView(CanvasSidebarServices &services, Project project,
                                                 ProjectPage page, bool isExpanded, bool canExpand,
                                                 std::function<void()> onToggleExpand,
                                                 QWidget *parent)
    : QFrame(parent), m_services(services), m_project(std::move(project)), m_page(std::move(page)),
      m_isExpanded(isExpanded), m_canExpand(canExpand),
      m_onToggleExpand(std::move(onToggleExpand)), m_warning(new QLabel),
      m_nameLabel(new QLabel), m_pill(new RoundedFill(12)),
      m_pillText(new QLabel), m_arrow(new QLabel), m_turn(new QVariantAnimation(this)),
      m_longPress(new QTimer(this)) {
  setObjectName("pageListTile");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(0);
  m_warning->setFixedSize(18, 18);
  row->addWidget(m_warning);
  // A hidden mark gives up its own space but not this gap: names start at 20 without the mark and
  // at 38 with it.
  row->addSpacing(8);
  m_nameLabel->setObjectName("pageName");
  m_nameLabel->setMaximumWidth(160);
  m_nameLabel->setCursor(Qt::IBeamCursor);
  // Watched so that a click on the name can start a rename before the row treats it as a tap.
  m_nameLabel->installEventFilter(this);
  row->addWidget(m_nameLabel);
  row->addStretch(1);

  m_pill->setObjectName("pagePill");
  // Watched so that a click on the pill can fold or unfold the section without opening the page.
  m_pill->installEventFilter(this);
  auto *pillRow = new QHBoxLayout(m_pill);
  pillRow->setContentsMargins(12, 4, 12, 4);
  pillRow->setSpacing(4);
  pillRow->addWidget(m_pillText);
  m_arrow->setFixedSize(18, 18);
  pillRow->addWidget(m_arrow);
  row->addWidget(m_pill);

  m_turn->setDuration(200);
  m_turn->setEasingCurve(QEasingCurve::Linear);
  // Each step redraws the content, because the arrow is painted into a pixmap at the animation's
  // current angle.
  connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &) {
    refreshContent();
  });
  m_longPress->setSingleShot(true);
  m_longPress->setInterval(kLongPressMs);
  connect(m_longPress, &QTimer::timeout, this, [this] {
    m_suppressTap = true;
    openPageActions();
  });
  followTheme(this, [this] { refreshContent(); });
}

PageListTileDesktopView::~PageListTileDesktopView() {
  // Keeps a FocusOut during teardown from reaching commitNameEdit, so deleting a row in the middle
  // of a rename does not save the half-typed name.
  if (m_nameField)
    m_nameField->removeEventFilter(this);
}

void PageListTileDesktopView::update(Project project, ProjectPage page, bool isExpanded,
                                     bool canExpand, std::function<void()> onToggleExpand) {
  // Both this and `unchanged` compare with the old members, so they must come before the
  // assignments. The active state is compared with the one last drawn, since it is read from the
  // session and can change while the arguments stay the same.
  const bool turned = isExpanded != m_isExpanded;
  // A rebuild that changes nothing the row shows leaves it as drawn.
  const bool unchanged = !turned && canExpand == m_canExpand && page == m_page &&
                         isActive() == m_shownActive;
  // Stored even when nothing visible changed: later taps and toggles must use the newest project,
  // page and callback.
  m_project = std::move(project);
  m_page = std::move(page);
  m_isExpanded = isExpanded;
  m_canExpand = canExpand;
  m_onToggleExpand = std::move(onToggleExpand);
  if (turned) {
    m_turn->stop();
    // Unfolding turns the arrow from 0 to 180 degrees and folding turns it back. refreshContent
    // reads the running value, so the start and end must agree with its resting angles.
    m_turn->setStartValue(isExpanded ? 0.0 : 180.0);
    m_turn->setEndValue(isExpanded ? 180.0 : 0.0);
    m_turn->start();
  }
  if (!unchanged)
    refreshContent();
}

bool PageListTileDesktopView::isActive() const {
  const auto &open = m_services.canvas.providers().activePage.value();
  return open && open->uid == m_page.uid;
}

// Derives what the row shows from the page, the flags and the session's open page, without relying
// on what was shown before. That lets update, the theme, the arrow's animation and the end of a
// rename all call it freely.
void PageListTileDesktopView::refreshContent() {
  const AppTheme &theme = AppTheme::current();
  const bool active = isActive();
  // Remembered so that update can tell when the page has been opened or closed since the last
  // drawing.
  m_shownActive = active;
  m_missingSource = tavrin::isMissingSource(m_page);
  m_warning->setVisible(m_missingSource);
  // Made on first need and then kept; its colour does not depend on the theme.
  if (m_missingSource && m_warning->pixmap().isNull())
    m_warning->setPixmap(AppIcons::material("warning", 18, QColor(kMissingSourceOrange)));
  // During a rename the label is hidden behind the field and keeps the text it had.
  if (!m_isEditingName)
    m_nameLabel->setText(m_page.name);
  m_nameLabel->setFont(appFont(14, active ? 700 : 500));
  // Inactive names use the text colour at alpha 143 of 255, about 56 %, mixed with the surface.
  QColor ink = theme.onSurface;
  if (!active)
    ink = composite(QColor(ink.red(), ink.green(), ink.blue(), 143), theme.surface);
  QPalette palette = m_nameLabel->palette();
  palette.setColor(QPalette::WindowText, ink);
  m_nameLabel->setPalette(palette);
  setAccessibleName(m_page.name + (active ? ", open" : "") +
                    (m_missingSource ? ", needs source" : ""));

  // A page with no measurements and an available source has nothing to tell, so it gets no pill. A
  // missing source wins over the count in the colour, text, icon and accessible name below.
  const bool showPill = m_page.measurementsCount > 0 || m_missingSource;
  m_pill->setVisible(showPill);
  const PillColors colors = m_missingSource ? warningPillColors() : countPillColors();
  // For the warning the fill starts 12 in and the left content margin grows from 12 to 24, so the
  // text keeps its 12 of padding inside the fill in both cases.
  static_cast<RoundedFill *>(m_pill)->setFill(colors.background, m_missingSource ? 12 : 0);
  m_pill->layout()->setContentsMargins(m_missingSource ? 24 : 12, 4, 12, 4);
  m_pillText->setText(m_missingSource ? QString("Needs source")
                                      : QString::number(m_page.measurementsCount));
  m_pillText->setFont(appFont(12, m_missingSource ? 600 : 700));
  palette = m_pillText->palette();
  palette.setColor(QPalette::WindowText, colors.text);
  m_pillText->setPalette(palette);
  if (m_missingSource) {
    m_arrow->setPixmap(AppIcons::material("link_off", 16, colors.text));
    m_arrow->setVisible(true);
  } else if (m_canExpand) {
    // A row built already expanded has not run the animation, so at rest the angle comes from the
    // flag: 180 when expanded, 0 when not.
    const double angle = m_turn->state() == QAbstractAnimation::Running
                             ? m_turn->currentValue().toDouble()
                             : (m_isExpanded ? 180.0 : 0.0);
    const QPixmap arrow = expandArrow(colors.text);
    QPixmap turned(arrow.size());
    // Must be set before painting, so that the coordinates below are logical ones: on a screen
    // with ratio 2 the pixmap is 36 pixels wide but its centre is still at 9.
    turned.setDevicePixelRatio(arrow.devicePixelRatio());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre of the 18 by 18 glyph and drawing from -9, -9 turns the
    // arrow on the spot instead of swinging it round its corner.
    painter.translate(9, 9);
    painter.rotate(angle);
    painter.drawPixmap(QPointF(-9, -9), arrow);
    // The painter has to let go of the pixmap before the label takes it.
    painter.end();
    m_arrow->setPixmap(turned);
    m_arrow->setVisible(true);
  } else {
    m_arrow->setVisible(false);
  }
  m_pill->setAccessibleName(m_missingSource ? "Needs source"
                                            : QString("%1 measurements, %2")
                                                  .arg(m_page.measurementsCount)
                                                  .arg(m_isExpanded ? "collapse" : "expand"));
  // The whole row at 60 % while its source is missing.
  if (m_missingSource != bool(graphicsEffect())) {
    // The effect is present exactly while the source is missing, so it is created or removed at
    // the change and left alone by the other redraws.
    if (m_missingSource) {
      auto *dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.6);
      setGraphicsEffect(dim);
    } else {
      // Qt deletes the installed effect when it is replaced, so it must not be freed here as well.
      setGraphicsEffect(nullptr);
    }
  }
  // Qualified because this class's own update, which takes the page's data, hides the repaint
  // call.
  QWidget::update();
}

void PageListTileDesktopView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = Qt::transparent;
  // The open page's highlight takes precedence; hovering another row shows the same colour at
  // alpha 89, about 35 %.
  if (isActive())
    fill = highlightColor();
  else if (m_isHovered)
    fill = QColor(highlightColor().red(), highlightColor().green(), highlightColor().blue(), 89);
  painter.setPen(m_isEditingName ? QPen(theme.accentText, 1) : Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(body, 9, 9);
  const QColor text = theme.onSurface;
  // One overlay applies, the strongest first: a row that is pressed, focused and hovered gets 31,
  // not the sum of the three.
  const int overlay = m_pressed ? 31 : hasFocus() ? 20 : m_isHovered ? 15 : 0;
  if (overlay) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(text.red(), text.green(), text.blue(), overlay));
    painter.drawRoundedRect(body, 9, 9);
  }
}

void PageListTileDesktopView::enterEvent(QEnterEvent *event) {
  m_isHovered = true;
  QWidget::update();
  QFrame::enterEvent(event);
}

// Leaving gives up the press: the long-press timer stops, and a release that comes afterwards
// finds m_pressed false and is not taken for a tap.
void PageListTileDesktopView::leaveEvent(QEvent *event) {
  m_isHovered = false;
  m_pressed = false;
  m_longPress->stop();
  QWidget::update();
  QFrame::leaveEvent(event);
}

void PageListTileDesktopView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QFrame::mousePressEvent(event);
  m_pressed = true;
  // Not armed during a rename, when holding the mouse on the row should not bring up the page's
  // actions.
  if (!m_isEditingName)
    m_longPress->start();
  QWidget::update();
}

void PageListTileDesktopView::mouseReleaseEvent(QMouseEvent *event) {
  // A release counts here only if a left press was recorded and has not been dropped since by
  // leaveEvent or openPageActions.
  if (event->button() != Qt::LeftButton || !m_pressed)
    return QFrame::mouseReleaseEvent(event);
  m_pressed = false;
  const bool longPressed = !m_longPress->isActive() && m_suppressTap;
  m_longPress->stop();
  QWidget::update();
  if (rect().contains(event->position().toPoint()) || longPressed)
    handleTileTap();
}

bool PageListTileDesktopView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_nameLabel && !m_isEditingName) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      m_suppressTap = true; // the row's own tap does not open the page
      // Consumed, so the row sees no press and does not start its long-press timer.
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_suppressTap) {
      const auto *mouse = static_cast<QMouseEvent *>(event);
      // As with a button, the click counts if it is released over the name. Dragging off cancels
      // it, and the flag is cleared so that the next tap on the row works again.
      if (m_nameLabel->rect().contains(mouse->position().toPoint()))
        startNameEdit();
      else
        m_suppressTap = false; // the tap was cancelled
      return true;
    }
  }
  // Clicking elsewhere saves the name just as Return does. Before the first rename m_nameField is
  // null and matches no watched object.
  if (watched == m_nameField && event->type() == QEvent::FocusOut)
    commitNameEdit();
  // A pill with nothing to unfold, or one that reports a missing source, falls through and behaves
  // as part of the row.
  if (watched == m_pill && event->type() == QEvent::MouseButtonRelease && m_canExpand &&
      m_onToggleExpand && !m_missingSource) {
    // The release still travels on to the row, where handleTileTap finds this flag, clears it and
    // opens nothing.
    m_suppressTap = true;
    m_longPress->stop();
    m_onToggleExpand();
    // Returning true would stop the release here and leave the row drawn as pressed, with the flag
    // still set for the next tap.
    return false;
  }
  return QFrame::eventFilter(watched, event);
}

void PageListTileDesktopView::handleTileTap() {
  // The flag is good for one tap: it is used up here, so the following tap opens the page.
  if (m_suppressTap) {
    m_suppressTap = false;
    return;
  }
  if (m_isEditingName)
    return;
  // The task is dropped on purpose and runs on by itself. Project and page are passed as copies,
  // because the row may be updated or deleted while the page loads.
  openPage(this, m_services, m_project, m_page);
}

// Static, so that no step after the wait touches a row that may be gone. `services` is read just
// before the wait, to build the arguments; afterwards there is nothing left but logging.
QCoro::Task<void> PageListTileDesktopView::openPage(QPointer<PageListTileDesktopView> tile,
                                                    CanvasSidebarServices &services,
                                                    Project project, ProjectPage page) {
  // Stops before the opener is asked, so the page now open stays as it is and the user is told
  // why.
  if (tavrin::isMissingSource(page)) {
    services.snackbar.show(
        "Source file missing. Recover or reattach the original to open this page.");
    co_return;
  }
  try {
    co_await services.canvas.pageOpener().open(
        PageOpenOrder::row, std::move(project), std::move(page),
        // The sidebar, not the row: a row rebuilt while the page loads still opens it.
        canvasPageOpenHooks(&services.projects, &services.projectActive,
                            tile ? tile->parentWidget() : nullptr));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[PageTileDesktop] opening failed: " +
                                         QString::fromUtf8(error.what());
  }
}

void PageListTileDesktopView::openPageActions() {
  // The pressed tint is dropped now, without waiting for the release.
  m_pressed = false;
  QWidget::update();
  showPageActions(this, m_services.projects.controller(), m_page);
}

void PageListTileDesktopView::startNameEdit() {
  if (!m_nameField) { // made on the first rename: long lists rarely rename
    m_nameField = new QLineEdit;
    m_nameField->setObjectName("pageNameField");
    m_nameField->setAccessibleName("Page name");
    m_nameField->setFrame(false);
    m_nameField->setMaximumWidth(160);
    m_nameField->setTextMargins(0, 0, 0, 0);
    m_nameField->setFont(appFont(14, 700));
    m_nameField->setStyleSheet("QLineEdit { border: none; background: transparent; padding: 0; }");
    m_nameField->installEventFilter(this);
    connect(m_nameField, &QLineEdit::returnPressed, this,
            &PageListTileDesktopView::commitNameEdit);
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Placed right after the label, so the field takes the name's place in the row while the label
    // is hidden.
    row->insertWidget(row->indexOf(m_nameLabel) + 1, m_nameField);
  }
  // Set before the field is shown: from here on refreshContent leaves the label's text alone, and
  // the label's clicks are no longer taken as the start of a rename.
  m_isEditingName = true;
  m_nameField->setText(m_page.name);
  m_nameLabel->hide();
  m_nameField->show();
  m_nameField->setFocus(Qt::MouseFocusReason);
  m_nameField->selectAll();
  QWidget::update();
}

void PageListTileDesktopView::commitNameEdit() {
  // Return and the loss of focus both lead here, so one rename can arrive twice; the second call
  // stops at this test.
  if (!m_isEditingName)
    return;
  // Spaces at either end do not count: "  Plan A " becomes "Plan A", and if that is already the
  // name nothing is sent. An empty name is treated as a cancelled rename.
  const QString name = m_nameField->text().trimmed();
  // Cleared before the field is hidden, because hiding a focused field makes it lose focus, which
  // calls this method again and would otherwise rename twice.
  m_isEditingName = false;
  m_suppressTap = false;
  m_nameField->hide();
  m_nameLabel->show();
  if (name.isEmpty() || name == m_page.name) {
    m_nameField->setText(m_page.name);
    refreshContent();
    return;
  }
  m_nameLabel->setText(name); // until the renamed page arrives
  renamePage(this, m_services.projects, name, m_page);
}

QCoro::Task<void> PageListTileDesktopView::renamePage(QPointer<PageListTileDesktopView> tile,
                                                      ProjectsSession &projects, QString name,
                                                      ProjectPage page) {
  try {
    co_await projects.controller().updateProjectPageName(std::move(name), std::move(page));
  } catch (...) {
    // The controller records and reports the failure; the row shows the stored name again.
    qCWarning(lcCanvas).noquote() << "[PageTileDesktop] rename failed: " +
                                         errorTextOf(std::current_exception());
    // The row may have been deleted during the wait. If it is still there, m_page holds the old
    // name and replaces the one that commitNameEdit put on the label in advance.
    if (tile)
      tile->refreshContent();
  }
}

// --- Sidebar ---------------------------------------------------------------------------------

CanvasSidebarDesktop::CanvasSidebarDesktop(CanvasSidebarServices services, QWidget *parent)
    : QFrame(parent), m_services(services), m_scroll(new QScrollArea), m_content(new QWidget),
      m_column(new QVBoxLayout(m_content)), m_tree(new LazyColumn(m_content)) {
  m_tree->setObjectName("pagesTree");
  m_tree->setContentsMargins(8, 8, 8, 0);
  // The tree's place and size decide which rows are visible, so eventFilter follows both.
  m_tree->installEventFilter(this);
  setObjectName("canvasSidebarDesktop");
  setFixedWidth(kWidth);
  setAccessibleName("Pages");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 1, 0); // the right border is drawn inside
  m_scroll->setWidgetResizable(true);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(m_content);
  // The viewport's resizes change the visible band, and its wheel events feed the pull to refresh.
  m_scroll->viewport()->installEventFilter(this);
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &CanvasSidebarDesktop::followScroll);
  m_column->setContentsMargins(0, 0, 0, 16);
  m_column->setSpacing(0);
  // Collapsing just sets the shared flag; the sidebar does not hide itself.
  m_column->addWidget(new SidebarSectionHeader("Pages", true, [this] {
    m_services.canvas.providers().canvasSidebarCollapsed.set(true);
  }));
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setObjectName("sidebarDivider");
  m_column->addWidget(divider);
  // Header, divider and tree are the column's lasting items. rebuild removes whatever follows the
  // first kHeaderItems, so a widget added among them must be counted there too.
  m_column->addWidget(m_tree);
  layout->addWidget(m_scroll);
  // The sidebar paints the background its rows show through (see paintEvent).
  m_scroll->viewport()->setAutoFillBackground(false);
  m_content->setAutoFillBackground(false);
  followTheme(this, [this] { QWidget::update(); });

  CanvasProviders &providers = m_services.canvas.providers();
  connect(&providers.activePage, &StateHolderSignals::changed, this,
          &CanvasSidebarDesktop::scheduleRebuild);
  // A change of the open page's pricing rebuilds its rows with their walls.
  m_pricing = new OpenPagePricing(providers, m_services.pricing, this);
  connect(m_pricing, &OpenPagePricing::changed, this, &CanvasSidebarDesktop::scheduleRebuild);
  connect(&m_services.projectActive, &StateHolderSignals::changed, this,
          &CanvasSidebarDesktop::scheduleRebuild);
  connect(&m_services.canvas.pageMeasurements(), &FileMeasurementsLocalNotifier::stateChanged,
          this, &CanvasSidebarDesktop::scheduleRebuild);
  connect(&m_services.projects.pageLists(), &ProjectPagesControllers::replaced, this,
          [this](const QString &) { scheduleRebuild(); });
  connect(&m_services.projects.list(), &ProjectsListController::stateChanged, this,
          &CanvasSidebarDesktop::projectsListChanged);
  // Recorded at the start so that the first change of the list can tell a project that has left it
  // from one that was not in it.
  for (const Project &project : m_services.projects.list().state().projects)
    m_listedProjectUids.push_back(project.uid);
  // Called directly rather than queued, so the sidebar has its content as soon as it is built.
  rebuild();
}

CanvasSidebarDesktop::~CanvasSidebarDesktop() = default;

namespace {

// The prefix keeps a page's tile apart from its section and gap, which share the page's id in one
// list of keys.
QString tileKey(const QString &pageId) { return "tile:" + pageId; }

} // namespace

PageListTileDesktopView *CanvasSidebarDesktop::tileOf(const QString &pageId) const {
  // The cast passes a null on, so callers get null when the tree has no built widget for the page.
  return qobject_cast<PageListTileDesktopView *>(m_tree->made(tileKey(pageId)));
}

PageListTileDesktopView *CanvasSidebarDesktop::revealTile(const QString &pageId) {
  const int top = m_tree->topOf(tileKey(pageId));
  // A negative position means that the tree has no row for this page, so there is nothing to
  // scroll to.
  if (top < 0)
    return nullptr;
  // The scroll range follows the tree's height once the pending layouts have run.
  for (int pass = 0; pass < 3; ++pass)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // topOf counts from the tree's top and the scroll bar from the content's, so the tree's own
  // offset is added: a row at 400 in a tree that starts at 50 is scrolled to 450.
  m_scroll->verticalScrollBar()->setValue(m_tree->y() + top);
  // Needed although the scroll bar is connected to it: setValue sends no signal when the value
  // stays the same, and the row must be inside the band before it is looked up.
  followScroll();
  return tileOf(pageId);
}

// Half a screen above and below the visible part is made too.
void CanvasSidebarDesktop::followScroll() {
  // The band is given in the tree's coordinates. Scrolled to 600 with the tree at 50 and a
  // viewport 800 high, the visible part starts at 550 and the band runs from 150 to 1750.
  const int top = m_scroll->verticalScrollBar()->value() - m_tree->y();
  const int height = m_scroll->viewport()->height();
  m_tree->setVisibleBand(top - height / 2, top + height + height / 2);
}

void CanvasSidebarDesktop::scheduleRebuild() {
  // Opening a page can change several states in a row; the flag lets them share one queued
  // rebuild, which runs after they have settled. The queued call is dropped if the sidebar is
  // destroyed first.
  if (m_rebuildScheduled)
    return;
  m_rebuildScheduled = true;
  QMetaObject::invokeMethod(this, &CanvasSidebarDesktop::rebuild, Qt::QueuedConnection);
}

// A project that leaves the list while open is no longer open.
void CanvasSidebarDesktop::projectsListChanged() {
  const ProjectsListState &state = m_services.projects.list().state();
  // A list still loading may be empty or partial, and its projects would seem to have left.
  // Returning here also keeps the last settled list for the next comparison.
  if (state.isLoading)
    return;
  std::vector<QString> listed;
  for (const Project &project : state.projects)
    listed.push_back(project.uid);
  const auto &open = m_services.projectActive.value();
  const auto in = [](const std::vector<QString> &uids, const QString &uid) {
    return std::find(uids.begin(), uids.end(), uid) != uids.end();
  };
  // Both tests matter. If the list goes from A, B to A while B is open, B is closed; a project C
  // that was opened without having been listed stays open.
  if (open && in(m_listedProjectUids, open->uid) && !in(listed, open->uid))
    m_services.projectActive.set(std::nullopt);
  m_listedProjectUids = std::move(listed);
  scheduleRebuild();
}

void CanvasSidebarDesktop::followPageList() {
  const auto &open = m_services.projectActive.value();
  ProjectPagesController *list = open ? &m_services.projects.pageLists().of(open->uid) : nullptr;
  // The followed list is held weakly, so one that has been destroyed compares as null and is
  // replaced like any other change.
  if (list == m_followedList.data())
    return;
  // Without this the list of the project left behind would go on triggering rebuilds.
  if (m_followedList)
    disconnect(m_followedList, nullptr, this, nullptr);
  m_followedList = list;
  if (list)
    connect(list, &ProjectPagesController::stateChanged, this,
            &CanvasSidebarDesktop::scheduleRebuild);
}

void CanvasSidebarDesktop::rebuild() {
  // Cleared first, so that a change reported while this rebuild runs queues another one instead of
  // being lost.
  m_rebuildScheduled = false;
  // The active project may be what changed, so its list is followed before anything is read from
  // it.
  followPageList();
  // Refreshed before the rows are made, because the open page's section compares and reads the
  // document held here.
  m_pricing->refresh();
  // The header and the tree stay; what follows them is built afresh. Rows are kept by page so
  // that a row being renamed or hovered survives.
  while (m_column->count() > kHeaderItems) {
    QLayoutItem *item = m_column->takeAt(kHeaderItems);
    if (QWidget *widget = item->widget()) {
      // deleteLater waits for the event loop, so the old widget is hidden at once to keep it from
      // showing beside its replacement. The layout item is a separate object and is deleted below.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // The button was inside one of the widgets just removed, so the pointer must not outlive them.
  m_loadMore = nullptr;

  const auto &open = m_services.projectActive.value();
  if (!open) {
    m_tree->hide();
    // Removing the rows and the section records together means that a project opened later starts
    // with new sections.
    m_tree->setRows({});
    m_sections.clear();
    m_column->addWidget(new SidebarEmptyHint("Select a project to see its pages"), 1);
    return;
  }
  // A copy, since queued steps and row builders keep the project beyond this call. The projects
  // list's version replaces the active holder's where there is one.
  Project project = *open;
  for (const Project &listed : m_services.projects.list().state().projects)
    if (listed.uid == project.uid)
      project = listed;
  const ProjectPagesController &list = m_services.projects.pageLists().of(project.uid);
  // This and the next call only queue their changes, so the tree built below sees one consistent
  // state; the changes bring a rebuild of their own.
  ensureActivePage(project, list);
  scheduleExpandedPageSync(project, list.state().pages);
  buildPagesTree(project, list);
  const ProjectPagesState &state = list.state();
  if (state.hasMore && !state.pages.empty()) {
    QPushButton *button = nullptr;
    m_column->addWidget(makeLoadMoreButton(
        state.isLoading,
        [this] {
          // The active project is looked up at the press, so the button loads more of whichever
          // project is open by then.
          if (const auto &active = m_services.projectActive.value())
            m_services.projects.pageLists().of(active->uid).loadMore();
        },
        button));
    m_loadMore = button;
  }
  // Takes up the spare height, which keeps a short list at the top of the sidebar.
  m_column->addStretch(1);
  m_column->activate(); // the new rows take their places before the next paint
  // The layout may have moved or resized the tree, so the band is worked out again.
  followScroll();
}

void CanvasSidebarDesktop::buildPagesTree(const Project &project,
                                          const ProjectPagesController &list) {
  const ProjectPagesState &state = list.state();
  qCInfo(lcCanvas).noquote() << QString("[Sidebar][PagesTree] isLoading=%1 pages=%2 error=%3")
                                    .arg(state.isLoading ? "true" : "false")
                                    .arg(state.pages.size())
                                    .arg(state.error.value_or("null"));
  // Rows are kept by page and sections while what they show is unchanged; the tree makes only
  // those on and near the screen.
  m_tree->show();
  std::vector<LazyColumn::Row> rows;
  // The shimmer stands in for a first load. A load that adds to pages already shown keeps them and
  // puts a spinner below instead.
  if (state.isLoading && state.pages.empty()) {
    rows.push_back({"shimmer", 0, 0, [] { return new SidebarPagesShimmer(kShimmerRows); }});
  } else if (state.pages.empty()) {
    rows.push_back({"empty", 0, 0, [] { return new SidebarEmptyHint("No pages yet"); }});
  }
  const auto &active = m_services.canvas.providers().activePage.value();
  const auto edit = [this](const CanvasMeasurement &measurement) {
    m_services.handlers.editMeasurement(measurement);
  };
  const auto remove = [this](const CanvasMeasurement &measurement) {
    confirmDeleteMeasurement(measurement);
  };
  std::map<QString, MeasurementsSection> keptSections;
  // Shared by the callbacks of all rows, so a long list does not hold one copy of the project per
  // row.
  const auto sharedProject = std::make_shared<const Project>(project);
  // At most a tile, a section and a gap for each page, and one row for the spinner: 20 pages
  // reserve 61.
  rows.reserve(3 * state.pages.size() + 1);
  for (const ProjectPage &listed : state.pages) {
    const bool expanded = m_expandedPageIds.contains(listed.uid);
    auto shown = std::make_shared<const ShownPage>(shownPage(listed, active, expanded));
    std::function<void()> toggle;
    // Left empty when there is nothing to unfold; the tile tests the callback before it calls it.
    if (shown->canExpand)
      toggle = [this, uid = listed.uid] { togglePageExpanded(uid); };
    CanvasSidebarServices *services = &m_services;
    // The first callback builds the tile when the tree needs it, the second brings an existing
    // tile up to date. Both carry the same data, so a tile built late while scrolling looks the
    // same as one kept from before.
    rows.push_back({tileKey(listed.uid), 46, 1,
                    [services, project = sharedProject, shown, expanded, toggle] {
                      return new PageListTileDesktopView(*services, *project, shown->page,
                                                         expanded, shown->canExpand, toggle);
                    },
                    [project = sharedProject, shown, expanded, toggle](QWidget *tile) {
                      static_cast<PageListTileDesktopView *>(tile)->update(
                          *project, shown->page, expanded, shown->canExpand, toggle);
                    }});
    if (expanded && MeasurementsSectionView::shows(*shown)) {
      const bool isActive = active && active->uid == listed.uid;
      // Describes what the section is drawn against: the page without its measurements, whether it
      // is the open page, and the pricing document if so.
      MeasurementsSection wanted{0, shown->page, isActive,
                                 isActive ? m_pricing->document() : std::nullopt};
      wanted.page.measurements.clear(); // the section's rows hold them
      const auto found = m_sections.find(listed.uid);
      // The generation is part of the row's key. While sameAs finds the recorded section equal,
      // the number and so the widget stay, and setShown brings in the new measurements. Otherwise
      // the number rises, say from 4 to 5, and the new key has the section built afresh. A section
      // folded and unfolded again also gets a new number, because its record was dropped in
      // between.
      wanted.generation = found != m_sections.end() && found->second.sameAs(wanted)
                              ? found->second.generation
                              : ++m_sectionGeneration;
      // Full rows need the open page's live session; the sections of other pages get previews.
      const std::optional<MeasurementRowServices> full =
          isActive ? std::optional(rowServices()) : std::nullopt;
      rows.push_back({QString("section:%1:%2").arg(listed.uid).arg(wanted.generation), 0, 2,
                      [shown, full, edit, remove] {
                        return new MeasurementsSectionView(*shown, full, edit, remove);
                      },
                      [shown](QWidget *section) {
                        static_cast<MeasurementsSectionView *>(section)->setShown(*shown);
                      }});
      keptSections[listed.uid] = std::move(wanted);
    }
    rows.push_back({"gap:" + listed.uid, 4});
  }
  if (state.isLoading && !state.pages.empty()) {
    rows.push_back({"busy", 48, 0, [] {
                      auto *busy = new QWidget;
                      auto *busyRow = new QVBoxLayout(busy);
                      busyRow->setContentsMargins(0, 12, 0, 12);
                      busyRow->addWidget(new AdaptiveIndicator(24), 0, Qt::AlignCenter);
                      return busy;
                    }});
  }
  // Replaces the whole map, which forgets the sections of pages that were folded or have left the
  // list.
  m_sections = std::move(keptSections);
  m_tree->setRows(std::move(rows));
}

void CanvasSidebarDesktop::ensureActivePage(const Project &project,
                                            const ProjectPagesController &list) {
  const ProjectPagesState &state = list.state();
  // While the list loads or has no pages there is nothing to choose from; the list's next change
  // comes back here through a rebuild.
  if (state.isLoading || state.pages.empty())
    return;
  CanvasProviders &providers = m_services.canvas.providers();
  const auto page = firstPageToOpen(state, project.uid, providers.activePage.value());
  if (!page) {
    // No page to open is taken to mean that the active page stands, so its value is read without a
    // test. Its index is looked up again because the list may have grown or changed order around
    // it.
    const int index = pageIndexIn(state.pages, providers.activePage.value()->uid);
    QMetaObject::invokeMethod(
        this,
        [this, index] {
          CanvasProviders &now = m_services.canvas.providers();
          // Compared when the queued step runs, so that an index already right is not set again.
          if (index != now.currentPageIndex.value())
            now.currentPageIndex.set(index);
        },
        Qt::QueuedConnection);
    return;
  }
  // Rebuilds can follow one another before the queued step has run; the flag keeps them from
  // opening a page more than once.
  if (m_selectScheduled)
    return;
  m_selectScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this, project, page = *page] {
        // Cleared before the opening starts, so a later rebuild may select again if this attempt
        // fails.
        m_selectScheduled = false;
        selectPage(this, m_services, project, page);
      },
      Qt::QueuedConnection);
}

// Takes the services by value, unlike the row's openPage, and the sidebar as a weak pointer, which
// also tells the opener through its hooks whether the sidebar still exists.
QCoro::Task<void> CanvasSidebarDesktop::selectPage(QPointer<CanvasSidebarDesktop> sidebar,
                                                   CanvasSidebarServices services, Project project,
                                                   ProjectPage page) {
  if (!sidebar)
    co_return;
  try {
    co_await services.canvas.pageOpener().open(
        PageOpenOrder::sidebar, std::move(project), std::move(page),
        canvasPageOpenHooks(&services.projects, &services.projectActive, sidebar.data()));
  } catch (const std::exception &error) {
    qCWarning(lcCanvas).noquote() << "[Sidebar] opening the first page failed: " +
                                         QString::fromUtf8(error.what());
  }
}

void CanvasSidebarDesktop::scheduleExpandedPageSync(const Project &project,
                                                    const std::vector<ProjectPage> &pages) {
  if (m_expandedSyncScheduled || pages.empty())
    return;
  auto next = nextCanvasSidebarExpandedPageIds(m_services.canvas.providers().activePage.value(),
                                               m_expandedPageIds, pages, m_expandedProjectUid,
                                               project.uid);
  // This test ends the cycle: the queued step asks for a rebuild, which comes back here. Without
  // it an unchanged set would keep the sidebar rebuilding for ever.
  if (m_expandedProjectUid == project.uid && next == m_expandedPageIds)
    return;
  m_expandedSyncScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this, uid = project.uid, next = std::move(next)] {
        m_expandedSyncScheduled = false;
        // The project is stored with the set, so the next comparison can tell that the expanded
        // pages belong to another project.
        m_expandedProjectUid = uid;
        m_expandedPageIds = next;
        scheduleRebuild();
      },
      Qt::QueuedConnection);
}

void CanvasSidebarDesktop::togglePageExpanded(const QString &pageId) {
  // erase returns how many ids it removed: 1 means that the page was expanded and is now folded, 0
  // that it was folded and has to be added.
  if (!m_expandedPageIds.erase(pageId))
    m_expandedPageIds.insert(pageId);
  scheduleRebuild();
}

MeasurementRowServices CanvasSidebarDesktop::rowServices() const {
  CanvasSession &session = m_services.canvas;
  // The rows live in the sidebar; they read the document it holds for the open page.
  return measurementRowServices(session.providers(), session.canvas(), session.pageMeasurements(),
                                m_services.snackbar, m_pricing->reader());
}

void CanvasSidebarDesktop::confirmDeleteMeasurement(const CanvasMeasurement &measurement) {
  // Qualified to reach the free function; the bare name would find this method instead.
  tavrin::confirmDeleteMeasurement(this, m_services.handlers, measurement);
}

// Painted, not styled: a style sheet here would style every row of the tree, at a cost long
// lists feel.
void CanvasSidebarDesktop::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter painter(this);
  painter.fillRect(rect(), theme.surface);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), theme.border);
}

bool CanvasSidebarDesktop::eventFilter(QObject *watched, QEvent *event) {
  // The filter just observes: the events still go on to the scroll area, so scrolling works as
  // usual.
  if ((watched == m_tree && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) ||
      (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
    followScroll();
  if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // Touchpads that report pixels are taken at their word. A wheel gives an angle, and half of it
    // is used: a usual notch of 120 counts as 60 pixels.
    const QPoint pixels =
        wheel->pixelDelta().isNull() ? wheel->angleDelta() / 2 : wheel->pixelDelta();
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Positive means scrolling up. A wheel event that is not an upward one at the very top starts
    // the sum again, so the pull has to be unbroken.
    if (pixels.y() > 0 && bar->value() == bar->minimum())
      overscrolled(pixels.y());
    else
      m_overscroll = 0;
  }
  return QFrame::eventFilter(watched, event);
}

// Pulling past the top reloads the page list.
void CanvasSidebarDesktop::overscrolled(double pixels) {
  // With a threshold of 40, one wheel notch of 60 is enough, while a touchpad sending steps of 15
  // gets there on the third, at 45.
  m_overscroll += pixels;
  const auto &open = m_services.projectActive.value();
  if (m_overscroll < kRefreshDisplacement || m_refreshing || !open)
    return;
  m_overscroll = 0;
  refreshPages(this, m_services.projects.pageLists().of(open->uid));
}

QCoro::Task<void> CanvasSidebarDesktop::refreshPages(QPointer<CanvasSidebarDesktop> sidebar,
                                                     ProjectPagesController &list) {
  // Runs before the first wait, while the calling sidebar certainly exists, so the pointer needs
  // no test here. The flag keeps another pull from starting a second reload.
  sidebar->m_refreshing = true;
  try {
    co_await list.refresh();
  } catch (...) {
    qCWarning(lcCanvas).noquote() << "[Sidebar] refresh failed: " +
                                         errorTextOf(std::current_exception());
  }
  // Reached after a failure too, since the handler above does not rethrow; otherwise one failed
  // reload would block later ones. By now the sidebar may be gone.
  if (sidebar)
    sidebar->m_refreshing = false;
}

} // namespace tavrin

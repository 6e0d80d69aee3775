/*
 * Lays out the projects screen for desktop, tablet and phone from a header, a status tab bar and
 * three sliding pages of projects. A tapped tab marks itself and its grid current, then animates
 * the pages. A drag or sideways wheel settles the pages first, and pageChanged then updates the
 * tabs and grids. Either way each new offset moves the tab indicator, so the pages' offset is the
 * one source of its position. On touch forms the wheel is filtered before the lists get it, so
 * that a short list can push the hint header away.
 */
#include "projects/ui/project_screen_desktop.h"

#include "app/model/unhandled_errors.h"
#include "app/ui/accessible_press.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/error_text.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_list_controller.h"
#include "projects/model/projects_log.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/projects_tour.h"
#include "projects/ui/search_results_card.h"
#include "shared/ui/sheet_support.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin {
namespace {

constexpr int kTabPaddingX = 18;
constexpr int kTabHeight = 40;
constexpr int kTabGap = 4;
constexpr int kTabInset = 4;            // the track around the tabs
constexpr int kTouchTabMinPaddingX = 8; // beside a label in the narrowest touch track
constexpr double kDragThreshold = 12;   // pixels before a press becomes a drag
constexpr double kSettleFraction = 0.2; // of a page, past which a drag turns the page

// The screen paints this colour, and the tab bar mixes its track with it to choose label ink, so
// both must use the same function.
QColor screenBackground(const AppTheme &theme) {
  return theme.isDark ? theme.surface : AppColors::grey(25);
}

// Used both to measure and to paint the labels; a different font in either place would put the
// text out of step with the tab rectangles.
QFont tabFont() { return appFont(AppTextStyles::bodySmall.pixelSize, 500); }

} // namespace

QEasingCurve projectTabsCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The last point must be (1, 1), so that the animation ends exactly on its end value.
  curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

// The child widgets are created without a parent; adding them to the row, which is already
// installed on this bar, gives them one. Empty callbacks are allowed: no onSearch means no search
// button, and no onCreate hides the create button.
ProjectsDesktopAppBar::ProjectsDesktopAppBar(const QString &title, std::function<void()> onRefresh,
                                             std::function<void()> onCreate,
                                             std::function<void()> onSearch, QWidget *parent)
    : QWidget(parent), m_sync(new QToolButton), m_spinner(new AdaptiveIndicator(18)),
      m_create(new QPushButton("New Project")) {
  setObjectName("projectsDesktopAppBar");
  setFixedHeight(kHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(24, 20, 26, 18);
  row->setSpacing(0);
  auto *heading = new QLabel(title);
  heading->setObjectName("appBarTitle");
  heading->setFont(appFont(24, 700));
  row->addWidget(heading, 0, Qt::AlignVCenter);
  row->addStretch(1);

  m_sync->setObjectName("syncButton");
  m_sync->setToolTip("Sync from cloud");
  m_sync->setAutoRaise(true);
  m_sync->setFixedSize(40, 40);
  m_sync->setIconSize(QSize(20, 20));
  m_sync->setAccessibleName("Sync from cloud");
  followTheme(m_sync, [sync = m_sync] {
    sync->setIcon(QIcon(AppIcons::material("sync", 20, AppTheme::current().onSurface)));
  });
  m_sync->setCursor(Qt::PointingHandCursor);
  // Calling an empty std::function throws, hence the check inside the slot.
  connect(m_sync, &QToolButton::clicked, this, [onRefresh] {
    if (onRefresh)
      onRefresh();
  });
  m_spinner->setObjectName("syncIndicator");
  // The same 40 × 40 as the sync button, so swapping the two in setRefreshing does not shift the
  // rest of the row.
  m_spinner->setFixedSize(40, 40);
  m_spinner->hide();
  row->addWidget(m_sync, 0, Qt::AlignVCenter);
  row->addWidget(m_spinner, 0, Qt::AlignVCenter);
  if (onSearch) {
    m_search = new QToolButton;
    m_search->setObjectName("searchButton");
    m_search->setToolTip("Search");
    m_search->setAccessibleName("Search");
    m_search->setAutoRaise(true);
    m_search->setFixedSize(40, 40);
    m_search->setIconSize(QSize(20, 20));
    m_search->setCursor(Qt::PointingHandCursor);
    followTheme(m_search, [search = m_search] {
      search->setIcon(QIcon(AppIcons::material("search", 20, AppTheme::current().onSurface)));
    });
    connect(m_search, &QToolButton::clicked, this, [onSearch] { onSearch(); });
    row->addWidget(m_search, 0, Qt::AlignVCenter);
  }
  row->addSpacing(12);

  m_create->setObjectName("newProjectButton");
  m_create->setToolTip("Create a new project");
  m_create->setIcon(QIcon(AppIcons::material("add", 20, Qt::white)));
  m_create->setIconSize(QSize(20, 20));
  m_create->setCursor(Qt::PointingHandCursor);
  m_create->setFont(appFont(15, 600));
  m_create->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none;"
                                  " border-radius: 9px; padding: 14px 16px; }"
                                  "QPushButton:hover { background: %2; }"
                                  "QPushButton:disabled { background: %3; }")
                              .arg(AppColors::blue(600).name(), AppColors::blue(700).name(),
                                   AppColors::blue(200).name()));
  connect(m_create, &QPushButton::clicked, this, [onCreate] {
    if (onCreate)
      onCreate();
  });
  row->addWidget(m_create, 0, Qt::AlignVCenter);
  // Comes after addWidget, because setVisible(true) on a widget that has no parent yet would open
  // it as a window of its own.
  m_create->setVisible(static_cast<bool>(onCreate));
}

// Both inserts use the same index: the spacing goes in first and the widget then pushes it right,
// which gives widget, gap, sync button. Read the index anew for each call, as earlier inserts move
// the button.
void ProjectsDesktopAppBar::addBeforeSync(QWidget *widget, int gap) {
  // The cast holds because the constructor installs a QHBoxLayout.
  auto *row = static_cast<QHBoxLayout *>(layout());
  const int at = row->indexOf(m_sync);
  row->insertSpacing(at, gap);
  row->insertWidget(at, widget, 0, Qt::AlignVCenter);
}

void ProjectsDesktopAppBar::setTitleSpacing(int spacing) {
  QMargins margins = layout()->contentsMargins();
  margins.setLeft(spacing);
  layout()->setContentsMargins(margins);
}

// A hidden widget takes no room in the layout, so exactly one of button and spinner fills the
// slot.
void ProjectsDesktopAppBar::setRefreshing(bool refreshing) {
  m_sync->setEnabled(!refreshing);
  m_sync->setVisible(!refreshing);
  m_spinner->setVisible(refreshing);
}

void ProjectsDesktopAppBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const AppTheme &theme = AppTheme::current();
  painter.fillRect(rect(), theme.surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), theme.border);
}

ProjectTabBar::Track ProjectTabBar::track(bool touch, const AppTheme &theme) {
  if (!touch)
    return {12, theme.isDark ? theme.card : AppColors::grey(50)};
  // Nearly transparent, so what shows is mostly the screen behind it; paintEvent allows for that
  // when it picks the label ink.
  QColor light(0x76, 0x76, 0x80);
  light.setAlphaF(0.12);
  return {14, theme.isDark ? theme.card : light};
}

ProjectTabBar::ProjectTabBar(QStringList labels, bool touch, QWidget *parent)
    : QWidget(parent), m_labels(std::move(labels)), m_touch(touch) {
  setObjectName("projectTabBar");
  setCursor(Qt::PointingHandCursor);
  makeAccessibleItems(
      this, "Project status",
      [this] {
        // Labels, rectangles and the selected flag are read when this runs, so the items follow
        // resizes and tab changes. Pressing an item emits the same signal as a mouse release.
        std::vector<AccessibleItem> items;
        for (int i = 0; i < int(m_labels.size()); ++i)
          items.push_back(
              {m_labels[i], tabRect(i), [this, i] { emit tabTapped(i); }, i == m_current});
        return items;
      },
      QAccessible::PageTab);
  // The touch track spans its row; the desktop's is as wide as its labels.
  setSizePolicy(touch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Each tab is its label plus 18 on both sides, with 4 between tabs. With labels 20 wide, the first
// tab starts at 4 and is 56 wide, and the second starts at 64. This is also the base of the
// desktop size hint, so it must not depend on width().
QRect ProjectTabBar::labelTabRect(int index) const {
  const QFontMetrics metrics(tabFont());
  int x = kTabInset;
  for (int i = 0; i < index; ++i)
    x += metrics.horizontalAdvance(m_labels[i]) + 2 * kTabPaddingX + kTabGap;
  return QRect(x, kTabInset, metrics.horizontalAdvance(m_labels[index]) + 2 * kTabPaddingX,
               kTabHeight);
}

QRect ProjectTabBar::tabRect(int index) const {
  if (!m_touch)
    return labelTabRect(index);
  // Equal shares of the track inside its inset.
  const int inner = std::max(0, width() - 2 * kTabInset);
  const int count = int(m_labels.size());
  // Both edges are computed from the whole inner width, so rounding leaves no gap between
  // neighbours. With three tabs in a width of 309, inner is 301 and the tabs are 100, 100 and 101
  // wide.
  const int left = kTabInset + inner * index / count;
  const int right = kTabInset + inner * (index + 1) / count;
  return QRect(left, kTabInset, right - left, kTabHeight);
}

QSize ProjectTabBar::sizeHint() const {
  const QRect last = labelTabRect(int(m_labels.size()) - 1);
  // QRect::right() is x + width - 1, hence the + 1 before the closing inset.
  return QSize(last.right() + 1 + kTabInset, kTabHeight + 2 * kTabInset);
}

QSize ProjectTabBar::minimumSizeHint() const {
  if (!m_touch)
    return sizeHint();
  // Equal shares that still hold the longest label.
  const QFontMetrics metrics(tabFont());
  int widest = 0;
  for (const QString &label : m_labels)
    widest = std::max(widest, metrics.horizontalAdvance(label));
  // With three labels, the widest 60, this gives 3 × (60 + 16) + 8 = 236.
  return QSize(int(m_labels.size()) * (widest + 2 * kTouchTabMinPaddingX) + 2 * kTabInset,
               kTabHeight + 2 * kTabInset);
}

// Sets only which label is inked as selected; the white indicator follows setPosition. The two can
// differ while the pages are moving.
void ProjectTabBar::setCurrentIndex(int index) {
  m_current = index;
  update();
}

// Takes a fractional page number, 0.5 being halfway between the first two tabs.
void ProjectTabBar::setPosition(double position) {
  m_position = position;
  update();
}

void ProjectTabBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  const Track shape = track(m_touch, theme);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shape.color);
  painter.drawRoundedRect(QRectF(rect()), shape.radius, shape.radius);
  // The label ink is chosen against the track as it looks over the screen, since the light touch
  // track is translucent.
  const QColor trackInk = composite(shape.color, screenBackground(theme));

  // The indicator between the two tabs around the position.
  const int from = std::clamp(int(std::floor(m_position)), 0, int(m_labels.size()) - 1);
  // On the last tab both ends are the same rectangle, so the indicator stays put instead of
  // reading past the labels.
  const int to = std::min(from + 1, int(m_labels.size()) - 1);
  const double t = std::clamp(m_position - from, 0.0, 1.0);
  const QRectF a = tabRect(from), b = tabRect(to);
  // Position and width are both interpolated, as desktop tabs differ in width. At position 0.25
  // the indicator has moved a quarter of the way from the first tab to the second and taken on a
  // quarter of the difference in width.
  const QRectF indicator(a.x() + (b.x() - a.x()) * t, a.y(),
                         a.width() + (b.width() - a.width()) * t, a.height());
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(indicator, 10, 10);

  painter.setFont(tabFont());
  for (int i = 0; i < int(m_labels.size()); ++i) {
    const bool selected = i == m_current;
    painter.setPen(selected
                       ? AppColors::grey(500)
                       : readableOn(theme.isDark ? theme.hint : AppColors::grey(300), trackInk));
    painter.drawText(tabRect(i), Qt::AlignCenter, m_labels[i]);
  }
}

// The tab under the release point counts; a release in a gap or the inset does nothing. The bar
// does not select the tab itself but leaves that to whoever handles tabTapped.
void ProjectTabBar::mouseReleaseEvent(QMouseEvent *event) {
  for (int i = 0; i < int(m_labels.size()); ++i)
    if (tabRect(i).contains(event->position().toPoint())) {
      emit tabTapped(i);
      return;
    }
}

// Takes the pages as children, so Qt deletes them with the view. At least one page is required,
// because the clamps on the page number need an upper bound of 0 or more.
ProjectPageView::ProjectPageView(std::vector<QWidget *> pages, QWidget *parent)
    : QWidget(parent), m_pages(std::move(pages)), m_animation(new QVariantAnimation(this)) {
  setObjectName("projectPageView");
  for (QWidget *page : m_pages)
    page->setParent(this);
  m_animation->setDuration(kAnimationMs);
  m_animation->setEasingCurve(projectTabsCurve());
  connect(m_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant &value) { setOffset(value.toDouble()); });
}

// Starts from the present offset, so a call during a running animation carries on from there
// without a jump. m_page becomes the target at once, before the pages arrive, and pageChanged is
// not emitted: the tab path has already updated the screen.
void ProjectPageView::animateToPage(int page) {
  m_page = std::clamp(page, 0, int(m_pages.size()) - 1);
  m_animation->stop();
  m_animation->setStartValue(m_offset);
  m_animation->setEndValue(double(m_page));
  m_animation->start();
}

// The single place where pages move: animation, drag and resize all come through here. Page i sits
// at (i - offset) × width, so at width 1000 and offset 0.25 page 0 is at -250 and page 1 at 750.
void ProjectPageView::setOffset(double offset) {
  m_offset = offset;
  for (size_t i = 0; i < m_pages.size(); ++i)
    m_pages[i]->setGeometry(int(std::lround((double(i) - m_offset) * width())), 0, width(),
                            height());
  emit offsetChanged(m_offset);
}

// For page turns made in the view itself. It emits the clamped m_page, even when the page stays
// the same, and the screen's handler must not animate again in answer.
void ProjectPageView::settle(int page) {
  animateToPage(page);
  emit pageChanged(m_page);
}

// The offset is in pages, not pixels, so applying it again at the new width keeps the same part in
// view.
void ProjectPageView::resizeEvent(QResizeEvent *) { setOffset(m_offset); }

void ProjectPageView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  // A press catches the pages in mid-flight, and the drag then starts from wherever they stopped.
  m_animation->stop();
  m_dragFrom = event->position();
  m_dragStartOffset = m_offset;
}

void ProjectPageView::mouseMoveEvent(QMouseEvent *event) {
  if (!m_dragFrom || width() <= 0)
    return;
  const double dx = event->position().x() - m_dragFrom->x();
  if (std::abs(dx) < kDragThreshold)
    return;
  // Minus, because dragging left must raise the offset towards the next page. The clamp stops the
  // drag at the first and last page.
  setOffset(std::clamp(m_dragStartOffset - dx / width(), 0.0, double(m_pages.size() - 1)));
}

void ProjectPageView::mouseReleaseEvent(QMouseEvent *event) {
  if (!m_dragFrom)
    return QWidget::mouseReleaseEvent(event);
  m_dragFrom.reset();
  const double moved = m_offset - m_dragStartOffset;
  // Falls back to the page nearest the start of the drag, which may be fractional if the press
  // stopped an animation. From page 0 at width 1000, a drag of 250 left gives 0.25 and turns to
  // page 1, while 150 gives 0.15 and returns to 0.
  int target = int(std::lround(m_dragStartOffset));
  if (moved > kSettleFraction)
    target = int(std::ceil(m_offset));
  else if (moved < -kSettleFraction)
    target = int(std::floor(m_offset));
  settle(target);
}

void ProjectPageView::wheelEvent(QWheelEvent *event) {
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
  // Mostly vertical movement is not for paging and goes to the base class, which leaves the event
  // to the parent.
  if (std::abs(delta.x()) <= std::abs(delta.y()))
    return QWidget::wheelEvent(event);
  // A horizontal swipe turns one page; left-going content shows the next page.
  settle(m_page + (delta.x() < 0 ? 1 : -1));
  event->accept();
}

// Takes the content as its child. The vertical policy is Fixed so that the column gives the header
// just the height it asks for, which shrinks as it collapses.
CollapsingHeader::CollapsingHeader(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content) {
  m_content->setParent(this);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Also true for content of no height, so an empty header never holds back the wheel.
bool CollapsingHeader::isWhollyCollapsed() const { return m_collapsedBy >= contentHeight(width()); }

void CollapsingHeader::collapse(int pixels) {
  // Positive pixels hide, negative ones bring back. With content 100 high and 80 hidden, another
  // 60 stops at 100.
  const int collapsedBy = std::clamp(m_collapsedBy + pixels, 0, contentHeight(width()));
  if (collapsedBy == m_collapsedBy)
    return;
  m_collapsedBy = collapsedBy;
  // Without this the surrounding layout would keep the old height, and the list below would not
  // gain or lose the difference.
  updateGeometry();
  place();
}

int CollapsingHeader::contentHeight(int width) const {
  return m_content->hasHeightForWidth() ? m_content->heightForWidth(width)
                                        : m_content->sizeHint().height();
}

QSize CollapsingHeader::sizeHint() const {
  const QSize whole = m_content->sizeHint();
  return {whole.width(), std::max(0, whole.height() - m_collapsedBy)};
}

bool CollapsingHeader::hasHeightForWidth() const { return m_content->hasHeightForWidth(); }

int CollapsingHeader::heightForWidth(int width) const {
  return std::max(0, contentHeight(width) - m_collapsedBy);
}

bool CollapsingHeader::event(QEvent *event) {
  // The content's layout changed: a card shown or hidden.
  if (event->type() == QEvent::LayoutRequest) {
    // Content that became shorter may not stay hidden by more than its new height, or wheeling
    // back would first have to work off the excess.
    m_collapsedBy = std::min(m_collapsedBy, contentHeight(width()));
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void CollapsingHeader::resizeEvent(QResizeEvent *) { place(); }

void CollapsingHeader::place() {
  // The content keeps its full height and slides up; the header's own smaller bounds clip the part
  // above.
  m_content->setGeometry(0, -m_collapsedBy, width(), contentHeight(width()));
}

ProjectScreenView::ProjectScreenView(ProjectsScreenContext context, DeviceFormFactor form,
                                     QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_form(form) {
  ensureProjectsScreenAssets();
  const bool desktop = form == DeviceFormFactor::desktop;
  const bool phone = form == DeviceFormFactor::phone;
  setObjectName(desktop ? "projectScreenDesktop"
                : phone ? "projectScreenMobile"
                        : "projectScreenTablet");
  m_logName = desktop ? "[ProjectScreenDesktop]"
              : phone ? "[ProjectScreenMobile]"
                      : "[ProjectScreenTablet]";
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Desktops create projects from the header; phones from the floating button; tablets from
  // the shell's rail. Phones open the search screen from the header; tablets drop the results
  // down from its search box.
  std::function<void()> onCreate;
  // Left empty on phones and tablets, which hides the app bar's create button there.
  if (desktop)
    onCreate = [this] { openCreateProject(); };
  std::function<void()> onSearch;
  if (phone)
    onSearch = [this] { openSearch(); };
  m_appBar = new ProjectsDesktopAppBar(
      "Projects", [this] { refreshProjects(); }, onCreate, onSearch);
  const int side = form == DeviceFormFactor::tablet ? 64 : 20;
  if (form == DeviceFormFactor::tablet) {
    m_searchBox = tavrin::searchBox([this] { openSearchCard(); });
    m_appBar->addBeforeSync(m_searchBox, 8);
    // The title lines up with the tabs and rows below it.
    m_appBar->setTitleSpacing(side);
  }
  // Without a sheet factory there is nothing to open, so the button stays visible on desktop but
  // disabled; the phone's floating button follows the same rule.
  m_appBar->newProjectButton()->setEnabled(bool(m_context.createProjectSheet));
  column->addWidget(m_appBar);
  column->addSpacing(desktop ? 22 : 16);

  m_tabs = new ProjectTabBar({"All", "In progress", "Completed"}, !desktop);
  auto *tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(side, 0, side, 0);
  // On touch the stretch lets the track fill the row; on desktop the trailing stretch takes the
  // spare room and the track keeps its label width.
  tabRow->addWidget(m_tabs, desktop ? 0 : 1);
  if (desktop)
    tabRow->addStretch(1);
  column->addLayout(tabRow);
  if (phone) {
    column->addSpacing(16);
    auto *divider = new QWidget;
    divider->setObjectName("projectsDivider");
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    followTheme(divider, [divider] {
      divider->setStyleSheet(QString("background: %1;").arg(AppTheme::current().border.name()));
    });
    column->addWidget(divider);
  }
  // Only what is put in this widget can be scrolled away: the app bar and tabs are added to the
  // column directly and stay in place.
  auto *header = new QWidget;
  auto *headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(0);
  if (!desktop && m_context.missingPhoneNudgeCard) {
    // It hides itself while the user has a number; its row then takes no space.
    m_nudge = m_context.missingPhoneNudgeCard();
    auto *nudgeRow = new QHBoxLayout;
    nudgeRow->setContentsMargins(side, 12, side, 0);
    nudgeRow->addWidget(m_nudge);
    headerColumn->addLayout(nudgeRow);
  }
  headerColumn->addSpacing(desktop ? 22 : 14);

  m_hint = new InfoHintCard("Press and hold a project to quick edit");
  auto *hintRow = new QHBoxLayout;
  hintRow->setContentsMargins(side, 0, side, 0);
  hintRow->addWidget(m_hint);
  hintRow->addStretch(1);
  headerColumn->addLayout(hintRow);
  headerColumn->addSpacing(desktop ? 22 : 8);
  m_listHeader = new CollapsingHeader(header);
  column->addWidget(m_listHeader);

  // The order must match the tab labels above and the same array in refreshHint, since a tab
  // index, a page index and a filter index are used interchangeably.
  const std::optional<ProjectStatus> filters[] = {std::nullopt, ProjectStatus::ongoing,
                                                  ProjectStatus::completed};
  std::vector<QWidget *> pages;
  for (size_t i = 0; i < m_grids.size(); ++i) {
    if (desktop)
      m_grids[i] = new ProjectsGridViewDesktop(m_context, filters[i]);
    else
      m_grids[i] = new ProjectsListView(m_context, filters[i], form == DeviceFormFactor::tablet);
    pages.push_back(m_grids[i]);
  }
  m_pages = new ProjectPageView(pages);
  column->addWidget(m_pages, 1);
  if (!desktop) {
    // Before the lists' own pull to refresh, which a wheel up takes only once the header shows.
    m_listHeader->installEventFilter(this);
    for (ProjectsCollectionView *grid : m_grids)
      grid->scrollArea()->viewport()->installEventFilter(this);
  }

  if (phone) {
    m_fab = new FloatingActionButton("New Project", "fab-projects", 52, 20, this);
    m_fab->setEnabled(bool(m_context.createProjectSheet));
    connect(m_fab, &QPushButton::clicked, this, &ProjectScreenView::openCreateProject);
  }
  if (!desktop) {
    connect(&m_context.session.list(), &ProjectsListController::stateChanged, this,
            &ProjectScreenView::refreshHint);
    // Sets the hint for the projects already loaded, as stateChanged reports only later changes.
    refreshHint();
  }

  connect(m_tabs, &ProjectTabBar::tabTapped, this, &ProjectScreenView::onTabChanged);
  connect(m_pages, &ProjectPageView::pageChanged, this, &ProjectScreenView::onPageChanged);
  connect(m_pages, &ProjectPageView::offsetChanged, m_tabs, &ProjectTabBar::setPosition);
  // The first tab is the starting one; later changes go through onTabChanged and onPageChanged.
  m_grids[0]->setCurrent(true);
  if (!desktop && m_context.onboarding) {
    m_tour = new ProjectsTour(*this, m_context, form);
    if (m_context.preferences && m_context.preferencesLoaded)
      new ProjectsTutorialPrompt(*this, m_context, form);
  }

  // Runs from the event loop, once the constructor has returned. With this as context the call is
  // dropped if the screen is destroyed first.
  QTimer::singleShot(0, this, [this] {
    m_context.session.search().onScreenOpened();
    // A null screen makes this a quiet refresh: the spinner is not started, and nothing is reset
    // at the end.
    refresh(nullptr, m_context, false);
    if (m_tour)
      runDetached(m_tour->handleProjectsUpdate(), "Following the projects for the tour");
  });
}

void ProjectScreenView::onTabChanged(int index) {
  // Must come before refreshHint, which reads the current index from the tab bar.
  m_tabs->setCurrentIndex(index);
  refreshHint();
  m_pages->animateToPage(index);
  for (size_t i = 0; i < m_grids.size(); ++i)
    m_grids[i]->setCurrent(int(i) == index);
}

// The counterpart of onTabChanged for drags and swipes. It leaves out animateToPage because settle
// has already started the animation.
void ProjectScreenView::onPageChanged(int page) {
  m_tabs->setCurrentIndex(page);
  refreshHint();
  for (size_t i = 0; i < m_grids.size(); ++i)
    m_grids[i]->setCurrent(int(i) == page);
}

void ProjectScreenView::refreshProjects() {
  // One tapped refresh at a time; the flag is cleared when refresh ends, whether it succeeded or
  // failed.
  if (m_refreshing)
    return;
  setRefreshing(true);
  qCDebug(lcProjects).noquote() << m_logName + " refresh tapped";
  refresh(this, m_context, true);
}

// The screen may be destroyed while this is suspended, so it uses no members: the context is held
// by value in the coroutine and the screen through a QPointer that turns null. Errors are caught
// and logged here, so the spinner is still taken down after a failure.
QCoro::Task<void> ProjectScreenView::refresh(QPointer<ProjectScreenView> screen,
                                             ProjectsScreenContext context, bool force) {
  try {
    co_await context.session.list().refreshProjects(force);
    // Only for a forced refresh; when the screen opens, the timer in the constructor has already
    // made this call.
    if (force)
      context.session.search().onScreenOpened();
  } catch (...) {
    qCWarning(lcProjects).noquote()
        << "[Projects] refresh failed: " + errorTextOf(std::current_exception());
  }
  if (screen)
    screen->setRefreshing(false);
}

void ProjectScreenView::setRefreshing(bool refreshing) {
  m_refreshing = refreshing;
  m_appBar->setRefreshing(refreshing);
}

void ProjectScreenView::openCreateProject() {
  if (!m_context.createProjectSheet)
    return;
  if (m_form == DeviceFormFactor::desktop) {
    ModalOptions options = projectModalOptions();
    options.isScrollControlled = true;
    Methods::openAdaptiveModal(this, m_context.createProjectSheet(), options);
    return;
  }
  // A bottom sheet at most 0.9 of the screen high, scrolling in a shorter window, that a drag
  // does not close.
  QWidget *sheet = scrollingSheet(m_context.createProjectSheet());
  // For a window 800 high the sheet may take 720. The limit is computed once, when the sheet
  // opens.
  sheet->setMaximumHeight(int(window()->height() * 0.9));
  ModalOptions options;
  options.isScrollControlled = true;
  options.enableDrag = false;
  // When there is a tour it opens the sheet itself, so that path must be given the same sheet and
  // options.
  if (m_tour)
    runDetached(m_tour->openCreateSheet(sheet, options), "Opening the new project sheet");
  else
    Methods::openAdaptiveModal(this, sheet, options);
}

void ProjectScreenView::openSearch() {
  // Search is handed the list's present projects before its screen is pushed, so that they are
  // there when it opens.
  m_context.session.search().initializeProjects(m_context.session.list().state().projects);
  Methods::pushAdaptiveRoute(this, m_context.router, "/search_project", "search_project_shell");
}

void ProjectScreenView::openSearchCard() {
  // Created on first use and kept for later openings.
  if (!m_searchResults)
    m_searchResults = new SearchResultsOverlay(m_context, m_searchBox);
  m_searchResults->open();
}

// Deleted in the destructor body, while the search box it was built with still exists; the child
// widgets go later, in the base destructor. Deleting null is harmless if the card was never
// opened.
ProjectScreenView::~ProjectScreenView() { delete m_searchResults; }

bool ProjectScreenView::eventFilter(QObject *watched, QEvent *event) {
  // Returning true ends the event here, so one wheel step moves either the header or the list, not
  // both. Everything else passes through untouched.
  if (event->type() == QEvent::Wheel && scrollHeader(*static_cast<QWheelEvent *>(event))) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool ProjectScreenView::scrollHeader(const QWheelEvent &wheel) {
  // Wheels without pixel deltas report angles, usually 120 a notch, which become 60 pixels here.
  const QPoint delta = wheel.pixelDelta().isNull() ? wheel.angleDelta() / 2 : wheel.pixelDelta();
  // Sideways movement is left for the page view to turn pages.
  if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y()))
    return false;
  if (delta.y() < 0) {
    // Judged by the list's height with the header whole, which is what the header gave it less:
    // a list tall enough under the whole header stays put under it.
    const bool shortList = m_pages->height() - m_listHeader->collapsedBy() < kShortList;
    if (!shortList || m_listHeader->isWhollyCollapsed())
      return false;
  } else {
    const QScrollBar *bar =
        m_grids[size_t(m_tabs->currentIndex())]->scrollArea()->verticalScrollBar();
    // Scrolling up brings the header back only once the current list is at its top; until then the
    // list itself scrolls.
    if (m_listHeader->collapsedBy() == 0 || bar->value() != bar->minimum())
      return false;
  }
  // Wheel down is negative, so -60 hides 60 more pixels and +60 brings 60 back.
  m_listHeader->collapse(-delta.y());
  return true;
}

SearchResultsOverlay *ProjectScreenView::searchResults() const { return m_searchResults; }

void ProjectScreenView::refreshHint() {
  if (m_form == DeviceFormFactor::desktop)
    return;
  const std::optional<ProjectStatus> filters[] = {std::nullopt, ProjectStatus::ongoing,
                                                  ProjectStatus::completed};
  const auto &projects = m_context.session.list().state().projects;
  // The hint is about pressing a project, so it goes when the current tab shows none. Hiding it
  // changes the header's layout, and CollapsingHeader::event then fits the collapsed amount to the
  // new height.
  m_hint->setVisible(!shownProjects(projects, filters[m_tabs->currentIndex()]).empty());
}

void ProjectScreenView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), screenBackground(AppTheme::current()));
}

} // namespace tavrin

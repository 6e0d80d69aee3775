/*
 * Builds the project search screen for phones and tablets in one constructor, with the form factor
 * choosing the sizes and margins. The app bar's field passes its text to the search notifier and
 * does not touch the results itself. The notifier's stateChanged comes back to follow, which fills
 * the row list, picks the page of the stack and tints the filter icon. A call queued by the
 * constructor then resets the search and focuses the field.
 */
#include "projects/ui/search_project_screen.h"

#include "app/model/app_router.h"
#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/search_results_card.h"
#include "projects/ui/sort_filter_view.h"
#include "shared/ui/toolbar_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kAppBarHeight = 66;
constexpr int kTabletAppBarHeight = 112;
constexpr int kFieldHeight = 48;
// The tablet's app bar keeps its controls 40 from the top and the sides, and its field 40 from
// the back button and 10 from the filter.
constexpr int kTabletInset = 40;
constexpr int kTabletFilterGap = 10;
// Not drawn as it stands: the light theme darkens it by a factor of 1.4, from 163 to about 116 per
// channel, and the dark theme does not use it.
constexpr QRgb kEmptyTextColor = 0xFFA3A3A3;

} // namespace

EmptySearchWidget::EmptySearchWidget(QWidget *parent) : QWidget(parent) {
  setObjectName("emptySearch");
  auto *column = new QVBoxLayout(this);
  column->addStretch(1);
  auto *picture = new QLabel;
  picture->setPixmap(AppIcons::svg("assets/svgs/project/search/folder_outline.svg", QSize(48, 48)));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  auto *text = new QLabel("No projects found");
  text->setObjectName("emptySearchText");
  text->setFont(appFont(15, 500));
  followTheme(text, [text] {
    // The grey reads on the light surface; the dark theme takes its quieter text colour.
    const QColor color = AppTheme::current().isDark ? AppTheme::current().secondaryText
                                                    : QColor::fromRgb(kEmptyTextColor).darker(140);
    text->setStyleSheet(QString("color: %1;").arg(color.name()));
  });
  column->addWidget(text, 0, Qt::AlignHCenter);
  // Sits between two equal stretches, so the picture and text stand 50 above the middle.
  column->addSpacing(100);
  column->addStretch(1);
}

SearchProjectScreenView::SearchProjectScreenView(ProjectsScreenContext context,
                                                 DeviceFormFactor form, QWidget *parent)
    : QWidget(parent), m_context(std::move(context)), m_stack(new QStackedWidget) {
  ensureProjectsScreenAssets();
  setObjectName(form == DeviceFormFactor::tablet ? "searchProjectScreenTablet"
                                                 : "searchProjectScreenMobile");
  // The callbacks below hold the notifier by reference, so it must live for as long as they can
  // run.
  ProjectSearchLocalNotifier &search = m_context.session.search();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const bool tablet = form == DeviceFormFactor::tablet;
  auto *bar = new QWidget;
  bar->setObjectName("searchAppBar");
  bar->setFixedHeight(tablet ? kTabletAppBarHeight : kAppBarHeight);
  // On tablets the bottom margin is what is left over, 112 - 40 - 48 = 24, so the field fits
  // exactly. On phones 66 - 8 - 8 leaves 50 for the field's 48.
  auto *row = new QHBoxLayout(bar);
  if (tablet)
    row->setContentsMargins(kTabletInset, kTabletInset, kTabletInset,
                            kTabletAppBarHeight - kTabletInset - kFieldHeight);
  else
    row->setContentsMargins(10, 8, 16, 8);
  // The layout puts this 8 between widgets even where a spacer stands between them, so the
  // tablet's spacers add only the rest: 40 - 8 = 32 after the back button and 10 - 8 = 2 before
  // the filter.
  row->setSpacing(8);
  QToolButton *back = appBarIconButton("searchBack", "Back");
  followTheme(back, [back] {
    back->setIcon(QIcon(AppIcons::svg("assets/svgs/arrow_lefts.svg", back->iconSize(),
                                      AppTheme::current().onSurface)));
  });
  AppRouter &router = m_context.router;
  connect(back, &QToolButton::clicked, this, [&router] { router.pop(); });
  row->addWidget(back, 0, Qt::AlignTop);
  if (tablet)
    row->addSpacing(kTabletInset - row->spacing());
  // The callbacks go by position. The third passes an empty text through the same call as typing
  // does.
  m_field = new ProjectSearchField("Search for a project",
                                   {[&search](const QString &text) { search.onChangeText(text); },
                                    [&search](const QString &text) { search.onSubmit(text); },
                                    [&search] { search.onChangeText(QString()); }});
  m_field->setFixedHeight(kFieldHeight);
  row->addWidget(m_field, 1);
  if (tablet)
    row->addSpacing(kTabletFilterGap - row->spacing());
  m_filter = appBarIconButton("filterButton", "Filter");
  connect(m_filter, &QToolButton::clicked, this, [this, &search] { showSortFilter(this, search); });
  // The icon's colour is fixed when it is rendered, so a new theme needs a new icon. m_filter must
  // be set before this.
  followTheme(m_filter, [this] { refreshFilterIcon(); });
  row->addWidget(m_filter, 0, Qt::AlignTop);
  column->addWidget(bar);

  auto *loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new AdaptiveIndicator(28), 0, Qt::AlignCenter);
  // The pages are added in the order of View (loading 0, empty 1, results 2), because view() and
  // follow convert between index and enum by a plain cast. A new page has to go into both at the
  // same place.
  m_stack->addWidget(loading);
  m_stack->addWidget(new EmptySearchWidget);
  auto *scroll = new QScrollArea;
  scroll->setAccessibleName("Search results");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *results = new QWidget;
  auto *rows = new QVBoxLayout(results);
  scroll->setWidget(results);
  // Phone rows pad themselves 20 on the left, and on tablets 64 on both sides.
  std::optional<QMargins> rowPadding;
  if (tablet) {
    rows->setContentsMargins(kTabletInset, 24, kTabletInset, 24);
    rowPadding = ProjectSlidableItemMobile::kTabletPadding;
  } else {
    // The 20 on the right matches the 20 that the rows bring along on the left.
    rows->setContentsMargins(0, 16, 20, 16);
  }
  rows->setSpacing(0);
  // SearchRowList counts on this stretch as the last item: it inserts rows before it and leaves it
  // in place when it clears them. It also keeps a few rows at the top.
  rows->addStretch(1);
  m_list = new SearchRowList(scroll, rows, this, m_context, rowPadding);
  m_stack->addWidget(scroll);
  column->addWidget(m_stack, 1);

  // Connected after m_list and the pages exist, since follow uses both.
  connect(&search, &ProjectSearchLocalNotifier::stateChanged, this,
          &SearchProjectScreenView::follow);
  // The signal tells only of later changes, so the state the notifier already holds is shown by
  // hand.
  follow();
  // After the first frame: an empty query with the default sort and filter.
  QTimer::singleShot(0, this, [this, &search] {
    // The timer has this screen as its context, so Qt drops the call if the screen is destroyed
    // first.
    m_field->lineEdit()->clear();
    search.onScreenOpened();
    search.resetFilters();
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
  });
}

SearchProjectScreenView::View SearchProjectScreenView::view() const {
  return static_cast<View>(m_stack->currentIndex());
}

// Holds the rows built so far, which can be fewer than the matches, because the list builds them
// in batches.
std::vector<ProjectSlidableItemMobile *> SearchProjectScreenView::rows() const {
  return m_list->rows();
}

void SearchProjectScreenView::refreshFilterIcon() {
  m_filter->setIcon(searchFilterIcon(m_filter->iconSize(), m_tinted));
}

void SearchProjectScreenView::follow() {
  const ProjectSearchState &state = m_context.session.search().state();
  // The icon is rendered again only when the tint changes, not at each new state.
  if (m_tinted != state.filtersApplied) {
    m_tinted = state.filtersApplied;
    refreshFilterIcon();
  }
  if (state.isLoading) {
    // Drops the old rows while the search runs, so rows() is empty for as long as the loading page
    // shows.
    m_list->show({});
    m_stack->setCurrentIndex(int(View::loading));
    return;
  }
  m_list->show(state.filteredProjects);
  m_stack->setCurrentIndex(int(state.filteredProjects.empty() ? View::empty : View::results));
}

SearchProjectScreenMobile::SearchProjectScreenMobile(ProjectsScreenContext context, QWidget *parent)
    : SearchProjectScreenView(std::move(context), DeviceFormFactor::phone, parent) {}

SearchProjectScreenTablet::SearchProjectScreenTablet(ProjectsScreenContext context, QWidget *parent)
    : SearchProjectScreenView(std::move(context), DeviceFormFactor::tablet, parent) {}

} // namespace tavrin

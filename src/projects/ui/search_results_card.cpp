#include "projects/ui/search_results_card.h"

#include "app/ui/accessible_press.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "projects/model/project_search_local_notifier.h"
#include "projects/model/projects_session.h"
#include "projects/ui/project_slidable_item.h"
#include "projects/ui/project_widgets.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/sort_filter_view.h"

#include <QDebug>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {
namespace {

constexpr int kBoxWidth = 286;
constexpr int kBoxHeight = 48;
constexpr double kCardRadius = 28;

} // namespace

QIcon searchFilterIcon(QSize size, bool filtersApplied) {
  const AppTheme &theme = AppTheme::current();
  return QIcon(AppIcons::svg("assets/svgs/project/search/filter.svg", size,
                             filtersApplied ? theme.accentText : theme.onSurface));
}

void showSearchRows(QVBoxLayout *rows, QWidget *host, const ProjectsScreenContext &context,
                    const std::vector<Project> &projects, std::optional<QMargins> padding) {
  while (rows->count() > 1) {
    QLayoutItem *item = rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  int at = 0;
  for (const Project &project : projects) {
    auto *row = new ProjectSlidableItemMobile(projectRowServices(host, context), project);
    row->setObjectName("project_" + project.uid);
    if (padding)
      row->setOuterPadding(*padding);
    rows->insertWidget(at++, row);
  }
}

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
    : QWidget(parent), m_context(std::move(context)), m_list(new QWidget),
      m_rows(new QVBoxLayout(m_list)) {
  setObjectName("searchResultsCard");
  ProjectSearchLocalNotifier &search = m_context.session.search();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(0);
  m_field = new ProjectSearchField(
      "Search", {[&search, onVisibilityInput](const QString &text) {
                   search.onChangeText(text);
                   onVisibilityInput();
                 },
                 [&search](const QString &text) { search.onSubmit(text); },
                 [this, &search, onVisibilityInput] {
                   search.resetFilters();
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
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(m_list);
  m_list->setAutoFillBackground(false); // setWidget turned it on
  m_rows->setContentsMargins(0, 0, 0, 0);
  m_rows->setSpacing(10);
  m_rows->addStretch(1);
  column->addWidget(scroll, 1);

  followTheme(this, [this] {
    const AppTheme &theme = AppTheme::current();
    m_header->setStyleSheet(
        QString("color: %1;")
            .arg(theme.isDark ? theme.secondaryText.name()
                              : readableOn(QColor::fromRgba(kLightHeaderText),
                                           QColor::fromRgba(kLightBackground))
                                    .name()));
    refreshFilterIcon();
  });
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 26));
  shadow->setOffset(0, 18);
  shadow->setBlurRadius(40);
  setGraphicsEffect(shadow);
  connect(&search, &ProjectSearchLocalNotifier::stateChanged, this, &SearchResultsCard::follow);
  follow();
}

std::vector<ProjectSlidableItemMobile *> SearchResultsCard::rows() const {
  const auto found = m_list->findChildren<ProjectSlidableItemMobile *>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

void SearchResultsCard::fitScreen(int screenHeight) {
  setFixedSize(kWidth, std::min(int(screenHeight * kScreenShare), kMaxHeight));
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
  m_header->setText(QString::number(state.filteredProjects.size()) + " search result");
  showSearchRows(m_rows, this, m_context, state.filteredProjects, QMargins());
}

void SearchResultsCard::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme &theme = AppTheme::current();
  painter.setPen(QPen(theme.border, 1));
  painter.setBrush(theme.isDark ? theme.surface : QColor::fromRgba(kLightBackground));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius,
                          kCardRadius);
}

SearchResultsOverlay::SearchResultsOverlay(ProjectsScreenContext context, QWidget *anchor)
    : QWidget(anchor->window()), m_anchor(anchor),
      m_card(new SearchResultsCard(std::move(context), [this] { updateVisibility(); }, this)) {
  setObjectName("searchResultsOverlay");
  parentWidget()->installEventFilter(this);
  m_card->searchField()->lineEdit()->installEventFilter(this);
  hide();
}

void SearchResultsOverlay::open() {
  qDebug().noquote() << "CompositedTransformTarget tap";
  place();
  show();
  raise();
  // After the frame, once the card is on screen.
  QTimer::singleShot(0, this, [this] {
    m_card->searchField()->lineEdit()->setFocus(Qt::MouseFocusReason);
  });
}

void SearchResultsOverlay::updateVisibility() {
  const QLineEdit *edit = m_card->searchField()->lineEdit();
  const bool visible = edit->hasFocus() || !edit->text().trimmed().isEmpty();
  if (visible == isVisible())
    return;
  if (visible) {
    place();
    show();
    raise();
  } else {
    hide();
  }
}

void SearchResultsOverlay::place() {
  QWidget *window = parentWidget();
  setGeometry(window->rect());
  m_card->fitScreen(window->height());
  if (!m_anchor)
    return;
  const QPoint topRight = m_anchor->mapTo(window, QPoint(m_anchor->width(), 0));
  m_card->move(topRight.x() - m_card->width(), topRight.y());
}

void SearchResultsOverlay::mousePressEvent(QMouseEvent *event) {
  // Beside the card: the field lets go of the focus, and the card closes unless it holds text.
  event->accept();
  m_card->searchField()->lineEdit()->clearFocus();
  updateVisibility();
}

bool SearchResultsOverlay::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
    place();
  else if (watched == m_card->searchField()->lineEdit() && event->type() == QEvent::FocusOut &&
           static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
    QTimer::singleShot(0, this, &SearchResultsOverlay::updateVisibility);
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin

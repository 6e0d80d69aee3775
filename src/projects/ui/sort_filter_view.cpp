/*
 * Lets the user pick an order and a status for the project search and hands both over together.
 * The chips write to two strings held by the view, and showSelection sets the checked state of the
 * chips from those strings, so a tap changes nothing in the notifier until Apply is pressed. A
 * choice is kept as the label of its chip: sortLabel and statusLabel turn the notifier's state
 * into labels when the sheet is built, and sortFromLabel and statusFromLabel turn them back on
 * applying. Reset passes the two strings by and calls the notifier directly.
 */
#include "projects/ui/sort_filter_view.h"

#include "accounts/ui/account_context.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "projects/model/project_search_local_notifier.h"
#include "shared/ui/sheet_support.h"
#include "shared/ui/text_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {

QString sortLabel(SortOption option) {
  switch (option) {
  case SortOption::newest:
    return "Newest";
  case SortOption::oldest:
    return "Oldest";
  case SortOption::name:
    break;
  }
  return "Name";
}

QString statusLabel(std::optional<ProjectStatus> status) {
  if (status == ProjectStatus::ongoing)
    return "Ongoing";
  if (status == ProjectStatus::completed)
    return "Completed";
  return "All";
}

// The inverse of sortLabel. A label that is neither "Name" nor "Newest" reads as oldest, so a
// label added to kSortLabels needs a branch here and in sortLabel.
SortOption sortFromLabel(const QString &label) {
  if (label == "Name")
    return SortOption::name;
  if (label == "Newest")
    return SortOption::newest;
  return SortOption::oldest;
}

// The inverse of statusLabel: no filter is the empty optional, shown as "All", and an unknown
// label also reads as no filter.
std::optional<ProjectStatus> statusFromLabel(const QString &label) {
  if (label == "Ongoing")
    return ProjectStatus::ongoing;
  if (label == "Completed")
    return ProjectStatus::completed;
  return std::nullopt;
}

QString chipStyle() {
  const AppTheme &theme = AppTheme::current();
  const QColor accent = theme.palette.color(QPalette::Highlight);
  QColor tint = accent;
  tint.setAlphaF(theme.isDark ? 0.25 : 0.1);
  // The checked label in the accent's hue, shaded to read on the tint over the sheet.
  const QColor checked = readableOn(accent, composite(tint, theme.card));
  return QString("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                 " border-radius: 18px; padding: 0 16px; }"
                 "QPushButton:checked { background: %3; color: %4; border-color: %4; }")
      .arg(theme.onSurface.name(), theme.border.name(), tint.name(QColor::HexArgb), checked.name());
}

} // namespace

SortFilterView::SortFilterView(ProjectSearchLocalNotifier &search, QWidget *parent)
    : QWidget(parent), m_search(search), m_sort(sortLabel(search.state().sortOption)),
      m_status(statusLabel(search.state().statusFilter)), m_reset(new QPushButton("Reset")),
      m_apply(new PrimaryButton("Apply Filters")) {
  setObjectName("sortFilterView");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 29, 16, 29);
  column->setSpacing(0);
  const SheetHeader header = makeSheetHeader(this, "Filter");
  column->addLayout(header.row);
  column->addSpacing(24);
  column->addWidget(textLabel("SORT BY", 13, 600, "sortHeading"));
  column->addSpacing(8);
  column->addWidget(chipGroup(kSortLabels, &m_sort));
  column->addSpacing(32);
  column->addWidget(textLabel("STATUS", 13, 600, "statusHeading"));
  column->addSpacing(8);
  column->addWidget(chipGroup(kStatusLabels, &m_status));
  column->addSpacing(32);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  m_reset->setObjectName("resetButton");
  m_reset->setProperty("variant", "outlined");
  m_reset->setFixedHeight(56);
  m_reset->setCursor(Qt::PointingHandCursor);
  m_apply->setObjectName("applyFiltersButton");
  m_apply->setFixedHeight(56);
  buttons->addWidget(m_reset, 1);
  buttons->addWidget(m_apply, 2);
  column->addLayout(buttons);
  // Runs after both chipGroup calls, since it goes through m_chips, which they fill.
  showSelection();
  closeWithOwner(this, &search);

  connect(m_reset, &QPushButton::clicked, this, [this] {
    m_search.resetFilters();
    ModalOverlay::pop(this);
  });
  connect(m_apply, &QPushButton::clicked, this, [this] {
    // Both choices are set before the task starts, so applyFilters finds them together.
    m_search.setSortOption(sortFromLabel(m_sort));
    m_search.setStatusFilter(statusFromLabel(m_status));
    auto apply = [](QPointer<SortFilterView> view,
                    ProjectSearchLocalNotifier &search) -> QCoro::Task<void> {
      // The sheet may be closed while this runs, so the view is held by a QPointer and checked
      // afterwards. An exception skips the pop and leaves the sheet open.
      co_await search.applyFilters();
      if (view)
        ModalOverlay::pop(view);
    };
    runDetached(apply(this, m_search), "Applying the search filters");
  });
}

QWidget *SortFilterView::chipGroup(const QStringList &labels, QString *selected) {
  auto *group = new QWidget;
  auto *row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (const QString &label : labels) {
    auto *chip = new QPushButton(label);
    chip->setObjectName("choiceChip");
    chip->setCheckable(true);
    chip->setFixedHeight(36);
    chip->setFont(appFont(14, 500));
    chip->setCursor(Qt::PointingHandCursor);
    followTheme(chip, [chip] { chip->setStyleSheet(chipStyle()); });
    // `selected` points at m_sort or m_status, so one handler serves both groups.
    connect(chip, &QPushButton::clicked, this, [this, selected, label] {
      *selected = label;
      showSelection();
    });
    m_chips[label] = chip;
    row->addWidget(chip);
  }
  row->addStretch(1);
  return group;
}

void SortFilterView::showSelection() {
  // Both groups share one map, which works because no label occurs in both lists. Qt unchecks a
  // checked chip when it is clicked; setting the state from the strings checks it again, so a
  // group can't end up without a choice.
  for (const auto &[label, chip] : m_chips)
    chip->setChecked(label == m_sort || label == m_status);
}

void showSortFilter(QWidget *context, ProjectSearchLocalNotifier &search) {
  ModalOptions options;
  options.isScrollControlled = true;
  options.borderRadius = ModalOverlay::kSheetRadius;
  openScrollingSheet(context, new SortFilterView(search), options);
}

} // namespace tavrin

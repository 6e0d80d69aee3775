/*
 * Shows the measurements of the active page as a list that can be reordered, edited and cleared,
 * along with a small centred header carrying a count. A change of the active page or of the
 * pricing runs refresh, which copies the measurements and hands LazyColumn a key and callbacks per
 * row; makeRow builds a row when the column asks for it. Row signals come back as indexes into
 * that copy, so the copy and the rows have to be replaced together. Dragging goes from dragRow to
 * dropRow and then, through the event queue, to reorder, which writes to the page's measurements.
 * On a phone the host reports the visible band; otherwise the list's own scroll area does.
 */
#include "canvas/ui/measurements_list_view.h"

#include "accounts/model/preferences_local_notifier.h"
#include "app/model/snackbar_service.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/canvas_ui_assets.h"
#include "canvas/ui/confirm_delete_measurement.h"
#include "canvas/ui/lazy_column.h"
#include "canvas/ui/measurement_label_adjust_dialog.h"
#include "canvas/ui/open_page_pricing.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace tavrin {

namespace {

constexpr QRgb kClearAllColor = 0xFFFF3B30;
constexpr QRgb kCollapsedTitleColor = 0xFFBABABA;
constexpr int kRowEstimate = 44;
constexpr int kHeaderGap = 8;
// A band end below any real list. Half the largest int leaves room to add a row offset without
// overflow.
constexpr int kEveryRow = std::numeric_limits<int>::max() / 2;

QColor listAccent() { return AppColors::blue(500); }

QString listRowKey(const CanvasMeasurement &measurement, int index) {
  // The index keeps keys distinct even if a uid repeats: uid "a" at position 2 gives "a#2". A
  // measurement that moves therefore gets a new key, and every lookup must build the key from the
  // current index.
  return measurement.uid + '#' + QString::number(index);
}

// Both references are used after the suspension, so the notifier and the snackbar service must
// outlive the coroutine.
QCoro::Task<void> storeOrder(FileMeasurementsLocalNotifier &pageMeasurements,
                             SnackbarService &snackbar, int oldIndex, int newIndex) {
  try {
    co_await pageMeasurements.reorderMeasurements(oldIndex, newIndex);
  } catch (const std::exception &error) {
    snackbar.show("Error updating order: " + QString::fromUtf8(error.what()));
  }
}

} // namespace

CollapsedMeasurementsHeader::CollapsedMeasurementsHeader(int count, QWidget *parent)
    : QWidget(parent), m_count(count), m_title(new QLabel(QStringLiteral("Measurements"))),
      m_badge(new QLabel) {
  setAccessibleName(QStringLiteral("Measurements"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, kPaddingY, 0, kPaddingY);
  row->setSpacing(12);
  m_title->setFont(titleFont());
  m_badge->setFont(appFont(12, 600));
  m_badge->setFixedSize(kBadge, kBadge);
  m_badge->setAlignment(Qt::AlignCenter);
  followTheme(this, [this] {
    const QColor surface = AppTheme::current().surface;
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText,
                     readableOn(QColor::fromRgba(kCollapsedTitleColor), surface));
    m_title->setPalette(palette);
    palette = m_badge->palette();
    // The count is drawn over a translucent circle, so its contrast is worked out against that
    // tint blended with the surface, not against the surface alone.
    palette.setColor(QPalette::WindowText,
                     readableOn(listAccent(), composite(badgeFill(), surface)));
    m_badge->setPalette(palette);
  });
  row->addStretch();
  row->addWidget(m_title);
  row->addWidget(m_badge, 0, Qt::AlignVCenter);
  row->addStretch();
  setCount(count);
}

QFont CollapsedMeasurementsHeader::titleFont() { return appFont(16, 600); }

int CollapsedMeasurementsHeader::heightHint() {
  // Repeats the constructor's margins, title font and badge size so that the height is known
  // without an instance. A change to that layout has to be made here too.
  return 2 * kPaddingY + std::max(QFontMetrics(titleFont()).height(), kBadge);
}

QColor CollapsedMeasurementsHeader::badgeFill() {
  QColor fill = listAccent();
  fill.setAlphaF(0.1);
  return fill;
}

void CollapsedMeasurementsHeader::setCount(int count) {
  m_count = count;
  m_badge->setText(QString::number(count));
  setAccessibleDescription(QString::number(count));
}

// The badge's circle, under its count.
void CollapsedMeasurementsHeader::paintEvent(QPaintEvent *) {
  // A parent paints before its children, so the circle ends up beneath the label's digits. The
  // badge has a fixed square size, which keeps the ellipse round.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(badgeFill());
  painter.drawEllipse(QRectF(m_badge->geometry()));
}

MeasurementsListView::MeasurementsListView(MeasurementsListServices services,
                                           DeviceFormFactor formFactor, EditAction onEdit,
                                           CloseAction onClose, QWidget *parent)
    : QWidget(parent), m_services(services), m_formFactor(formFactor), m_onEdit(std::move(onEdit)),
      m_onClose(std::move(onClose)), m_title(new QLabel(QStringLiteral("Measurements"))),
      m_toggle(new QToolButton), m_rows(new LazyColumn), m_dropLine(new QWidget) {
  ensureCanvasUiAssets();
  setAccessibleName(QStringLiteral("Measurements"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  // The header is built for every form factor and merely hidden on desktop, so refreshHeader and
  // refreshToggle can use its buttons without null checks.
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("measurementsHeader"));
  auto *headerRow = new QHBoxLayout(header);
  m_headerRow = headerRow;
  headerRow->setContentsMargins(0, 10, 0, 10);
  headerRow->setSpacing(kHeaderGap);
  // Without a close callback no button is made, and m_close must not be taken for granted
  // elsewhere.
  if (m_onClose) {
    m_close = new TavrinCircleIconButton(QStringLiteral("assets/svgs/shared/close.svg"),
                                         std::nullopt, 32);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    headerRow->addWidget(m_close);
  }
  m_title->setFont(appFont(16, 700));
  // Ignoring the title's width hint lets it shrink below its text, so it cannot push the buttons
  // out of a narrow header.
  m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerRow->addWidget(m_title, 1);
  m_toggle->setAutoRaise(true);
  m_toggle->setCursor(Qt::PointingHandCursor);
  m_toggle->setIconSize({20, 20});
  m_toggle->setFixedSize(32, 32);
  m_toggle->setCheckable(true);
  headerRow->addWidget(m_toggle);
  // Listens to clicked rather than toggled: refreshToggle calls setChecked, which emits toggled
  // but not clicked, so showing the stored state does not write it back. The new value comes from
  // the preference, not from the button's own check state.
  connect(m_toggle, &QToolButton::clicked, this, [this] {
    if (auto *preferences = m_services.preferences)
      runDetached(preferences->setShowMeasurementText(!preferences->state().showMeasurementText),
                  QStringLiteral("Switching measurement values"));
  });
  m_clearAll = new QPushButton(QStringLiteral("Clear All"));
  // The style sheet below selects the button by this name, so the two must change together.
  m_clearAll->setObjectName(QStringLiteral("clearAllButton"));
  m_clearAll->setAccessibleName(QStringLiteral("Clear All"));
  m_clearAll->setCursor(Qt::PointingHandCursor);
  m_clearAll->setFont(appFont(13, 600));
  followTheme(m_clearAll, [clearAll = m_clearAll] {
    const QColor red = QColor::fromRgba(kClearAllColor);
    QColor fill = red;
    fill.setAlphaF(0.2);
    // The text sits on 20% red over the surface, so its colour is checked against that blend.
    const QColor ink = readableOn(red, composite(fill, AppTheme::current().surface));
    clearAll->setStyleSheet(
        QStringLiteral("#clearAllButton { color: %1; background: %2; border: none; "
                       "border-radius: 12px; padding: 6px 12px; }")
            .arg(ink.name(), fill.name(QColor::HexArgb)));
  });
  connect(m_clearAll, &QPushButton::clicked, this, &MeasurementsListView::confirmClearAll);
  headerRow->addWidget(m_clearAll);
  if (m_formFactor != DeviceFormFactor::desktop)
    column->addWidget(header);
  else
    header->hide();

  m_rows->setSpacing(m_formFactor == DeviceFormFactor::phone ? 0 : 2);
  if (isPlainList())
    m_rows->setContentsMargins(8, 0, 8, 0);
  // A phone list has no scroll area of its own and takes its full height. Its host is expected to
  // pass the visible part through setVisibleBand.
  if (m_formFactor == DeviceFormFactor::phone) {
    column->addWidget(m_rows);
    column->addStretch();
  } else {
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setAccessibleName(QStringLiteral("Measurements list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_rows);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget, which turns the background filling of its widget on; set earlier,
    // this would be undone.
    m_rows->setAutoFillBackground(false);
    // A resize can change the visible height without moving the scroll bar, so valueChanged alone
    // would leave the band too short.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MeasurementsListView::followScroll);
    column->addWidget(m_scroll, 1);
  }
  // The line is a child of the rows but in no layout: it is placed by hand in their coordinates
  // and scrolls along with them.
  m_dropLine->setParent(m_rows);
  m_dropLine->setFixedHeight(2);
  m_dropLine->setAutoFillBackground(true);
  QPalette linePalette = m_dropLine->palette();
  linePalette.setColor(QPalette::Window, listAccent());
  m_dropLine->setPalette(linePalette);
  m_dropLine->hide();

  followTheme(this, [this] { refreshToggle(); });
  connect(&m_services.rows.activePage, &StateHolderSignals::changed, this,
          &MeasurementsListView::refresh);
  if (m_services.pricing) {
    // Has to be set before the first refresh, since makeRow passes m_services.rows to the rows it
    // builds.
    m_services.rows.pricingDoc = m_services.pricing->reader();
    connect(m_services.pricing, &OpenPagePricing::changed, this, &MeasurementsListView::refresh);
  }
  if (m_services.preferences)
    connect(m_services.preferences, &PreferencesLocalNotifier::stateChanged, this,
            &MeasurementsListView::refreshToggle);
  refresh();
}

MeasurementsListView::~MeasurementsListView() = default;

bool MeasurementsListView::isPlainList() const { return m_formFactor != DeviceFormFactor::desktop; }

MeasurementListItem *MeasurementsListView::itemAt(int index) const {
  if (index < 0 || index >= int(m_measurements.size()))
    return nullptr;
  // The cast holds because makeRow is the only source of rows and returns a MeasurementListItem.
  // Callers check for null, as a row may not be built at the moment.
  return static_cast<MeasurementListItem *>(m_rows->made(listRowKey(m_measurements[index], index)));
}

void MeasurementsListView::setVisibleBand(int top, int bottom) {
  // From now on refresh leaves the band alone instead of asking for all rows.
  m_bandSet = true;
  // The band arrives in this view's coordinates and the column wants its own: with the rows at y
  // 52, a band of 100 to 500 becomes 48 to 448.
  m_rows->setVisibleBand(top - m_rows->y(), bottom - m_rows->y());
}

void MeasurementsListView::refresh() {
  const auto &page = m_services.rows.activePage.value();
  // No active page gives an empty list, which also hides the header's buttons.
  m_measurements = page ? page->measurements : std::vector<CanvasMeasurement>{};
  // A drag under way ends here, because its index refers to the list just replaced. Later moves
  // and the release of that drag are then ignored.
  m_dragged.reset();
  m_dropLine->hide();
  std::vector<LazyColumn::Row> rows;
  rows.reserve(m_measurements.size());
  // The callbacks capture the index, not the measurement, and read m_measurements when they run.
  // That is why the copy above is replaced before setRows installs new callbacks.
  for (int index = 0; index < int(m_measurements.size()); ++index)
    rows.push_back({listRowKey(m_measurements[index], index), kRowEstimate, 0,
                    [this, index] { return makeRow(index); },
                    [this, index](QWidget *row) {
                      static_cast<MeasurementListItem *>(row)->setMeasurement(
                          m_measurements[index]);
                    }});
  m_rows->setRows(std::move(rows));
  // With neither a scroll area nor a band from the host, nothing says what is visible, so all rows
  // are asked for.
  if (!m_scroll && !m_bandSet)
    m_rows->setVisibleBand(0, kEveryRow);
  // The scroll bar may not move when the rows change, so the band is given again by hand.
  followScroll();
  refreshHeader();
}

void MeasurementsListView::refreshHeader() {
  const bool any = !m_measurements.empty();
  // Without preferences there is nothing to switch, so the toggle stays hidden even when there are
  // measurements.
  m_toggle->setVisible(any && m_services.preferences);
  m_clearAll->setVisible(any);
}

void MeasurementsListView::refreshToggle() {
  const bool shown = m_services.preferences && m_services.preferences->state().showMeasurementText;
  const QString tip = shown ? QStringLiteral("Hide measurement values on the plan")
                            : QStringLiteral("Show measurement values on the plan");
  // A click has already flipped the checkable button by itself; this puts it back in line with the
  // stored preference.
  m_toggle->setChecked(shown);
  m_toggle->setToolTip(tip);
  m_toggle->setAccessibleName(tip);
  m_toggle->setIcon(AppIcons::svg(shown ? "assets/svgs/calculator/eye_open.svg"
                                        : "assets/svgs/calculator/eye_off.svg",
                                  {20, 20}, AppTheme::current().onSurface));
  QColor fill = listAccent();
  fill.setAlphaF(0.12);
  m_toggle->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 16px; background: %1; }")
          .arg(shown ? fill.name(QColor::HexArgb) : QStringLiteral("transparent")));
}

void MeasurementsListView::followScroll() {
  if (!m_scroll)
    return;
  const int top = m_scroll->verticalScrollBar()->value();
  const int height = m_scroll->viewport()->height();
  // Half a viewport is added on either side so that rows exist before they scroll into view. At
  // offset 1000 with a height of 600 the band is 700 to 1900; at offset 0 it starts at -300.
  m_rows->setVisibleBand(top - height / 2, top + height + height / 2);
}

QWidget *MeasurementsListView::makeRow(int index) {
  MeasurementListItem::Options options;
  options.desktop = m_formFactor == DeviceFormFactor::desktop;
  options.canDelete = true;
  options.canEdit = bool(m_onEdit);
  // Desktop rows show their handle only with the flag: the reorderable list gives it to them
  // too, or none of its rows could be dragged.
  options.dragHandle = true;
  // Label adjustment is offered on phones only; elsewhere the option keeps its default.
  if (m_formFactor == DeviceFormFactor::phone)
    options.adjustLabel = showMeasurementLabelAdjustDialog;
  auto *item =
      new MeasurementListItem(m_services.rows, m_measurements[index], index, std::nullopt, options);
  connect(item, &MeasurementListItem::deleteRequested, this, &MeasurementsListView::confirmDelete);
  connect(item, &MeasurementListItem::editRequested, this,
          [this](const CanvasMeasurement &measurement) {
            if (m_onEdit)
              m_onEdit(measurement);
          });
  connect(item, &MeasurementListItem::dragStarted, this, &MeasurementsListView::dragRow);
  // A move carries only a position, so the row comes from m_dragged. When refresh has ended the
  // drag, the -1 fails dragRow's range check and the move does nothing.
  connect(item, &MeasurementListItem::dragMoved, this,
          [this](QPointF global) { dragRow(m_dragged.value_or(-1), global); });
  connect(item, &MeasurementListItem::dragEnded, this, &MeasurementsListView::dropRow);
  return item;
}

namespace {
// The index a row dropped at `y` (the rows' coordinates) takes: before the first row whose middle
// is below it, else last.
int dropIndexAt(const LazyColumn &rows, const std::vector<CanvasMeasurement> &measurements,
                double y) {
  // The result is an insertion slot from 0 to `count`, counted with the dragged row still in its
  // place. An empty list gives 0.
  const int count = int(measurements.size());
  for (int index = 0; index < count; ++index) {
    const int top = rows.topOf(listRowKey(measurements[index], index));
    // A row reaches to the top of the next one, so the spacing between them belongs to it and no
    // position falls into a gap.
    const int bottom = index + 1 < count
                           ? rows.topOf(listRowKey(measurements[index + 1], index + 1))
                           : rows.contentHeight();
    // With row tops at 0, 44 and 88, a `y` of 50 passes the first middle at 22 and stops before
    // the second at 66, giving 1. A `y` of 200 passes all three and gives 3.
    if (y < (top + bottom) / 2.0)
      return index;
  }
  return count;
}
} // namespace

void MeasurementsListView::dragRow(int index, QPointF global) {
  if (index < 0 || index >= int(m_measurements.size()))
    return;
  // Both the start and the moves of a drag come through here; only the first call records the row
  // and lifts it with a shadow, which the row then owns.
  if (!m_dragged) {
    m_dragged = index;
    if (auto *row = itemAt(index)) {
      auto *lift = new QGraphicsDropShadowEffect;
      lift->setBlurRadius(4);
      lift->setOffset(0, 1);
      lift->setColor(QColor(0, 0, 0, 26));
      row->setGraphicsEffect(lift);
    }
  }
  const double y = m_rows->mapFromGlobal(global).y();
  const int target = dropIndexAt(*m_rows, m_measurements, y);
  // Slot `count` has no row to take a top from, so the line goes to the end of the content, 2 px
  // up to stay inside it.
  const int lineY = target < int(m_measurements.size())
                        ? m_rows->topOf(listRowKey(m_measurements[target], target))
                        : m_rows->contentHeight() - 2;
  // The line straddles the boundary, one pixel up from the row's top. For slot 0 that would be -1,
  // hence the clamp.
  m_dropLine->setGeometry(0, std::max(0, lineY - 1), m_rows->width(), 2);
  m_dropLine->show();
  // Rows built during the drag are stacked above older siblings, so the line is raised again on
  // each move.
  m_dropLine->raise();
}

void MeasurementsListView::dropRow(QPointF global) {
  if (!m_dragged)
    return;
  const int from = *m_dragged;
  // The index is saved first and the drag closed before anything else, so a repeated release finds
  // nothing to drop.
  m_dragged.reset();
  m_dropLine->hide();
  // Setting no effect deletes the shadow made in dragRow. The row may be gone if it is no longer
  // built.
  if (auto *row = itemAt(from))
    row->setGraphicsEffect(nullptr);
  const int to = dropIndexAt(*m_rows, m_measurements, m_rows->mapFromGlobal(global).y());
  // The new order rebuilds the rows, the handle's among them: not while its release runs.
  QMetaObject::invokeMethod(
      this, [this, from, to] { reorder(from, to); }, Qt::QueuedConnection);
}

void MeasurementsListView::reorder(int oldIndex, int newIndex) {
  // storeOrder reports standard exceptions in the snackbar itself, so a failed write does not
  // reach the detached runner as one.
  runDetached(storeOrder(m_services.pageMeasurements, m_services.rows.snackbar, oldIndex, newIndex),
              QStringLiteral("Reordering measurements"));
}

void MeasurementsListView::confirmDelete(int index) {
  // An index outside the current list is ignored, so no dialog opens for a row that has no
  // measurement.
  if (index < 0 || index >= int(m_measurements.size()))
    return;
  confirmDeleteMeasurement(this, m_services.handlers, m_measurements[index]);
}

void MeasurementsListView::confirmClearAll() {
  // The work captures this pointer instead of the view, so it does not depend on the view still
  // existing when the user confirms.
  FileMeasurementsLocalNotifier *list = &m_services.pageMeasurements;
  showConfirmedWork(
      this,
      {"assets/svgs/delete_fill.svg", "Clear All Measurements",
       "Are you sure you want to clear all measurements?", "Yes, Delete", "No, Go back"},
      [list]() -> QCoro::Task<void> { return list->clearAllMeasurements(); }, QString(),
      ModalOptions{});
}

// The header's gaps narrow with a narrow phone's width, as the title needs the room.
void MeasurementsListView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int gap = qRound(ScreenScale(layoutAround(this)).toLogicalWidth(kHeaderGap));
  // Setting the spacing invalidates the layout, so it is done only on a real change, which avoids
  // another layout pass for each resize.
  if (m_headerRow->spacing() != gap)
    m_headerRow->setSpacing(gap);
}

bool MeasurementsListView::eventFilter(QObject *watched, QEvent *event) {
  // The resize is only observed: the event goes on to the base class, and the viewport still
  // handles it.
  if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
    followScroll();
  return QWidget::eventFilter(watched, event);
}

} // namespace tavrin

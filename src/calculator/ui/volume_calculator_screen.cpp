/*
 * Builds the volume calculator's desktop and touch layouts and keeps them in step with the
 * providers. Each layout holds a stack of two pages, the empty message at index 0 and the
 * scrolling table over its totals at index 1. Its refresh() picks the page, then pushes items and
 * stored row entries into the table and the totals. Edits travel the other way: the table's
 * commands call the providers' volume controller, whose change signal runs refresh() again. The
 * widgets must all exist before a constructor starts following that controller, because following
 * it refreshes at once.
 */
#include "calculator/ui/volume_calculator_screen.h"

#include "app/ui/app_theme.h"
#include "calculator/model/calculator_providers.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/totals_bar.h"
#include "calculator/ui/volume_calculator_table.h"
#include "geometry/volume_calculator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr QRgb kDarkPage = 0xFF161A22;
// Space under the last row, passed to the table as its bottom padding and so part of its scrolled
// height.
constexpr int kPaddingWithItems = 120;
constexpr int kPaddingWithout = 40;

// The commands ask the providers for the controller on each call and do not keep it, so an edit
// reaches the current one even after the providers have replaced it. They hold the providers by
// reference, which must therefore outlive the table.
VolumeTableCommands volumeCommands(CalculatorProviders &providers) {
  return {.upsertRow =
              [&providers](const QString &id, VolumeCalculatorRow::Changes changes) {
                providers.volumeCalculatorOverlay().upsertRow(id, changes);
              },
          .reorderRows =
              [&providers](std::vector<QString> ids) {
                providers.volumeCalculatorOverlay().reorderRows(std::move(ids));
              }};
}

QWidget *volumeEmptyState() {
  auto *empty = new QLabel("No items yet");
  empty->setObjectName("volumeEmptyState");
  empty->setAccessibleName(empty->text());
  empty->setAlignment(Qt::AlignCenter);
  empty->setFont(appFont(14, 400));
  followTextColor(empty, &AppTheme::secondaryText);
  return empty;
}

void followPageColor(QWidget *page) {
  // Without this a plain child widget does not fill its background, and the palette colour set
  // below would not show.
  page->setAutoFillBackground(true);
  followTheme(page, [page] {
    const AppTheme &theme = AppTheme::current();
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, theme.isDark ? QColor::fromRgba(kDarkPage)
                                                    : theme.palette.color(QPalette::Window));
    page->setPalette(palette);
  });
}

std::optional<VolumeCalculatorDisplayResult>
volumeTotalsOf(const std::vector<VolumeCalculatorItem> &items,
               const OrderedMap<VolumeCalculatorRow> *entries) {
  // No items means no totals at all, as opposed to totals of zero. Callers have to test the result
  // or know that the list is not empty.
  if (items.empty())
    return std::nullopt;
  return formatVolumeTotals(resolveVolumeTotalsSystem(items),
                            calculateVolumeTotals(items, entries));
}

// Runs `refresh` now and on every change of the providers' volume controller, following the new
// controller the providers make when the project or its pages change.
void followVolumeOverlay(QObject *owner, CalculatorProviders &providers,
                         const std::function<void()> &refresh) {
  // Shared because the lambda is copied into the connection below: each copy has to see the handle
  // that the last run stored.
  auto connection = std::make_shared<QMetaObject::Connection>();
  const auto follow = [owner, &providers, refresh, connection] {
    // Drops the link to the previous controller first; otherwise each change of the providers
    // would add one more link and one change would refresh several times. On the first run the
    // handle is empty and this does nothing.
    QObject::disconnect(*connection);
    *connection = QObject::connect(&providers.volumeCalculatorOverlay(),
                                   &NotifierSignals::stateChanged, owner, refresh);
    // A new controller may already hold other entries, so the screen is refreshed without waiting
    // for its first signal.
    refresh();
  };
  // The owner is the context of both connections, so they end when the owner is destroyed and
  // refresh is not called on a dead screen.
  QObject::connect(&providers, &NotifierSignals::stateChanged, owner, follow);
  follow();
}

// The frameless scroll area around the table.
QScrollArea *volumeScroll(VolumeCalculatorTable *table) {
  auto *scroll = new QScrollArea;
  scroll->setObjectName("volumeScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // The table sets its own fixed size from its columns and lines. A resizable widget would be
  // fitted to the viewport instead.
  scroll->setWidgetResizable(false);
  // Lets the page colour behind the scroll area show through around the table.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(table);
  return scroll;
}

// The scrolling table over its totals.
QWidget *volumeTableArea(QScrollArea *scroll, QWidget *totals) {
  auto *area = new QWidget;
  auto *column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Only the scroll area stretches, so the totals keep their height and stay at the bottom while
  // the rows scroll.
  column->addWidget(scroll, 1);
  column->addWidget(totals);
  return area;
}

bool hasUnloadedPage(const std::vector<ProjectPage> &pages) {
  // A page that counts 12 measurements but holds none in its list is still unloaded; one that
  // counts 0 is merely empty.
  return std::any_of(pages.begin(), pages.end(), [](const ProjectPage &page) {
    return page.measurementsCount > 0 && page.measurements.empty();
  });
}

} // namespace

VolumeCalculatorScreenDesktop::VolumeCalculatorScreenDesktop(CalculatorProviders &providers,
                                                             QWidget *modeToggle, QWidget *parent)
    : QWidget(parent), m_providers(providers) {
  setObjectName("VolumeCalculatorScreenDesktop");
  setAccessibleName("Volume calculator");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *band = new QWidget;
  band->setObjectName("volumeHeaderBand");
  band->setAutoFillBackground(true);
  auto *bandRow = new QHBoxLayout(band);
  bandRow->setContentsMargins(26, 13, 26, 13);
  if (modeToggle) {
    // Fixed here, so the stretch added after it takes up the rest of the band and the toggle stays
    // at the left.
    modeToggle->setFixedWidth(kToggleWidth);
    bandRow->addWidget(modeToggle);
  }
  bandRow->addStretch();
  column->addWidget(band);

  auto *body = new QWidget;
  m_stack = new QStackedLayout(body);
  m_empty = volumeEmptyState();
  // Added first, so the table area added later gets index 1, which refresh() selects by number.
  m_stack->addWidget(m_empty);

  m_table = new VolumeCalculatorTable(volumeCommands(m_providers));
  m_scroll = volumeScroll(m_table);
  // The columns fit the width the scroll area shows once it has one, from the first paint.
  m_scroll->viewport()->installEventFilter(this);
  m_totals = new VolumeTotalsBarDetailed;
  m_stack->addWidget(volumeTableArea(m_scroll, m_totals));
  column->addWidget(body, 1);

  followPageColor(this);
  followTheme(band, [band] {
    QPalette header = band->palette();
    header.setColor(QPalette::Window, AppTheme::current().surface);
    band->setPalette(header);
  });
  // Comes last because it calls refresh() straight away, which uses the stack, the table, the
  // scroll area and the totals.
  followVolumeOverlay(this, m_providers, [this] { refresh(); });
}

bool VolumeCalculatorScreenDesktop::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void VolumeCalculatorScreenDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  refresh();
}

bool VolumeCalculatorScreenDesktop::eventFilter(QObject *watched, QEvent *event) {
  // Catches width changes of the viewport alone, such as a scroll bar appearing, where the screen
  // itself is not resized.
  if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
    refresh();
  return QWidget::eventFilter(watched, event);
}

void VolumeCalculatorScreenDesktop::refresh() {
  std::vector<VolumeCalculatorItem> items = m_providers.volumeCalculatorItems();
  const std::vector<ProjectPage> &pages = m_providers.groupedPages();
  // With no items but an unloaded page the table is shown all the same, so its sections can stand
  // for that page. The totals are then hidden and the smaller padding is used.
  if (items.empty() && !hasUnloadedPage(pages)) {
    m_stack->setCurrentWidget(m_empty);
    return;
  }
  m_stack->setCurrentIndex(1);
  // There may be no document yet; the table then gets null entries and treats each row as having
  // nothing stored.
  const VolumeCalculatorDoc *doc = m_providers.volumeCalculatorOverlay().state().value();
  const OrderedMap<VolumeCalculatorRow> *entries = doc ? &doc->entries : nullptr;
  // Before it is laid out the viewport's width is a placeholder: the columns keep their own.
  const std::optional<double> available = m_scroll->viewport()->isVisible()
                                              ? std::optional<double>(m_scroll->viewport()->width())
                                              : std::nullopt;
  // This and the totals are worked out before items is moved into the table below; afterwards the
  // list can no longer be relied on.
  const bool hasItems = !items.empty();
  const std::optional<VolumeCalculatorDisplayResult> totals = volumeTotalsOf(items, entries);
  m_table->setData(std::move(items), pages, entries, available,
                   hasItems ? kPaddingWithItems : kPaddingWithout);
  m_totals->setVisible(hasItems);
  // Runs after setData(), which has just resolved the column widths that the totals row has to
  // line up with.
  if (totals)
    m_totals->setTotals(*totals, m_table->columnWidths());
}

VolumeCalculatorScreenTouch::VolumeCalculatorScreenTouch(DeviceFormFactor formFactor,
                                                         CalculatorProviders &providers,
                                                         QWidget *modeToggle, QWidget *exportAction,
                                                         std::function<void()> back,
                                                         QWidget *parent)
    : QWidget(parent), m_providers(providers) {
  setAccessibleName("Volume calculator");
  followPageColor(this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget *> actions;
  // A missing export action must not reach the app bar as a null entry in the list.
  if (exportAction)
    actions.push_back(exportAction);
  column->addWidget(new CalculatorTouchAppBar(std::move(back), std::move(actions)));

  auto *body = new QWidget;
  auto *bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(0);
  if (modeToggle) {
    auto *toggleBox = new QHBoxLayout;
    toggleBox->setContentsMargins(calculatorToggleMargins(formFactor));
    toggleBox->addWidget(modeToggle);
    bodyColumn->addLayout(toggleBox);
  }
  auto *stackHost = new QWidget;
  m_stack = new QStackedLayout(stackHost);
  m_empty = volumeEmptyState();
  m_stack->addWidget(m_empty);
  m_table = new VolumeCalculatorTable(volumeCommands(m_providers));
  m_totals = new VolumeTotalsBar;
  m_stack->addWidget(volumeTableArea(volumeScroll(m_table), m_totals));
  bodyColumn->addWidget(stackHost, 1);
  // Only the phone layout wraps its body, toggle and table together; the tablet puts the body in
  // the column directly.
  column->addWidget(
      formFactor == DeviceFormFactor::phone ? new DismissKeyboardOnBackgroundTap(body) : body, 1);
  // Last for the same reason as on the desktop: the first refresh() runs inside this call.
  followVolumeOverlay(this, m_providers, [this] { refresh(); });
}

bool VolumeCalculatorScreenTouch::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void VolumeCalculatorScreenTouch::refresh() {
  std::vector<VolumeCalculatorItem> items = m_providers.volumeCalculatorItems();
  // Here an empty list always shows the message; unloaded pages play no part, as this layout
  // passes no pages to the table.
  if (items.empty()) {
    m_stack->setCurrentWidget(m_empty);
    return;
  }
  m_stack->setCurrentIndex(1);
  const VolumeCalculatorDoc *doc = m_providers.volumeCalculatorOverlay().state().value();
  const OrderedMap<VolumeCalculatorRow> *entries = doc ? &doc->entries : nullptr;
  // The result can be dereferenced because the list is not empty at this point. It is computed
  // before the next line moves items away.
  m_totals->setTotals(*volumeTotalsOf(items, entries));
  // No available width is given, so the columns are not fitted to the screen, and the padding is
  // the same for each refresh.
  m_table->setData(std::move(items), {}, entries, std::nullopt, kBottomPadding);
}

VolumeCalculatorScreenMobile::VolumeCalculatorScreenMobile(CalculatorProviders &providers,
                                                           QWidget *modeToggle,
                                                           QWidget *exportAction,
                                                           std::function<void()> back,
                                                           QWidget *parent)
    : VolumeCalculatorScreenTouch(DeviceFormFactor::phone, providers, modeToggle, exportAction,
                                  std::move(back), parent) {
  setObjectName("VolumeCalculatorScreenMobile");
}

VolumeCalculatorScreenTablet::VolumeCalculatorScreenTablet(CalculatorProviders &providers,
                                                           QWidget *modeToggle,
                                                           QWidget *exportAction,
                                                           std::function<void()> back,
                                                           QWidget *parent)
    : VolumeCalculatorScreenTouch(DeviceFormFactor::tablet, providers, modeToggle, exportAction,
                                  std::move(back), parent) {
  setObjectName("VolumeCalculatorScreenTablet");
}

// The factory builds the layout for a form factor; this class adds only the names, and the choice
// is left to ResponsiveLayout.
VolumeCalculatorScreen::VolumeCalculatorScreen(VariantFactory build, QWidget *parent)
    : ResponsiveLayout(std::move(build), parent) {
  setObjectName("VolumeCalculatorScreen");
  setAccessibleName("Volume calculator");
}

} // namespace tavrin

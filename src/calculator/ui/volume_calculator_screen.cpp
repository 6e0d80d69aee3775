#include "calculator/ui/volume_calculator_screen.h"

#include "app/ui/app_theme.h"
#include "calculator/model/calculator_providers.h"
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
constexpr int kPaddingWithItems = 120;
constexpr int kPaddingWithout = 40;

bool hasUnloadedPage(const std::vector<ProjectPage> &pages) {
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
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *band = new QWidget;
  band->setObjectName("volumeHeaderBand");
  band->setAutoFillBackground(true);
  auto *bandRow = new QHBoxLayout(band);
  bandRow->setContentsMargins(26, 13, 26, 13);
  if (modeToggle) {
    modeToggle->setFixedWidth(kToggleWidth);
    bandRow->addWidget(modeToggle);
  }
  bandRow->addStretch();
  column->addWidget(band);

  auto *body = new QWidget;
  m_stack = new QStackedLayout(body);
  auto *empty = new QLabel("No items yet");
  empty->setObjectName("volumeEmptyState");
  empty->setAccessibleName(empty->text());
  empty->setAlignment(Qt::AlignCenter);
  empty->setFont(appFont(14, 400));
  followTextColor(empty, &AppTheme::secondaryText);
  m_empty = empty;
  m_stack->addWidget(m_empty);

  auto *tableArea = new QWidget;
  auto *tableColumn = new QVBoxLayout(tableArea);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->setSpacing(0);
  m_scroll = new QScrollArea;
  m_scroll->setObjectName("volumeScroll");
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(false);
  m_scroll->viewport()->setAutoFillBackground(false);
  VolumeTableCommands commands{.upsertRow =
                                   [this](const QString &id, VolumeCalculatorRow::Changes changes) {
                                     m_providers.volumeCalculatorOverlay().upsertRow(id, changes);
                                   },
                               .reorderRows =
                                   [this](std::vector<QString> ids) {
                                     m_providers.volumeCalculatorOverlay().reorderRows(
                                         std::move(ids));
                                   }};
  m_table = new VolumeCalculatorTable(std::move(commands));
  m_scroll->setWidget(m_table);
  tableColumn->addWidget(m_scroll, 1);
  m_totals = new VolumeTotalsBarDetailed;
  tableColumn->addWidget(m_totals);
  m_stack->addWidget(tableArea);
  column->addWidget(body, 1);

  followTheme(this, [this, band] {
    const AppTheme &theme = AppTheme::current();
    QPalette page = palette();
    page.setColor(QPalette::Window, theme.isDark ? QColor::fromRgba(kDarkPage)
                                                 : theme.palette.color(QPalette::Window));
    setPalette(page);
    QPalette header = band->palette();
    header.setColor(QPalette::Window, theme.surface);
    band->setPalette(header);
  });
  connect(&m_providers, &NotifierSignals::stateChanged, this,
          &VolumeCalculatorScreenDesktop::followVolume);
  followVolume();
}

bool VolumeCalculatorScreenDesktop::showsEmptyState() const {
  return m_stack->currentWidget() == m_empty;
}

void VolumeCalculatorScreenDesktop::followVolume() {
  // The providers make a new volume controller when the project or its pages change.
  disconnect(m_volumeConnection);
  m_volumeConnection =
      connect(&m_providers.volumeCalculatorOverlay(), &NotifierSignals::stateChanged, this,
              &VolumeCalculatorScreenDesktop::refresh);
  refresh();
}

void VolumeCalculatorScreenDesktop::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  refresh();
}

void VolumeCalculatorScreenDesktop::refresh() {
  std::vector<VolumeCalculatorItem> items = m_providers.volumeCalculatorItems();
  const std::vector<ProjectPage> &pages = m_providers.groupedPages();
  if (items.empty() && !hasUnloadedPage(pages)) {
    m_stack->setCurrentWidget(m_empty);
    return;
  }
  m_stack->setCurrentIndex(1);
  const VolumeCalculatorDoc *doc = m_providers.volumeCalculatorOverlay().state().value();
  const OrderedMap<VolumeCalculatorRow> *entries = doc ? &doc->entries : nullptr;
  const double available = m_scroll->viewport()->width();
  const bool hasItems = !items.empty();
  std::optional<VolumeCalculatorDisplayResult> totals;
  if (hasItems)
    totals =
        formatVolumeTotals(resolveVolumeTotalsSystem(items), calculateVolumeTotals(items, entries));
  m_table->setData(std::move(items), pages, entries, available,
                   hasItems ? kPaddingWithItems : kPaddingWithout);
  m_totals->setVisible(hasItems);
  if (totals)
    m_totals->setTotals(*totals, m_table->columnWidths());
}

VolumeCalculatorScreen::VolumeCalculatorScreen(CalculatorProviders &providers, QWidget *modeToggle,
                                               QWidget *parent)
    : QWidget(parent) {
  setObjectName("VolumeCalculatorScreen");
  setAccessibleName("Volume calculator");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new VolumeCalculatorScreenDesktop(providers, modeToggle));
}

} // namespace tavrin

/*
 * Assembles the touch calculator from an app bar, a mode toggle, the pricing table with its
 * column-drag overlay, and a totals bar. A change in the table source redraws the total and refits
 * the columns; drags and viewport resizes refit them too. All of these start from m_widths and end
 * in setWidths, which keeps table and overlay in step. The build-items panel either opens in a
 * modal or stands beside the table, decided anew at each resize of the screen. Two thin subclasses
 * fix the form factor, on which widths, drag rules and side panel depend.
 */
#include "calculator/ui/calculator_screen_touch.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "calculator/model/calculator_table_source.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "geometry/calculator_totals.h"
#include "shared/ui/toolbar_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

namespace tavrin {

namespace {

constexpr QRgb kDarkPage = 0xFF161A22;
constexpr int kAppBarHeight = 56;
constexpr double kPanelRadius = 28;

QToolButton *appBarButton(const QString &name, const QString &accessibleName, const QString &asset,
                          QSize iconSize = {24, 24}) {
  QToolButton *button = appBarIconButton(name, accessibleName);
  button->setIconSize(iconSize);
  button->setFocusPolicy(Qt::NoFocus); // touch screens: no focus frame on the bar
  // The theme's colour is drawn into the icon itself, so a theme change needs a newly rendered
  // icon, not just a repaint.
  followTheme(button, [button, asset] {
    button->setIcon(QIcon(AppIcons::svg(asset, button->iconSize(), AppTheme::current().onSurface)));
  });
  return button;
}

// The side panel's frame: a 1-wide left border in the outline colour.
class SidePanelFrame : public QWidget {
public:
  explicit SidePanelFrame(QWidget *panel) {
    setObjectName("calculatorSidePanel");
    setAccessibleName("Build items panel");
    setFixedWidth(CalculatorScreenTouch::kSidePanelWidth);
    auto *layout = new QVBoxLayout(this);
    // Children paint over their parent, so without this margin the panel would cover the border
    // strip. It leaves the panel 359 of the 360 width.
    layout->setContentsMargins(1, 0, 0, 0);
    layout->addWidget(panel);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    // The surface goes first; the other way round it would wipe out the border.
    painter.fillRect(rect(), AppTheme::current().surface);
    painter.fillRect(QRect(0, 0, 1, height()), AppTheme::current().border);
  }
};

} // namespace

// --- Share button ---

CalculatorExportAction::CalculatorExportAction(InputsReader inputs,
                                               std::shared_ptr<ShareSheet> shareSheet,
                                               QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_shareSheet(std::move(shareSheet)) {
  setObjectName("CalculatorExportAction");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 8, 0);
  m_button = appBarButton("calculatorShareButton", "Export to Excel",
                          "assets/svgs/canvas/share/share.svg");
  connect(m_button, &QAbstractButton::clicked, this, &CalculatorExportAction::open);
  row->addWidget(m_button);
}

// The form factor and the inputs are read at each press, so the dialog exports the table as it
// stands then. The reader is called without a test, so the host has to supply one.
void CalculatorExportAction::open() {
  const bool tablet = layoutAround(this).formFactor == DeviceFormFactor::tablet;
  auto *view = new ExportToExcelView(m_inputs(), nullptr, false, nullptr, m_shareSheet);
  // A QPointer turns null by itself when the view is destroyed, so nothing here has to clear it on
  // closing.
  m_dialog = view;
  Methods::openAdaptiveModal(this, view, {.barrierDismissible = !tablet});
}

// --- App bar ---

CalculatorTouchAppBar::CalculatorTouchAppBar(std::function<void()> back,
                                             std::vector<QWidget *> actions, QWidget *parent)
    : QWidget(parent) {
  setObjectName("calculatorAppBar");
  setAutoFillBackground(true);
  setFixedHeight(kAppBarHeight);
  auto *row = new QHBoxLayout(this);
  // The 56-high bar less 6 above and below leaves 44 for its buttons.
  row->setContentsMargins(4, 6, 4, 6);
  row->setSpacing(0);
  QToolButton *backButton = appBarButton("calculatorBack", "Back", "assets/svgs/arrow_lefts.svg");
  // An empty callback is allowed: the press then does nothing.
  connect(backButton, &QToolButton::clicked, this, [back = std::move(back)] {
    if (back)
      back();
  });
  row->addWidget(backButton);
  row->addSpacing(8);
  auto *title = new QLabel("Calculator");
  title->setObjectName("calculatorTitle");
  title->setAccessibleName(title->text());
  title->setFont(appFont(22, 500));
  followTextColor(title, &AppTheme::onSurface);
  // The stretch gives the title all spare width, which pushes the actions to the right edge.
  row->addWidget(title, 1);
  // Adding an action to the row makes it a child of the bar, which then owns it.
  for (QWidget *action : actions)
    row->addWidget(action);
  // Only the Window role changes; autoFillBackground paints the bar with it.
  followTheme(this, [this] {
    QPalette bar = palette();
    bar.setColor(QPalette::Window, AppTheme::current().surface);
    setPalette(bar);
  });
}

QMargins calculatorToggleMargins(DeviceFormFactor formFactor) {
  return formFactor == DeviceFormFactor::phone ? QMargins(16, 12, 16, 8) : QMargins(20, 14, 20, 10);
}

// --- Screen ---

CalculatorScreenTouch::CalculatorScreenTouch(DeviceFormFactor formFactor,
                                             CalculatorTableSource &source,
                                             StateHolder<CalculatorMode> &mode,
                                             SnackbarService *snackbar, CalculatorTouchHooks hooks,
                                             QWidget *parent)
    : QWidget(parent), m_formFactor(formFactor), m_source(source), m_hooks(std::move(hooks)),
      m_content(new QWidget),
      m_table(new CalculatorTable(source, snackbar, nullptr, m_hooks.partRows)),
      m_overlay(new ColumnDragOverlay(m_table)), m_totals(new TotalsBar),
      m_export(new CalculatorExportAction(m_hooks.exportInputs, m_hooks.shareSheet)) {
  // The initialisers above rely on the order of the members in the class: m_hooks is filled before
  // m_table and m_export read it, and m_table exists before the overlay is built on it.
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QToolButton *buildItems = appBarButton("calculatorBuildItems", "Build items",
                                         "assets/svgs/calculator/building_block.svg", {22, 22});
  connect(buildItems, &QToolButton::clicked, this, &CalculatorScreenTouch::showBuildItemsPanel);
  column->addWidget(new CalculatorTouchAppBar(m_hooks.back, {buildItems, m_export}));

  // Kept as a member because placeSidePanel adds the side panel to this row later, to the right of
  // the content.
  m_bodyRow = new QHBoxLayout;
  m_bodyRow->setSpacing(0);
  column->addLayout(m_bodyRow, 1);
  auto *content = new QVBoxLayout(m_content);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  auto *toggleBox = new QHBoxLayout;
  toggleBox->setContentsMargins(calculatorToggleMargins(formFactor));
  toggleBox->addWidget(new CalculatorModeToggle(mode));
  content->addLayout(toggleBox);
  content->addWidget(m_table, 1);
  content->addWidget(m_totals);
  m_bodyRow->addWidget(new DismissKeyboardOnBackgroundTap(m_content), 1);

  // The table's own resize sizes the overlay, while the viewport's refits the columns; eventFilter
  // tells them apart.
  m_table->installEventFilter(this);
  m_table->viewport()->installEventFilter(this);
  connect(m_overlay, &ColumnDragOverlay::dragged, this, [this](int column, double delta) {
    const QSize window = this->window()->size();
    // A phone fits its columns to the screen where they fit: a column grows only by what its
    // neighbour gives up, down to what the neighbour's rows need.
    const bool phone = m_formFactor == DeviceFormFactor::phone;
    // Off phones it is the window's shorter side that counts: 800 x 600 is wide, 1024 x 580 is
    // not.
    const bool wide = phone || std::min(window.width(), window.height()) >= 600;
    // The delta is applied to the widths the previous signal left, so it has to be the step since
    // then, not the distance from the drag's start.
    setWidths(wholePixelWidths(
        dragColumn(m_widths, column, delta, wide, m_table->viewport()->width(), minimums())));
  });
  // Qt calls slots in the order they were connected. The table connected its rebuild in its
  // constructor, so its model already holds the new inputs when these two run.
  connect(&source, &NotifierSignals::stateChanged, this, &CalculatorScreenTouch::refresh);
  // Rows with other figures may need other widths.
  connect(&source, &NotifierSignals::stateChanged, this, &CalculatorScreenTouch::fitColumns);
  followTheme(this, [this] { update(); });
  // Only a starting point: the phone set adds up to 406 and is refitted once the viewport gets its
  // real width.
  setWidths(formFactor == DeviceFormFactor::phone ? kPhoneStartWidths : kCalculatorStartWidths);
  refresh();
}

// The table saves the heights its fields still hold as it goes, and the source announces that
// while this screen is already half gone.
CalculatorScreenTouch::~CalculatorScreenTouch() { m_source.disconnect(this); }

QWidget *CalculatorScreenTouch::sidePanel() const {
  // isHidden looks at this widget's own flag, so the answer holds even while the whole screen is
  // not on display. What comes back is the frame around the panel.
  return m_side && !m_side->isHidden() ? m_side : nullptr;
}

bool CalculatorScreenTouch::showsSidePanel(QSize window) {
  // 900 x 1200 passes by width and 800 x 600 by shape; 800 x 1200 and a square 800 x 800 do not.
  return window.width() >= kSidePanelMinWindowWidth || window.width() > window.height();
}

// Each opening asks the hook for a panel with embedded false, apart from the one beside the table.
// Without the hook nothing opens.
void CalculatorScreenTouch::showBuildItemsPanel() {
  if (m_hooks.buildItemPanel)
    Methods::openAdaptiveModal(this, m_hooks.buildItemPanel(false), {.borderRadius = kPanelRadius});
}

void CalculatorScreenTouch::refresh() {
  // Read from the table's model rather than the source, so the total is worked out from the same
  // inputs as the rows on screen.
  const CalculatorTableInputs &inputs = m_table->tableModel().inputs();
  const CalculatorTotals totals = calculateCalculatorTotals(
      inputs.items, inputs.doc ? &*inputs.doc : nullptr, m_source.pricingIncomplete());
  m_totals->setTotal(totals.grandTotal, totals.incomplete);
}

void CalculatorScreenTouch::placeSidePanel() {
  const bool show = m_formFactor == DeviceFormFactor::tablet && showsSidePanel(window()->size());
  // The panel is made the first time it is due and afterwards only hidden or shown. A tablet
  // turned from 1024 x 768 to 768 x 1024 and back gets the same panel again, with whatever state
  // it held.
  if (show && !m_side && m_hooks.buildItemPanel) {
    m_side = new SidePanelFrame(m_hooks.buildItemPanel(true));
    // Added without stretch, so the panel takes its fixed width from the table, whose viewport
    // then resizes and refits the columns.
    m_bodyRow->addWidget(m_side);
  }
  if (m_side)
    m_side->setVisible(show);
}

void CalculatorScreenTouch::fitColumns() {
  const double available = m_table->viewport()->width();
  // Before the first layout there may be no width to fit to; the present widths stay.
  if (available <= 0)
    return;
  setWidths(wholePixelWidths(normalizeWidthsForAvailable(m_widths, available, minimums())));
}

CalculatorColumnMinimums CalculatorScreenTouch::minimums() const {
  // Every column what its rows show whole: headings, figures (at their smallest size), and in
  // the item column its fields and chips. Names are what gives way: the item column takes what
  // is left for them, down to its controls' width; a screen too narrow even for that (320 wide)
  // scrolls sideways rather than cut a figure or a control.
  const double least =
      m_formFactor == DeviceFormFactor::phone ? kPhoneMinColumnWidth : kCalculatorMinColumnWidth;
  CalculatorColumnMinimums minimums = m_table->columnNeeds();
  // A pixel to spare for the rounding of the columns' edges to whole pixels.
  for (double &minimum : minimums)
    minimum = std::max(minimum + 1, least);
  // A reference: the assignment at the end changes the array that is returned.
  double &item = minimums[CalculatorTableModel::item];
  const double others = std::accumulate(minimums.begin(), minimums.end(), 0.0) - item;
  // Never below the general minimum, so lowering the item column to what is left cannot take it
  // under that.
  const double controls = std::max<double>(least, m_table->itemControlsNeed());
  // With a viewport of 390 and 290 for the others, 100 is left: an item need of 150 drops to 100
  // if the controls need 96. If they need 110, it stays 150 and the table scrolls.
  const double left = m_table->viewport()->width() - others;
  // Scrolling anyway, the names take their room too.
  if (left >= controls)
    item = std::min(item, left);
  return minimums;
}

// The one place that changes the widths after construction; setting them on the table alone would
// leave the overlay with old column edges.
void CalculatorScreenTouch::setWidths(const CalculatorColumnWidths &widths) {
  m_widths = widths;
  m_table->setColumnWidths(widths);
  m_overlay->setColumnWidths(widths);
}

bool CalculatorScreenTouch::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize) {
    // The viewport has its new size when its own resize arrives.
    if (watched == m_table)
      m_overlay->setGeometry(QRect(QPoint(), static_cast<QResizeEvent *>(event)->size()));
    else if (watched == m_table->viewport())
      fitColumns();
  }
  // The event is passed on, so the table still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void CalculatorScreenTouch::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The side panel is placed from here alone, which covers the first layout as well as a turned
  // device.
  placeSidePanel();
}

void CalculatorScreenTouch::paintEvent(QPaintEvent *) {
  const AppTheme &theme = AppTheme::current();
  QPainter(this).fillRect(rect(), theme.isDark ? QColor::fromRgba(kDarkPage)
                                               : theme.palette.color(QPalette::Window));
}

// As a phone it gets the narrower start and minimum widths, and placeSidePanel never gives it a
// side panel.
CalculatorScreenMobile::CalculatorScreenMobile(CalculatorTableSource &source,
                                               StateHolder<CalculatorMode> &mode,
                                               SnackbarService *snackbar,
                                               CalculatorTouchHooks hooks, QWidget *parent)
    : CalculatorScreenTouch(DeviceFormFactor::phone, source, mode, snackbar, std::move(hooks),
                            parent) {
  setObjectName("CalculatorScreenMobile");
  setAccessibleName("Calculator");
}

// As a tablet it can show the side panel, starts from the general column widths, and drags by the
// wide rule only when the window's shorter side reaches 600.
CalculatorScreenTablet::CalculatorScreenTablet(CalculatorTableSource &source,
                                               StateHolder<CalculatorMode> &mode,
                                               SnackbarService *snackbar,
                                               CalculatorTouchHooks hooks, QWidget *parent)
    : CalculatorScreenTouch(DeviceFormFactor::tablet, source, mode, snackbar, std::move(hooks),
                            parent) {
  setObjectName("CalculatorScreenTablet");
  setAccessibleName("Calculator");
}

} // namespace tavrin

/*
 * Takes a copy of the calculator's tables, turns it into CSV text and hands that to a save dialog
 * or a share sheet, behind a modal with one main button. calculatorExportInputs fills a plain
 * struct from the providers, and exportTableRows picks the row builder by mode. A press goes
 * through onExportPressed, which marks the view busy and queues exportNow; that builds the text,
 * waits for the save or share, then closes the modal or shows the error. The inputs are fixed when
 * the view is made, so later edits to the table do not reach an open dialog.
 */
#include "calculator/ui/export_to_excel_view.h"

#include "app/model/app_container.h"
#include "app/model/layout_spec.h"
#include "app/model/unhandled_errors.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/screen_registry.h"
#include "app/ui/sheet_decorations.h"
#include "calculator/model/calculator_log.h"
#include "calculator/model/calculator_scope.h"
#include "canvas/model/canvas_providers.h"
#include "export/model/pricing_export_rows.h"
#include "export/model/volume_export_rows.h"
#include "shared/ui/qt_save_file_dialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr QRgb kExportingGrey = 0xFFE8E8E8;
constexpr int kIconSize = 64;
constexpr int kButtonHeight = 56;

// The label is made without a parent; the layout it is added to gives it one.
QLabel *centredLabel(const QString &text, const QFont &font) {
  auto *label = new QLabel(text);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

// The partial-export notice: a rounded tinted box around centred text.
class ExportNotice : public QWidget {
public:
  explicit ExportNotice(const QString &text, QWidget *parent = nullptr) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *label = centredLabel(text, appFont(14, 400));
    label->setObjectName("exportNoticeText");
    label->setAccessibleName(text);
    followTextColor(label, &AppTheme::onSurface);
    layout->addWidget(label);
    setAccessibleName(text);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const AppTheme &theme = AppTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is mostly opaque and the border fainter, so whatever lies behind the notice tints
    // both.
    QColor fill = theme.isDark ? AppColors::blue(900) : AppColors::blue(50);
    fill.setAlphaF(0.6);
    QColor border = theme.border;
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1-pixel pen is centred on the outline, so the box is drawn half a pixel in: a 200-wide
    // notice runs from 0.5 to 199.5 and its border is not cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

} // namespace

// Collects both the pricing and the volume data whatever the mode; exportTableRows chooses between
// them later. A document whose provider has no value becomes nullopt rather than an error. Without
// grouping the page list stays empty and hasMorePages is false, so the partial-export notice does
// not appear.
ExportToExcelInputs calculatorExportInputs(CalculatorProviders &providers, CalculatorMode mode,
                                           bool grouped) {
  const AsyncValue<CalculatorDoc> pricing = providers.pricingOverlay();
  const VolumeCalculatorDoc *volume = providers.volumeCalculatorOverlay().state().value();
  return {.mode = mode,
          .rows = providers.calculatorLocal().state(),
          .pricingDoc = pricing.value() ? std::optional(*pricing.value()) : std::nullopt,
          .volumeItems = providers.volumeCalculatorItems(),
          .volumeDoc = volume ? std::optional(*volume) : std::nullopt,
          .pages = grouped ? providers.groupedPages() : std::vector<ProjectPage>{},
          .grouped = grouped,
          .hasMorePages = grouped && providers.projectPagesHaveMore(),
          .pricingIncomplete = providers.pricingIncomplete()};
}

// The builders get pointers into `inputs`, null when there is no document, so `inputs` has to
// outlive the call. Only the pricing builder is told about unloaded pages and incomplete pricing;
// in volume mode the unloaded pages show up in the dialog's notice alone.
std::vector<CsvRow> exportTableRows(const ExportToExcelInputs &inputs) {
  if (inputs.mode == CalculatorMode::volume)
    return buildVolumeExportRows(inputs.grouped, inputs.pages, inputs.volumeItems,
                                 inputs.volumeDoc ? &*inputs.volumeDoc : nullptr);
  return buildPricingExportRows(inputs.grouped, inputs.hasMorePages, inputs.pricingIncomplete,
                                inputs.pages, inputs.rows,
                                inputs.pricingDoc ? &*inputs.pricingDoc : nullptr);
}

ExportToExcelView::ExportToExcelView(ExportToExcelInputs inputs,
                                     std::shared_ptr<SaveFileDialog> saveDialog, bool isDesktop,
                                     QWidget *parent, std::shared_ptr<ShareSheet> shareSheet)
    : QWidget(parent), m_inputs(std::move(inputs)), m_saveDialog(std::move(saveDialog)),
      m_shareSheet(std::move(shareSheet)) {
  setObjectName("ExportToExcelView");
  setAccessibleName("Export to Excel");
  // Read from m_inputs because the `inputs` parameter has been moved from by now.
  const CalculatorMode mode = m_inputs.mode;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(0);
  layout->addWidget(new BottomSheetHandle, 0, Qt::AlignHCenter);

  auto *close = new TavrinCircleIconButton("assets/svgs/shared/close.svg", std::nullopt, 32);
  close->setObjectName("exportCloseButton");
  close->setAccessibleName("Close");
  // The view does not close itself: it asks the modal holding it to go, the same way a finished
  // export does.
  connect(close, &QAbstractButton::clicked, this, [this] { ModalOverlay::pop(this); });
  layout->addWidget(close, 0, Qt::AlignRight);

  auto *icon = new QLabel;
  icon->setPixmap(AppIcons::svg("assets/svgs/calculator/excel.svg", QSize(kIconSize, kIconSize)));
  icon->setAccessibleName("Excel");
  layout->addSpacing(12);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  layout->addSpacing(12 + 10);

  auto *title = centredLabel(titleText(mode, isDesktop), appFont(24, 700));
  title->setObjectName("exportTitle");
  title->setAccessibleName(title->text());
  if (!isDesktop)
    title->setContentsMargins(40, 0, 40, 0);
  followTextColor(title, &AppTheme::onSurface);
  layout->addWidget(title);
  layout->addSpacing(10);

  // Only unloaded pages bring up the notice; pricingIncomplete does not, and goes to the row
  // builder instead.
  if (m_inputs.hasMorePages) {
    auto *notice = new ExportNotice(noticeText(mode));
    notice->setObjectName("exportNotice");
    layout->addWidget(notice);
    layout->addSpacing(18);
  }

  auto *description = centredLabel(descriptionText(mode, isDesktop), appFont(12, 500));
  description->setObjectName("exportDescription");
  description->setAccessibleName(description->text());
  if (!isDesktop)
    description->setContentsMargins(40, 0, 40, 0);
  followTextColor(description, &AppTheme::secondaryText);
  layout->addWidget(description);
  layout->addSpacing(isDesktop ? 90 : 70);

  m_button = new PrimaryButton("Export");
  m_button->setObjectName("exportButton");
  m_button->setAccessibleName("Export");
  m_button->setFixedHeight(kButtonHeight);
  connect(m_button, &QPushButton::clicked, this, &ExportToExcelView::onExportPressed);
  layout->addWidget(m_button);
}

QString ExportToExcelView::titleText(CalculatorMode mode, bool isDesktop) {
  const bool volume = mode == CalculatorMode::volume;
  if (isDesktop)
    return volume ? "Export volume sheet to MS Excel" : "Export sheet to MS Excel";
  return volume ? "Export volume sheet to ms. Excel" : "Export sheet to ms. Excel";
}

QString ExportToExcelView::noticeText(CalculatorMode mode) {
  return mode == CalculatorMode::volume
             ? "This export includes only the volume pages currently loaded."
             : "This export includes only the calculator pages currently loaded.";
}

// The mode's word fills the %1, so volume mode reads "this volume table" and pricing mode "this
// calculator table".
QString ExportToExcelView::descriptionText(CalculatorMode mode, bool isDesktop) {
  const QString table = mode == CalculatorMode::volume ? "volume" : "calculator";
  return isDesktop
             ? QString("You’re about to export this %1 table to an Excel-compatible CSV file.")
                   .arg(table)
             : QString("You’re about to export this %1 table to an excel file.").arg(table);
}

void ExportToExcelView::onExportPressed() {
  // Covers the whole export, including the gap between the press and the queued exportNow, so a
  // double click starts one export.
  if (m_exporting)
    return;
  setExporting(true);
  // The spinner shows before the rows are built.
  QTimer::singleShot(0, this, [this] { runDetached(exportNow(), "Exporting the table"); });
}

QCoro::Task<void> ExportToExcelView::exportNow() {
  const CalculatorCsvFile file = calculatorCsvFile(m_inputs.mode);
  // These copies keep the dialog and the sheet alive across the awaits even if the view, and its
  // own pointers with it, is destroyed meanwhile.
  std::shared_ptr<SaveFileDialog> dialog = m_saveDialog;
  std::shared_ptr<ShareSheet> sheet = m_shareSheet;
  // The button's place in window coordinates, for the share sheet. It is worked out before the
  // first await, while the button surely exists: a button at (20, 300) of the window, 360 by 56,
  // gives that same rectangle.
  const QRect anchor(m_button->mapTo(window(), QPoint()), m_button->size());
  try {
    // Built inside the try, so a failure while making the rows is reported like a failed save.
    const QString text = csvFileText(exportTableRows(m_inputs));
    // The sheet wins when both are given. With neither, the throw lands in the handler below and
    // the user sees it as a failed export.
    if (sheet)
      co_await m_tasks.guard(shareCsv(*sheet, text, file.fileName, file.dialogTitle, anchor));
    else if (dialog)
      co_await m_tasks.guard(exportCsv(*dialog, text, file.dialogTitle, file.fileName));
    else
      throw std::logic_error("nowhere to save the file");
  } catch (const OwnerGone &) {
    // The view has gone, so this must pass by the general handler, which would touch the button
    // and show a snackbar on it.
    throw;
  } catch (const std::exception &error) {
    const QString reason = QString::fromUtf8(error.what());
    qCWarning(lcCalculator).noquote() << "[ExportToExcelView] export failed: " + reason;
    // Frees the button first, so the user can press Export again after reading the message.
    setExporting(false);
    Methods::showSnackbar(this, "Export failed: " + reason);
    co_return;
  }
  // Has to come before the pop, which may take the view down; nothing of the view is used after
  // it.
  setExporting(false);
  ModalOverlay::pop(this);
}

// The only place that changes m_exporting after construction, so the guard in onExportPressed and
// the look of the button stay in step.
void ExportToExcelView::setExporting(bool exporting) {
  m_exporting = exporting;
  m_button->setLoading(exporting);
  // The theme's primary blue reads better under white than the design's lighter one.
  m_button->setColors(exporting ? std::optional(QColor::fromRgba(kExportingGrey)) : std::nullopt,
                      std::nullopt);
}

ExportToExcelInputs shellExportInputs(AppContainer &scope) {
  CalculatorProviders *providers = scope.get<CalculatorScope>().providers();
  // Throwing here stops the screen from being built at all, so no dialog opens with empty tables.
  if (!providers)
    throw std::logic_error("the calculator is not ready");
  return calculatorExportInputs(*providers, scope.get<CanvasProviders>().calculatorMode.value(),
                                true);
}

void registerExportToExcelView(ScreenRegistry &screens) {
  screens.add("ExportToExcelView", [](const RouteContext &context) -> QWidget * {
    // Gathered first: if it throws, no widget has been made yet.
    ExportToExcelInputs inputs = shellExportInputs(context.scope());
    auto dialog = std::make_shared<QtSaveFileDialog>();
    // No share sheet is passed, so this screen saves through the dialog whichever texts the
    // platform picks.
    auto *view = new ExportToExcelView(
        std::move(inputs), dialog, targetPlatformOf(context.scope()) == TargetPlatform::desktop);
    // The view needs the dialog to be constructed and the dialog needs the view as its window, so
    // this second link is made afterwards.
    dialog->setWindow(view);
    return view;
  });
}

} // namespace tavrin

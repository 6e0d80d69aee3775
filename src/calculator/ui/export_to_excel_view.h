// The dialog that writes the calculator's pricing or volume table to a CSV file.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "domain/volume_calculator_item.h"
#include "export/model/csv_text.h"
#include "export/model/file_savers.h"
#include "export/model/share_sheet.h"
#include "geometry/calculator_item.h"
#include "support/task_scope.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

class AppContainer;
class PrimaryButton;
class ScreenRegistry;

// What the dialog exports.
struct ExportToExcelInputs {
  CalculatorMode mode = CalculatorMode::pricing;
  std::vector<CalculatorItem> rows;
  std::optional<CalculatorDoc> pricingDoc;
  std::vector<VolumeCalculatorItem> volumeItems;
  std::optional<VolumeCalculatorDoc> volumeDoc;
  // Order the sections of a grouped export.
  std::vector<ProjectPage> pages;
  bool grouped = false;
  // The project has pages not loaded yet: the dialog says the export is partial.
  bool hasMorePages = false;
  bool pricingIncomplete = false;
};

class CalculatorProviders;

// The calculator's current tables in `mode`: grouped by the project's pages, or (phones and
// tablets) the open page alone.
ExportToExcelInputs calculatorExportInputs(CalculatorProviders &providers, CalculatorMode mode,
                                           bool grouped);

// The table the inputs' mode exports, header first.
std::vector<CsvRow> exportTableRows(const ExportToExcelInputs &inputs);

// The icon, title, partial-export notice and description over an "Export" button. While it
// exports the button shows a spinner and ignores presses; a finished export closes the modal
// holding the view, a failed one is logged and told in a snackbar, and the dialog stays open.
// Desktops save through the dialog; phones and tablets hand the file to the share sheet.
class ExportToExcelView : public QWidget {
  Q_OBJECT
public:
  // `isDesktop` picks the desktop texts; with a share sheet the file is shared, not saved.
  ExportToExcelView(ExportToExcelInputs inputs, std::shared_ptr<SaveFileDialog> saveDialog,
                    bool isDesktop, QWidget *parent = nullptr,
                    std::shared_ptr<ShareSheet> shareSheet = nullptr);

  PrimaryButton *exportButton() const { return m_button; }
  bool isExporting() const { return m_exporting; }

  static QString titleText(CalculatorMode mode, bool isDesktop);
  static QString noticeText(CalculatorMode mode);
  static QString descriptionText(CalculatorMode mode, bool isDesktop);

private:
  void onExportPressed();
  QCoro::Task<void> exportNow();
  void setExporting(bool exporting);

  ExportToExcelInputs m_inputs;
  std::shared_ptr<SaveFileDialog> m_saveDialog;
  std::shared_ptr<ShareSheet> m_shareSheet;
  PrimaryButton *m_button;
  bool m_exporting = false;
  TaskScope m_tasks; // last: an export that ends after the view closed touches nothing of it
};

// What the desktop shell exports from `userScope`: every loaded page of the open project,
// grouped, in the calculator's mode. Throws when the calculator is not ready.
ExportToExcelInputs shellExportInputs(AppContainer &userScope);

// Registers "ExportToExcelView": the desktop shell's export of the whole open project, grouped
// by page, in the calculator's current mode.
void registerExportToExcelView(ScreenRegistry &screens);

} // namespace tavrin

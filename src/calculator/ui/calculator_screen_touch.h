// The phone and tablet calculator: an app bar (back, "Calculator", build items, share), the mode
// toggle over the single-page pricing table, and the price total pinned under it. Tablets that
// are at least 900 wide or wider than tall show the build-item panel beside the table.
#pragma once

#include "calculator/model/calculator_table_rules.h"
#include "calculator/ui/export_to_excel_view.h"
#include "domain/calculator_doc.h"
#include "domain/responsive_context.h"
#include "shared/ui/measurement_list_item.h"
#include "support/state_holder.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class CalculatorTable;
class CalculatorTableSource;
class ColumnDragOverlay;
class SnackbarService;
class TotalsBar;

// The share button: opens the export dialog over the calculator's current table. Tapping
// outside the dialog closes it on phones, not on tablets.
class CalculatorExportAction : public QWidget {
  Q_OBJECT
public:
  // The export's inputs at the moment of the press.
  using InputsReader = std::function<ExportToExcelInputs()>;

  CalculatorExportAction(InputsReader inputs, std::shared_ptr<ShareSheet> shareSheet,
                         QWidget *parent = nullptr);
  QAbstractButton *button() const { return m_button; }
  // The dialog opened last, while it is open.
  ExportToExcelView *dialog() const { return m_dialog; }
  void open();

private:
  InputsReader m_inputs;
  std::shared_ptr<ShareSheet> m_shareSheet;
  QAbstractButton *m_button;
  QPointer<ExportToExcelView> m_dialog;
};

// What the touch screens need from their host.
struct CalculatorTouchHooks {
  std::function<void()> back;
  // The build-item panel; `embedded` for the tablet's side panel.
  std::function<QWidget *(bool embedded)> buildItemPanel;
  CalculatorExportAction::InputsReader exportInputs;
  std::shared_ptr<ShareSheet> shareSheet;
  // With them a part's row carries its rename and remove menu.
  std::optional<MeasurementRowServices> partRows;
};

// Back, the title "Calculator" and the given actions, on the surface colour.
class CalculatorTouchAppBar : public QWidget {
  Q_OBJECT
public:
  CalculatorTouchAppBar(std::function<void()> back, std::vector<QWidget *> actions,
                        QWidget *parent = nullptr);
};

// The mode toggle's padding on phones and tablets.
QMargins calculatorToggleMargins(DeviceFormFactor formFactor);

class CalculatorScreenTouch : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSidePanelWidth = 360;
  static constexpr int kSidePanelMinWindowWidth = 900;
  // Phones fit all six columns on the screen where they can, so columns may get narrower than
  // elsewhere, down to what their rows need.
  static constexpr double kPhoneMinColumnWidth = 44;
  // Phones start with room for an item's 84-wide wall-height field, for each heading's longest
  // word and for a total beside its eye button.
  static constexpr CalculatorColumnWidths kPhoneStartWidths{108, 54, 46, 46, 63, 89};

  CalculatorTable *table() const { return m_table; }
  TotalsBar *totalsBar() const { return m_totals; }
  CalculatorExportAction *exportAction() const { return m_export; }
  // The side panel's build-item panel; null while it is not shown.
  QWidget *sidePanel() const;
  const CalculatorColumnWidths &columnWidths() const { return m_widths; }
  // Opens the build-item panel in a modal.
  void showBuildItemsPanel();
  // Tablets show the side panel at this window size.
  static bool showsSidePanel(QSize window);

protected:
  // Only the two form factors build it; the source, mode and snackbar must outlive it.
  CalculatorScreenTouch(DeviceFormFactor formFactor, CalculatorTableSource &source,
                        StateHolder<CalculatorMode> &mode, SnackbarService *snackbar,
                        CalculatorTouchHooks hooks, QWidget *parent);

public:
  ~CalculatorScreenTouch() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  CalculatorColumnMinimums minimums() const;
  void paintEvent(QPaintEvent *event) override;

private:
  void refresh();
  void placeSidePanel();
  void fitColumns();
  void setWidths(const CalculatorColumnWidths &widths);

  DeviceFormFactor m_formFactor;
  CalculatorTableSource &m_source;
  CalculatorTouchHooks m_hooks;
  QWidget *m_content;
  class QHBoxLayout *m_bodyRow;
  CalculatorTable *m_table;
  ColumnDragOverlay *m_overlay;
  TotalsBar *m_totals;
  CalculatorExportAction *m_export;
  QWidget *m_side = nullptr;
  CalculatorColumnWidths m_widths = kCalculatorStartWidths;
};

class CalculatorScreenMobile : public CalculatorScreenTouch {
  Q_OBJECT
public:
  CalculatorScreenMobile(CalculatorTableSource &source, StateHolder<CalculatorMode> &mode,
                         SnackbarService *snackbar, CalculatorTouchHooks hooks,
                         QWidget *parent = nullptr);
};

class CalculatorScreenTablet : public CalculatorScreenTouch {
  Q_OBJECT
public:
  CalculatorScreenTablet(CalculatorTableSource &source, StateHolder<CalculatorMode> &mode,
                         SnackbarService *snackbar, CalculatorTouchHooks hooks,
                         QWidget *parent = nullptr);
};

} // namespace tavrin

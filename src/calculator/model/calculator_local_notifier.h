// The pricing calculator's rows: measurement and manual rows in the stored order, each area and
// linear measurement followed by its part, perimeter and wall rows. Edits change the rows at
// once and are handed on to the overlay (manual rows) or the pricing actions (all others); the
// stored result comes back as a new set of inputs.
#pragma once

#include "calculator/model/pricing_overlay.h"
#include "geometry/calculator_item.h"
#include "support/async_value.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

class CalculatorOverlayController;
class PricingActions;
class SnackbarService;

struct CalculatorRowInputs {
  bool grouped = false;
  // The open page; single-page mode only.
  std::optional<ProjectPage> activePage;
  // The pricing overlay's data; none while it loads or failed.
  std::optional<CalculatorDoc> overlay;
  std::vector<ProjectPage> pages;
  std::map<QString, WallView> walls;
  // By the row carrying the wall-height input.
  std::map<QString, WallHeightDraft> drafts;
  std::set<QString> partPriced;
};

// The rows in display order. They share the measurements of the inputs' pages, keeping the
// inputs alive.
std::vector<CalculatorItem> calculatorRows(std::shared_ptr<const CalculatorRowInputs> inputs);

class CalculatorLocalNotifier : public NotifierSignals {
public:
  struct Services {
    CalculatorOverlayController *overlay = nullptr;
    PricingActions *actions = nullptr;
    SnackbarService *snackbar = nullptr;
  };

  // Builds the rows at once. The services must outlive the notifier.
  CalculatorLocalNotifier(CalculatorRowInputs inputs, Services services);
  ~CalculatorLocalNotifier() override;

  const std::vector<CalculatorItem> &state() const { return m_rows; }

  // Manual rows only; other ids are ignored. Each completes when its save has ended; a failed
  // save is logged and reported as "Unable to save pricing. Please try again.".
  QCoro::Task<void> updateManualName(QString rowId, QString name);
  QCoro::Task<void> updateManualUnit(QString rowId, QString unit);
  QCoro::Task<void> updateManualQty(QString rowId, double qty);
  QCoro::Task<void> setManualHidden(QString rowId, bool hidden);
  QCoro::Task<void> removeManualRow(QString rowId);
  // Priceable rows. A derived row committed with its shown (two-decimal) value stores nothing.
  QCoro::Task<void> updateCost(QString rowId, double cost);
  QCoro::Task<void> updateMarkup(QString rowId, double markup);

private:
  QCoro::Task<void> updateManual(QString rowId, CalculatorItem::Changes changes);
  QCoro::Task<void> updateRate(QString rowId, std::optional<double> cost,
                               std::optional<double> markup);
  // Awaits a save and reports its failure while the notifier lives. Static: a save's own
  // result may replace the notifier before the save completes.
  static QCoro::Task<void> savePricing(QCoro::Task<void> save, TaskScope::Lifetime notifier,
                                       SnackbarService *snackbar);
  const CalculatorItem *rowById(const QString &rowId) const;
  void publish(std::vector<CalculatorItem> rows);

  Services m_services;
  std::vector<CalculatorItem> m_rows;
  TaskScope m_tasks; // last: what a save that ends after the notifier went asks
};

} // namespace tavrin

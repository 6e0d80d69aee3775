// Pricing any calculator row: derived and part rows go to their page's perimeter pricing as
// operations, with metric inputs stored per foot and per square foot; measurement and manual
// rows go to the pricing overlay unchanged. Walls are raised, re-heightened, cleared and
// restored here too.
#pragma once

#include "calculator/model/perimeter_pricing_controller.h"
#include "domain/calculator_row_target.h"
#include "domain/project_page.h"
#include "support/task_scope.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tavrin {

class CalculatorOverlayController;

// A cleared wall, kept so that the clear can be undone.
struct ClearedWall {
  QString pageId;
  QString areaId;
  QString wallId;
  QString clearId;
  std::optional<QString> partId;

  bool operator==(const ClearedWall &) const = default;
};

// What the actions read at each call.
struct PricingContext {
  std::optional<QString> uid;
  // The open project's uid.
  std::optional<QString> projectId;
  std::optional<ProjectPage> activePage;
  // The pages the calculator prices.
  std::vector<ProjectPage> pricingPages;
  // The pricing overlay; none while there is none.
  CalculatorOverlayController *overlay = nullptr;
};

// Typed values to stored ones on a metric page: per metre to per foot, per square metre to per
// square foot.
inline constexpr double kMetricLengthFactor = 0.3048;
inline constexpr double kMetricAreaFactor = 0.09290304;

class PricingActions {
public:
  // The registry must outlive the actions.
  PricingActions(std::function<PricingContext()> context, PerimeterPricingRegistry &registry);

  // Failures are std::logic_error with the user's text: "No active project", "Pricing page is
  // not loaded", "Perimeter pricing is still loading", "Save the wall height before pricing the
  // wall"; or the overlay's or store's failure.
  QCoro::Task<void> upsertEntry(QString rowId, std::optional<double> cost,
                                std::optional<double> markup);
  QCoro::Task<void> addAttachedItem(QString rowId, QString name,
                                    std::optional<QString> sourceBuildItemId, double cost,
                                    double markup);
  QCoro::Task<void> setAttachedItemEnabled(QString rowId, QString itemId, bool enabled);
  QCoro::Task<void> removeAttachedItem(QString rowId, QString itemId);
  QCoro::Task<void> reorderAttachedItems(QString rowId, std::vector<QString> itemIds);

  // The wall a row prices or carries the height of; none for a row of no known measurement.
  std::optional<WallAt> wallAtRow(const QString &rowId) const;
  // Raises a wall at the row's address, or changes its height (not within 1e-9 ft).
  QCoro::Task<void> setWallHeight(QString rowId, double heightFt);
  // The undo token, or none when there was no active wall.
  QCoro::Task<std::optional<ClearedWall>> clearWall(QString rowId);
  // Whether the wall came back: not when it was cleared again or replaced meanwhile.
  QCoro::Task<bool> restoreWall(ClearedWall token);
  QCoro::Task<void> setPricingMode(QString pageId, QString measurementId, PricingMode mode);

  // Derived and part rows are left out of the order.
  QCoro::Task<void> reorderRows(std::vector<QString> rowIds);
  QCoro::Task<void> addManualRowForPage(QString pageId);

private:
  // An edit of a row's rates or attached items, before its row address is added.
  struct RowOperation {
    QString kind;
    std::optional<double> cost;
    std::optional<double> markup;
    std::optional<AttachedBuildItem> item;
    QString itemId;
    bool enabled = true;
    std::vector<QString> order;

    Map toMap(double factor) const;
  };
  using OverlayEdit = std::function<QCoro::Task<void>(CalculatorOverlayController &)>;

  QCoro::Task<void> route(QString rowId, RowOperation operation, OverlayEdit overlayEdit);
  void routePart(const PricingContext &context, const PartTarget &target,
                 const RowOperation &operation);
  void routeDerived(const PricingContext &context, const DerivedTarget &target,
                    const RowOperation &operation);
  PerimeterPricingRegistry::Listen controllerFor(const PricingContext &context,
                                                 const QString &pageId);
  // Wall edits at `at`, from the builder's view of the wall there.
  PerimeterPricingDoc mutateWall(
      const PricingContext &context, const WallAt &at,
      const std::function<std::optional<Map>(const std::optional<WallEntry> &)> &build);

  std::function<PricingContext()> m_context;
  PerimeterPricingRegistry &m_registry;
  // Ends edits that outlive these actions (the user's calculator went while they waited).
  TaskScope m_tasks;
};

// The page's measurement system: the open page's, else the pricing page's of that id; throws
// "Pricing page is not loaded" for neither.
MeasurementSystem pricingPageSystem(const PricingContext &context, const QString &pageId);
// The measurement and its page, from the pricing pages and then the open page.
std::optional<std::pair<CanvasMeasurement, ProjectPage>>
pricingMeasurement(const PricingContext &context, const QString &pageId,
                   const QString &measurementId);
// The wall stored at an address (a measurement's or a part's), active or cleared.
std::optional<WallEntry> wallAt(const PerimeterPricingDoc &doc, const QString &measurementId,
                                const std::optional<QString> &partId);

} // namespace tavrin

/*
 * Turns edits of calculator rows into perimeter-pricing operations or into calls on the pricing
 * overlay, depending on what the row id parses as. Rate and attached-item edits pass through
 * route, which picks the path, while wall edits work from a wall address and go through
 * mutateWall. Perimeter operations that depend on stored pricing are built inside a builder that
 * mutateWith runs on the current document, so the check and the operation see the same data. The
 * context comes from a callback, read when an edit runs and read again when an overlay edit is
 * retried.
 */
#include "calculator/model/pricing_actions.h"

#include "calculator/model/calculator_overlay_controller.h"
#include "geometry/calculator_rows.h"
#include "support/uuid.h"

#include <cmath>
#include <stdexcept>

namespace tavrin {
namespace {

const char *kNotLoaded = "Pricing page is not loaded";
const char *kNoWall = "Save the wall height before pricing the wall";

bool isMetric(MeasurementSystem system) { return system == MeasurementSystem::metric; }

// A price per metre becomes a price per foot: 10 per metre is stored as 10 * 0.3048 = 3.048. Other
// systems keep the typed number.
double lengthFactor(MeasurementSystem system) {
  return isMetric(system) ? kMetricLengthFactor : 1.0;
}
// The same for areas: 100 per square metre is stored as 9.290304 per square foot.
double areaFactor(MeasurementSystem system) { return isMetric(system) ? kMetricAreaFactor : 1.0; }

// Whether the measurement's effective mode is parts. An unknown measurement gives false, which
// makes the callers store nothing.
bool pricedByPart(const PricingContext &context, const QString &pageId,
                  const QString &measurementId, const PerimeterPricingDoc &doc) {
  const auto found = pricingMeasurement(context, pageId, measurementId);
  if (!found)
    return false;
  // The row stays null when there is no overlay, when it has no value yet or when it holds no
  // entry for the measurement; the mode is then worked out without it.
  const CalculatorRow *row = nullptr;
  if (context.overlay) {
    if (const CalculatorDoc *overlay = context.overlay->state().value())
      row = overlay->entries.find(measurementId);
  }
  return effectivePricingMode(doc, row, found->first, found->second.scale) == PricingMode::parts;
}

// "areaId", then "partId" when the wall is a part's.
Map wallAddress(const QString &kind, const WallAt &at) {
  Map op = {{"kind", kind.toStdString()}, {"areaId", at.measurementId.toStdString()}};
  if (at.partId)
    op["partId"] = at.partId->toStdString();
  return op;
}

} // namespace

// The open page is matched first and needs no project id. The pricing pages are searched only when
// a project is open.
MeasurementSystem pricingPageSystem(const PricingContext &context, const QString &pageId) {
  if (context.activePage && context.activePage->uid == pageId)
    return context.activePage->measurementSystem;
  if (!context.projectId)
    throw std::logic_error(kNotLoaded);
  for (const ProjectPage &page : context.pricingPages) {
    if (page.uid == pageId)
      return page.measurementSystem;
  }
  throw std::logic_error(kNotLoaded);
}

std::optional<std::pair<CanvasMeasurement, ProjectPage>>
pricingMeasurement(const PricingContext &context, const QString &pageId,
                   const QString &measurementId) {
  // Both ids must match. The pair holds copies, so the result does not depend on the context
  // staying alive.
  auto find = [&](const ProjectPage &page) -> std::optional<std::pair<CanvasMeasurement, ProjectPage>> {
    if (page.uid != pageId)
      return std::nullopt;
    for (const CanvasMeasurement &measurement : page.measurements) {
      if (measurement.uid == measurementId)
        return std::pair(measurement, page);
    }
    return std::nullopt;
  };
  for (const ProjectPage &page : context.pricingPages) {
    if (auto found = find(page))
      return found;
  }
  if (context.activePage)
    return find(*context.activePage);
  return std::nullopt;
}

std::optional<WallEntry> wallAt(const PerimeterPricingDoc &doc, const QString &measurementId,
                                const std::optional<QString> &partId) {
  if (!partId) {
    const WallEntry *wall = doc.walls.find(measurementId);
    return wall ? std::optional(*wall) : std::nullopt;
  }
  const MeasurementPartsPricing *parts = doc.parts.find(measurementId);
  // A measurement with no part pricing, or without this part, has no wall; neither case is an
  // error.
  const PartPricing *part = parts ? parts->rows.find(*partId) : nullptr;
  return part ? part->wall : std::nullopt;
}

// Only money is scaled by the factor; ids, flags and order pass through as they are. The caller
// adds the keys that say which row is meant.
Map PricingActions::RowOperation::toMap(double factor) const {
  Map op = {{"kind", kind.toStdString()}};
  if (kind == "rates") {
    // An absent value is left out, not written as zero. A cost of 10 alone with factor 0.3048
    // gives cost 3.048 and no markup key.
    if (cost)
      op["cost"] = *cost * factor;
    if (markup)
      op["markup"] = *markup * factor;
  } else if (kind == "attach") {
    // An attach operation must carry an item, since it is dereferenced unchecked. The scaling
    // works on a copy, so the operation keeps the typed prices.
    op["item"] = item->copyWith({.cost = item->cost * factor, .markup = item->markup * factor})
                     .toMap();
  } else if (kind == "remove") {
    op["itemId"] = itemId.toStdString();
  } else if (kind == "enabled") {
    op["itemId"] = itemId.toStdString();
    op["enabled"] = enabled;
  } else if (kind == "order") {
    // Starts as an array so that an empty order is still written as a list.
    Map ids = Map::array();
    for (const QString &id : order)
      ids.push_back(id.toStdString());
    op["order"] = ids;
  }
  return op;
}

PricingActions::PricingActions(std::function<PricingContext()> context,
                               PerimeterPricingRegistry &registry)
    : m_context(std::move(context)), m_registry(registry) {}

// Callers must hold the returned handle while they mutate, because a controller is paused when its
// last listener leaves.
PerimeterPricingRegistry::Listen PricingActions::controllerFor(const PricingContext &context,
                                                               const QString &pageId) {
  // The open project comes first, with the active page's own project as the fallback.
  std::optional<QString> projectId = context.projectId;
  if (!projectId && context.activePage)
    projectId = context.activePage->projectUID;
  if (!context.uid || !projectId)
    throw std::logic_error("No active project");
  return m_registry.listen({pageId, *projectId, *context.uid});
}

// Part ids are tried first, then derived ids, and anything else is taken as an overlay row. The
// perimeter paths finish without suspending, and what they throw reaches the caller through the
// task.
QCoro::Task<void> PricingActions::route(QString rowId, RowOperation operation,
                                        OverlayEdit overlayEdit) {
  const PricingContext context = m_context();
  if (const auto part = PartTarget::parse(rowId)) {
    routePart(context, *part, operation);
    co_return;
  }
  if (const auto derived = DerivedTarget::parse(rowId)) {
    routeDerived(context, *derived, operation);
    co_return;
  }
  // The overlay is rebuilt whenever its inputs change (a new version of the open page among
  // them), and an edit still waiting there for its page's document is not applied: it goes to
  // the overlay now in place. Past a few rebuilds it fails, and the user is told.
  constexpr int kAttempts = 3;
  // The actions may be destroyed while the edit waits. This handle tells so afterwards without
  // touching the members.
  const TaskScope::Lifetime self = m_tasks.lifetime();
  for (int attempt = 1;; ++attempt) {
    // A retry reads the context again, because the overlay from the first read may be the one that
    // has gone.
    CalculatorOverlayController *overlay = attempt == 1 ? context.overlay : m_context().overlay;
    if (!overlay)
      co_return;
    try {
      co_await overlayEdit(*overlay);
      co_return;
    } catch (const OwnerGone &) {
      // The ended check must come before the loop reads m_context again. With three attempts, the
      // first two OwnerGone failures lead to a retry and the third is passed on.
      if (self.ended() || attempt == kAttempts)
        throw;
    }
  }
}

void PricingActions::routePart(const PricingContext &context, const PartTarget &target,
                               const RowOperation &operation) {
  const auto controller = controllerFor(context, target.pageId);
  const MeasurementSystem system = pricingPageSystem(context, target.pageId);
  const auto found = pricingMeasurement(context, target.pageId, target.measurementId);
  // An unknown measurement counts as not an area here, but pricedByPart then rejects it below, so
  // the factor goes unused.
  const bool isArea =
      found && found->first.measurementType == CanvasMeasurmentType::areaMeasurement;
  // Walls, and the quantity of an area's part, are priced by area; other slots are priced by
  // length. On a metric page a cost of 10 becomes 0.9290304 for an area part's quantity and 3.048
  // for its perimeter.
  const double factor = target.slot == PartSlot::wall || (target.slot == PartSlot::qty && isArea)
                            ? areaFactor(system)
                            : lengthFactor(system);
  controller->mutateWith([&](const PerimeterPricingDoc &doc) -> std::optional<Map> {
    // Part rates are stored only while the measurement is priced by parts; otherwise the edit
    // leaves the document as it is.
    if (!pricedByPart(context, target.pageId, target.measurementId, doc))
      return std::nullopt;
    Map op = operation.toMap(factor);
    if (target.slot == PartSlot::wall) {
      const MeasurementPartsPricing *parts = doc.parts.find(target.measurementId);
      const PartPricing *part = parts ? parts->rows.find(target.partId) : nullptr;
      // A cleared wall does not count, so its rates cannot be changed until it is active again.
      // Throwing here happens before the store is touched.
      const std::optional<WallEntry> wall = part ? part->activeWall() : std::nullopt;
      if (!wall)
        throw std::logic_error(kNoWall);
      op["target"] = "wall";
      op["areaId"] = target.measurementId.toStdString();
      op["partId"] = target.partId.toStdString();
      // Names the exact wall being priced, since a wall raised later at this address gets a new
      // id.
      op["wallId"] = wall->wallId.toStdString();
      return op;
    }
    op["target"] = "part";
    op["slot"] = target.slot == PartSlot::qty ? "qty" : "perimeter";
    op["areaId"] = target.measurementId.toStdString();
    op["partId"] = target.partId.toStdString();
    return op;
  });
}

void PricingActions::routeDerived(const PricingContext &context, const DerivedTarget &target,
                                  const RowOperation &operation) {
  const auto controller = controllerFor(context, target.pageId);
  const MeasurementSystem system = pricingPageSystem(context, target.pageId);
  // The kinds other than wall are priced by length and need nothing from the document, so a ready
  // operation is enough.
  if (target.kind != DerivedKind::wall) {
    Map op = operation.toMap(lengthFactor(system));
    op["areaId"] = target.measurementId.toStdString();
    controller->mutate(op);
    return;
  }
  controller->mutateWith([&](const PerimeterPricingDoc &doc) -> std::optional<Map> {
    // The wall is looked up in the document passed to the builder, so the id stored below belongs
    // to the wall active at that moment.
    const std::optional<WallEntry> wall = doc.activeWall(target.measurementId);
    if (!wall)
      throw std::logic_error(kNoWall);
    Map op = operation.toMap(areaFactor(system));
    op["target"] = "wall";
    op["areaId"] = target.measurementId.toStdString();
    op["wallId"] = wall->wallId.toStdString();
    return op;
  });
}

QCoro::Task<void> PricingActions::upsertEntry(QString rowId, std::optional<double> cost,
                                              std::optional<double> markup) {
  // The typed values go to the overlay unscaled; only the perimeter path applies a factor. The
  // lambda holds copies because route may call it again after a wait.
  co_await route(rowId, {.kind = "rates", .cost = cost, .markup = markup},
                 [rowId, cost, markup](CalculatorOverlayController &overlay) {
                   return overlay.upsertEntry(rowId, cost, markup);
                 });
}

QCoro::Task<void> PricingActions::addAttachedItem(QString rowId, QString name,
                                                  std::optional<QString> sourceBuildItemId,
                                                  double cost, double markup) {
  // Built with the prices as typed. The perimeter path scales them in toMap, and the overlay call
  // gets the separate fields instead of this item.
  const AttachedBuildItem item =
      CalculatorOverlayController::newAttachedItem(name, sourceBuildItemId, cost, markup);
  co_await route(rowId, {.kind = "attach", .item = item},
                 [=](CalculatorOverlayController &overlay) {
                   return overlay.addAttachedItem(rowId, name, sourceBuildItemId, cost, markup);
                 });
}

QCoro::Task<void> PricingActions::setAttachedItemEnabled(QString rowId, QString itemId,
                                                         bool enabled) {
  co_await route(rowId, {.kind = "enabled", .itemId = itemId, .enabled = enabled},
                 [=](CalculatorOverlayController &overlay) {
                   return overlay.setAttachedItemEnabled(rowId, itemId, enabled);
                 });
}

QCoro::Task<void> PricingActions::removeAttachedItem(QString rowId, QString itemId) {
  co_await route(rowId, {.kind = "remove", .itemId = itemId},
                 [=](CalculatorOverlayController &overlay) {
                   return overlay.removeAttachedItem(rowId, itemId);
                 });
}

QCoro::Task<void> PricingActions::reorderAttachedItems(QString rowId,
                                                       std::vector<QString> itemIds) {
  // The ids are copied into both the operation and the lambda, since only route knows which path
  // the row takes.
  co_await route(rowId, {.kind = "order", .order = itemIds},
                 [=](CalculatorOverlayController &overlay) {
                   return overlay.reorderAttachedItems(rowId, itemIds);
                 });
}

std::optional<WallAt> PricingActions::wallAtRow(const QString &rowId) const {
  if (const auto part = PartTarget::parse(rowId))
    return WallAt{part->pageId, part->measurementId, part->partId};
  // Derived rows of every kind lead to the wall of the whole measurement, so there is no part id.
  if (const auto derived = DerivedTarget::parse(rowId))
    return WallAt{derived->pageId, derived->measurementId, std::nullopt};
  const PricingContext context = m_context();
  // A plain row id is a measurement's own uid, so its page is found by searching. Pricing pages
  // are tried before the open page, and a manual row matches neither.
  auto holds = [&](const ProjectPage &page) {
    return std::any_of(page.measurements.begin(), page.measurements.end(),
                       [&](const CanvasMeasurement &m) { return m.uid == rowId; });
  };
  for (const ProjectPage &page : context.pricingPages) {
    if (holds(page))
      return WallAt{page.uid, rowId, std::nullopt};
  }
  if (context.activePage && holds(*context.activePage))
    return WallAt{context.activePage->uid, rowId, std::nullopt};
  return std::nullopt;
}

PerimeterPricingDoc PricingActions::mutateWall(
    const PricingContext &context, const WallAt &at,
    const std::function<std::optional<Map>(const std::optional<WallEntry> &)> &build) {
  // The temporary handle lives until the whole expression ends, so the controller stays listened
  // to during the mutation. The builder runs within that call, which makes its captures by
  // reference valid.
  return controllerFor(context, at.pageId)
      ->mutateWith([&](const PerimeterPricingDoc &doc) -> std::optional<Map> {
        // A part's wall can be edited only while its measurement is priced by parts. Otherwise
        // build is not called, and results that callers set inside it keep their starting values.
        if (at.partId && !pricedByPart(context, at.pageId, at.measurementId, doc))
          return std::nullopt;
        return build(wallAt(doc, at.measurementId, at.partId));
      });
}

// An active wall keeps its id and gets a new height, while a missing or cleared one is replaced by
// a new wall. The height is already in feet, so no metric factor applies.
QCoro::Task<void> PricingActions::setWallHeight(QString rowId, double heightFt) {
  const std::optional<WallAt> at = wallAtRow(rowId);
  if (!at)
    co_return;
  mutateWall(m_context(), *at, [&](const std::optional<WallEntry> &wall) -> std::optional<Map> {
    if (wall && wall->state == WallState::active) {
      // Changing 8 to 8.0000000005 differs by 5e-10, so nothing is stored; changing 8 to 9 is.
      if (std::abs(wall->heightFt - heightFt) < 1e-9)
        return std::nullopt;
      Map op = wallAddress("wallHeight", *at);
      op["wallId"] = wall->wallId.toStdString();
      op["heightFt"] = heightFt;
      return op;
    }
    Map op = wallAddress("wallCreate", *at);
    op["wallId"] = ("wall_" + uuidV4()).toStdString();
    op["heightFt"] = heightFt;
    // When a cleared wall still sits at the address, its id goes along as the one this new wall
    // expects to find there.
    if (wall)
      op["expectedWallId"] = wall->wallId.toStdString();
    return op;
  });
}

QCoro::Task<std::optional<ClearedWall>> PricingActions::clearWall(QString rowId) {
  const std::optional<WallAt> at = wallAtRow(rowId);
  if (!at)
    co_return std::nullopt;
  // Filled inside the builder, which has run by the time mutateWall returns. If the store fails,
  // the exception leaves before any token is handed out.
  std::optional<ClearedWall> token;
  mutateWall(m_context(), *at, [&](const std::optional<WallEntry> &wall) -> std::optional<Map> {
    if (!wall || wall->state != WallState::active)
      return std::nullopt;
    // The fresh clear id marks this one clear, so that restoreWall can tell it from a later clear
    // of the same wall.
    token = ClearedWall{at->pageId, at->measurementId, wall->wallId, "clear_" + uuidV4(),
                        at->partId};
    Map op = wallAddress("wallClear", *at);
    op["wallId"] = wall->wallId.toStdString();
    op["clearId"] = token->clearId.toStdString();
    return op;
  });
  co_return token;
}

QCoro::Task<bool> PricingActions::restoreWall(ClearedWall token) {
  const WallAt at{token.pageId, token.areaId, token.partId};
  // Stays false when the builder declines or is not called, for example after the measurement has
  // left parts pricing.
  bool built = false;
  mutateWall(m_context(), at, [&](const std::optional<WallEntry> &wall) -> std::optional<Map> {
    // The stored wall must still be the one this token cleared. If a new wall was raised
    // meanwhile, its id differs; if the same wall was restored and cleared again, clearedBy
    // differs. Either way nothing is stored.
    if (!wall || wall->state == WallState::active || wall->wallId != token.wallId ||
        wall->clearedBy != token.clearId)
      return std::nullopt;
    built = true;
    Map op = wallAddress("wallRestore", at);
    op["wallId"] = token.wallId.toStdString();
    op["clearId"] = token.clearId.toStdString();
    return op;
  });
  co_return built;
}

QCoro::Task<void> PricingActions::setPricingMode(QString pageId, QString measurementId,
                                                 PricingMode mode) {
  const PricingContext context = m_context();
  // The mode is stored without comparing it to the current one, so setting the same mode again
  // still queues an operation.
  controllerFor(context, pageId)
      ->mutate({{"kind", "mode"},
                {"areaId", measurementId.toStdString()},
                {"mode", pricingModeName(mode).toStdString()}});
  // Makes this function a coroutine, so failures above arrive through the task like those of the
  // other edits.
  co_return;
}

QCoro::Task<void> PricingActions::reorderRows(std::vector<QString> rowIds) {
  const PricingContext context = m_context();
  // Part and derived ids are not overlay rows, so they are dropped before the call; the remaining
  // ids keep their relative order.
  std::erase_if(rowIds, [](const QString &id) {
    return PartTarget::parse(id).has_value() || DerivedTarget::parse(id).has_value();
  });
  if (context.overlay)
    co_await context.overlay->reorderRows(std::move(rowIds));
}

QCoro::Task<void> PricingActions::addManualRowForPage(QString pageId) {
  const PricingContext context = m_context();
  // Without an overlay the task finishes and adds no row.
  if (context.overlay)
    co_await context.overlay->addManualRowForPage(std::move(pageId));
}

} // namespace tavrin

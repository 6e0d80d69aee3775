/*
 * Works out, from the calculator overlay and the pages' perimeter pricing, what the table shows
 * for area and linear measurements. derivedMeasurements pairs these measurements with their page
 * and pricing state, and that list then feeds the part-priced set, the wall map and the merged
 * overlay. The list holds raw pointers, so its pages and states have to stay in place while it is
 * used. The other functions decide which pages are priced, whether pricing is still incomplete,
 * and whether a row id can take a price now.
 */
#include "calculator/model/pricing_overlay.h"

#include "domain/calculator_row_target.h"
#include "domain/perimeter_pricing_operations.h"
#include "geometry/calculator_rows.h"

namespace tavrin {
namespace {

// pageHasDerivedRows and derivedMeasurements share this test, so a page skipped by the first holds
// nothing the second would have listed.
bool isDerivedKind(const CanvasMeasurement &measurement) {
  return measurement.measurementType == CanvasMeasurmentType::areaMeasurement ||
         measurement.measurementType == CanvasMeasurmentType::linearMeasurement;
}

} // namespace

// Compares with exact zero, so a negative cost or markup counts as priced too.
bool WallView::isPriced() const {
  return wall.pricing.cost != 0 || wall.pricing.markup != 0 ||
         !wall.pricing.attachedItems.empty();
}

std::vector<ProjectPage> pricingPages(bool grouped, const std::vector<ProjectPage> &projectPages,
                                      const std::optional<ProjectPage> &activePage) {
  if (grouped)
    return projectPages;
  if (activePage)
    return {*activePage};
  return {};
}

bool pageHasDerivedRows(const ProjectPage &page) {
  return std::any_of(page.measurements.begin(), page.measurements.end(), isDerivedKind);
}

std::vector<DerivedMeasurement> derivedMeasurements(const std::vector<ProjectPage> &pages,
                                                    const PricingStateOf &stateOf) {
  std::vector<DerivedMeasurement> out;
  for (const ProjectPage &page : pages) {
    if (!pageHasDerivedRows(page))
      continue;
    // Static because the returned entries keep its address after this function ends. With it, the
    // functions that take the list can read `state` without a null check.
    static const PerimeterPricingState kNotLoaded;
    const PerimeterPricingState *state = stateOf(page);
    for (const CanvasMeasurement &measurement : page.measurements) {
      if (isDerivedKind(measurement))
        out.push_back({&measurement, &page, state ? state : &kNotLoaded});
    }
  }
  return out;
}

std::set<QString> partPricedMeasurements(const std::vector<DerivedMeasurement> &derived,
                                         const CalculatorDoc *overlay) {
  std::set<QString> ids;
  for (const DerivedMeasurement &d : derived) {
    // Without the page's loaded pricing the mode can't be told, so the measurement stays out of
    // the set for now.
    if (!d.state->loaded)
      continue;
    const CalculatorRow *row = overlay ? overlay->entries.find(d.measurement->uid) : nullptr;
    if (effectivePricingMode(d.state->doc, row, *d.measurement, d.page->scale) == PricingMode::parts)
      ids.insert(d.measurement->uid);
  }
  return ids;
}

std::map<QString, WallView> derivedWalls(const std::vector<DerivedMeasurement> &derived) {
  std::map<QString, WallView> walls;
  for (const DerivedMeasurement &d : derived) {
    const QString &pageId = d.page->uid;
    const QString &id = d.measurement->uid;
    // The key is the row id that pricingOverlay also uses for this wall's rates, so a wall and its
    // row can be matched by id.
    if (const auto wall = d.state->doc.activeWall(id))
      walls[WallTarget{pageId, id}.rowId()] = WallView{*wall};
    if (const MeasurementPartsPricing *parts = d.state->doc.parts.find(id)) {
      for (const auto &[partId, part] : parts->rows) {
        if (const auto wall = part.activeWall())
          walls[PartTarget{PartSlot::wall, pageId, id, partId}.rowId()] = WallView{*wall};
      }
    }
  }
  return walls;
}

AsyncValue<CalculatorDoc> pricingOverlay(const AsyncValue<CalculatorDoc> &overlay,
                                         const std::vector<DerivedMeasurement> &derived) {
  const CalculatorDoc *doc = overlay.value();
  if (!doc)
    return overlay;
  // The rates go into a copy, so the overlay's own document keeps its stored rows.
  CalculatorDoc merged = *doc;
  for (const DerivedMeasurement &d : derived) {
    const MeasurementSystem system = d.page->measurementSystem;
    const QString &pageId = d.page->uid;
    const QString &id = d.measurement->uid;
    const PerimeterPricingDoc &pricing = d.state->doc;
    if (const CalculatorRow *row = pricing.entries.find(id))
      merged.entries.set(PerimeterTarget{pageId, id}.rowId(), perimeterRowForSystem(*row, system));
    if (const auto wall = pricing.activeWall(id))
      merged.entries.set(WallTarget{pageId, id}.rowId(), wallRowForSystem(wall->pricing, system));
    const MeasurementPartsPricing *parts = pricing.parts.find(id);
    if (!parts)
      continue;
    // A part's quantity is an area or a length depending on its measurement, so its rates take the
    // wall conversion for an area and the perimeter conversion for a line. The perimeter and wall
    // slots convert the same way for both kinds.
    const bool isArea = d.measurement->measurementType == CanvasMeasurmentType::areaMeasurement;
    for (const auto &[partId, part] : parts->rows) {
      merged.entries.set(PartTarget{PartSlot::qty, pageId, id, partId}.rowId(),
                         isArea ? wallRowForSystem(part.qty, system)
                                : perimeterRowForSystem(part.qty, system));
      merged.entries.set(PartTarget{PartSlot::perimeter, pageId, id, partId}.rowId(),
                         perimeterRowForSystem(part.perimeter, system));
      if (const auto wall = part.activeWall())
        merged.entries.set(PartTarget{PartSlot::wall, pageId, id, partId}.rowId(),
                           wallRowForSystem(wall->pricing, system));
    }
  }
  return AsyncValue<CalculatorDoc>::data(std::move(merged));
}

bool perimeterPricingIncomplete(bool signedIn, const std::vector<ProjectPage> &pages,
                                const PricingStateOf &stateOf) {
  if (!signedIn)
    return true;
  for (const ProjectPage &page : pages) {
    if (!pageHasDerivedRows(page))
      continue;
    // One page with no state, an unfinished load or an error is enough to make the whole result
    // incomplete.
    const PerimeterPricingState *state = stateOf(page);
    if (!state || !state->loaded || state->error)
      return true;
  }
  return false;
}

bool pricingIncomplete(const PricingCompleteness &inputs) {
  // The null test comes first because the next one dereferences the overlay.
  if (!inputs.overlay || !inputs.overlay->hasData() || !inputs.hasLoadedPricing ||
      inputs.perimeterIncomplete)
    return true;
  // For a single page the page list plays no part, so its loading flags and contents are not
  // looked at.
  if (!inputs.grouped)
    return false;
  if (inputs.pagesLoading || inputs.pagesHaveMore)
    return true;
  // A page with measurementsCount 4 and an empty list still waits for its measurements and makes
  // pricing incomplete; one with count 0 and an empty list does not.
  return std::any_of(inputs.pages.begin(), inputs.pages.end(), [](const ProjectPage &page) {
    return page.measurementsCount > 0 && page.measurements.empty();
  });
}

bool pricingTargetReady(const QString &rowId, bool signedInWithProject,
                        const PerimeterPricingState *pageState) {
  const auto part = PartTarget::parse(rowId);
  // A part id is tried first, and the derived parser runs just when that fails, so at most one of
  // the two is set below.
  const auto derived = part ? std::nullopt : DerivedTarget::parse(rowId);
  if (!part && !derived)
    return true;
  if (!signedInWithProject || !pageState || !pageState->loaded)
    return false;
  if (part) {
    // The quantity and perimeter slots need no stored row for the part; the wall slot needs an
    // active wall to hold the price.
    if (part->slot != PartSlot::wall)
      return true;
    const MeasurementPartsPricing *parts = pageState->doc.parts.find(part->measurementId);
    const PartPricing *row = parts ? parts->rows.find(part->partId) : nullptr;
    return row && row->activeWall().has_value();
  }
  if (derived->kind == DerivedKind::perimeter)
    return true;
  return pageState->doc.activeWall(derived->measurementId).has_value();
}

} // namespace tavrin

// The values the calculator derives from the pricing overlay and the pages' perimeter pricing:
// the pages priced, each area and linear measurement with its page's pricing state, the walls,
// the measurements priced by part, the overlay with the derived rows' rates merged in (in the
// display system), and whether pricing is complete or a row can take a price now.
#pragma once

#include "calculator/model/perimeter_pricing_controller.h"
#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "support/async_value.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tavrin {

// One active wall as the calculator sees it.
struct WallView {
  WallEntry wall;

  // A cost, a markup or an attached item.
  bool isPriced() const;
  bool operator==(const WallView &) const = default;
};

// A wall height typed in the table and not saved yet.
struct WallHeightDraft {
  // None while the text is not a valid height.
  std::optional<double> heightFt;
  bool invalid = false;

  bool operator==(const WallHeightDraft &) const = default;
};

// Desktop: the project's pages; elsewhere the open page alone (or none).
std::vector<ProjectPage> pricingPages(bool grouped, const std::vector<ProjectPage> &projectPages,
                                      const std::optional<ProjectPage> &activePage);

// An area or linear measurement of a pricing page with that page's pricing state; it points
// into the pages and states it was made from, which must outlive it.
struct DerivedMeasurement {
  const CanvasMeasurement *measurement = nullptr;
  const ProjectPage *page = nullptr;
  const PerimeterPricingState *state = nullptr;
};

// The page's pricing state, by page; none when its controller does not exist.
using PricingStateOf = std::function<const PerimeterPricingState *(const ProjectPage &)>;

// Pages without area or linear measurements are not asked for their state; a page without one
// has the initial (not loaded) state.
std::vector<DerivedMeasurement> derivedMeasurements(const std::vector<ProjectPage> &pages,
                                                    const PricingStateOf &stateOf);
// Whether a page needs its perimeter pricing: it has an area or linear measurement.
bool pageHasDerivedRows(const ProjectPage &page);

std::set<QString> partPricedMeasurements(const std::vector<DerivedMeasurement> &derived,
                                         const CalculatorDoc *overlay);
// By wall row id: every measurement's and part's active wall.
std::map<QString, WallView> derivedWalls(const std::vector<DerivedMeasurement> &derived);
// The overlay's data with the derived rows' rates added, each under its row id and in display
// units; the overlay's own loading or error otherwise.
AsyncValue<CalculatorDoc> pricingOverlay(const AsyncValue<CalculatorDoc> &overlay,
                                         const std::vector<DerivedMeasurement> &derived);

// Signed out, or a page with derived rows whose pricing is not loaded or failed.
bool perimeterPricingIncomplete(bool signedIn, const std::vector<ProjectPage> &pages,
                                const PricingStateOf &stateOf);

struct PricingCompleteness {
  const AsyncValue<CalculatorDoc> *overlay = nullptr;
  bool hasLoadedPricing = false;
  bool perimeterIncomplete = false;
  // Desktop with an open project: the project's page list.
  bool grouped = false;
  bool pagesLoading = false;
  bool pagesHaveMore = false;
  std::vector<ProjectPage> pages;
};
bool pricingIncomplete(const PricingCompleteness &inputs);

// Measurement and manual rows always; derived and part rows once their page's pricing is
// loaded and (wall rows) their wall exists.
bool pricingTargetReady(const QString &rowId, bool signedInWithProject,
                        const PerimeterPricingState *pageState);

} // namespace tavrin

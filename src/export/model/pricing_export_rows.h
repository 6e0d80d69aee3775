// The pricing calculator's table as CSV rows of six cells (Item, Qty, Units, Cost, Markup,
// Total Price): page sections, attached build items, room subtotals and the final total.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "export/model/csv_text.h"
#include "geometry/calculator_item.h"

#include <vector>

namespace tavrin {

// `grouped` gives one section per page (pages in `pages` first, in that order); `hasMorePages`
// and `pricingIncomplete` make the final row an incomplete subtotal.
std::vector<CsvRow> buildPricingExportRows(bool grouped, bool hasMorePages, bool pricingIncomplete,
                                           const std::vector<ProjectPage> &pages,
                                           const std::vector<CalculatorItem> &rows,
                                           const CalculatorDoc *pricingDoc);

} // namespace tavrin

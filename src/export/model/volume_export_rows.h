// The volume calculator's table as CSV rows of eight cells (Item, Qty, Units, Material, Width,
// Depth, Volume, Weight): page sections, one row per item and the total of every item.
#pragma once

#include "domain/calculator_doc.h"
#include "domain/project_page.h"
#include "domain/volume_calculator_item.h"
#include "export/model/csv_text.h"

#include <vector>

namespace tavrin {

// `grouped` gives one section per page with items, the pages in `pages` first, in that order.
// Without `doc` no item has inputs.
std::vector<CsvRow> buildVolumeExportRows(bool grouped, const std::vector<ProjectPage> &pages,
                                          const std::vector<VolumeCalculatorItem> &items,
                                          const VolumeCalculatorDoc *doc);

} // namespace tavrin

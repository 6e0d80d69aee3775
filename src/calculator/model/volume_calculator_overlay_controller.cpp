/*
 * Keeps one volume document per page through the base controller and supplies the parts that
 * depend on the row type: how a loaded document is fitted to its page, which page owns a row, and
 * how page orders are merged. Edits go through editPageOfRow, which finds the page from a
 * measurement id and hands its document to a lambda that returns the changed one. The free
 * functions then turn pages and a document into table items, group the items into sections, and
 * fit the column widths. volumeFieldEdit produces the changes that upsertRow applies.
 */
#include "calculator/model/volume_calculator_overlay_controller.h"

#include "app/model/logger.h"
#include "geometry/calculator_rows.h"
#include "geometry/volume_calculator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavrin {
namespace {

bool contains(const std::vector<QString> &ids, const QString &id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Quantity and unit are resolved with the same page system, so the number and its unit agree.
VolumeCalculatorItem itemFor(const CanvasMeasurement &measurement, const ProjectPage &page) {
  return {.id = measurement.uid,
          .pageUid = page.uid,
          .pageName = page.name,
          .measurement = measurement,
          .system = page.measurementSystem,
          .name = measurement.label,
          .qty = VolumeCalculatorItem::resolveQty(measurement, page.measurementSystem),
          .unit = VolumeCalculatorItem::resolveUnit(measurement, page.measurementSystem)};
}

// The page's rows in the given order; ids without a measurement are skipped.
void appendItems(std::vector<VolumeCalculatorItem> &out, const ProjectPage &page,
                 const std::vector<QString> &order) {
  for (const QString &id : order) {
    const auto it = std::find_if(
        page.measurements.begin(), page.measurements.end(),
        [&](const CanvasMeasurement &m) { return m.uid == id && isCalculatorMeasurement(m); });
    if (it != page.measurements.end())
      out.push_back(itemFor(*it, page));
  }
}

} // namespace

VolumeCalculatorOverlayController::VolumeCalculatorOverlayController(
    CalculatorInputs inputs, VolumeCalculatorOverlayRepository &repository,
    VolumeCalculatorOverlayStore &store, Clock &clock)
    : OverlayController(std::move(inputs), repository, store, clock) {
  // Called from this constructor and not the base one: during base construction a virtual call
  // would not reach the overrides of this class.
  start();
}

VolumeCalculatorDoc
VolumeCalculatorOverlayController::normalizeDocForPage(const VolumeCalculatorDoc &doc,
                                                       const ProjectPage &page) {
  const std::vector<QString> ids = calculatorMeasurementIds(page.measurements);
  OrderedMap<VolumeCalculatorRow> entries;
  bool changed = false;
  for (const auto &[id, row] : doc.entries) {
    // A row whose measurement is gone from the page, or is no calculator measurement, is dropped
    // here.
    if (!contains(ids, id)) {
      changed = true;
      continue;
    }
    const VolumeCalculatorRow normalized = normalizeVolumeRowForSystem(page.measurementSystem, row);
    changed = changed || !(normalized == row);
    entries.set(id, normalized);
  }
  if (!changed)
    return doc;
  // Just the entries are replaced. rowOrder may still name measurements that are gone; they are
  // passed over when the items are built.
  VolumeCalculatorDoc out = doc;
  out.entries = std::move(entries);
  return out;
}

VolumeCalculatorDoc VolumeCalculatorOverlayController::normalize(const Doc &doc,
                                                                 const ProjectPage &page) const {
  return normalizeDocForPage(doc, page);
}

QCoro::Task<VolumeCalculatorDoc>
VolumeCalculatorOverlayController::resolveWithoutRemote(ProjectPage page,
                                                        std::optional<Doc> local) {
  co_return normalizeDocForPage(local ? *local : Doc::empty(), page);
}

std::map<QString, QString> VolumeCalculatorOverlayController::buildRowOwners() const {
  std::map<QString, QString> owners;
  for (const ProjectPage &page : pagesInPlay()) {
    // If an id occurred on two pages, the later page would become its owner.
    for (const QString &id : calculatorMeasurementIds(page.measurements))
      owners[id] = page.uid;
  }
  return owners;
}

bool VolumeCalculatorOverlayController::keepsRow(const QSet<QString> &measurementIds,
                                                 const QString &rowId,
                                                 const VolumeCalculatorRow &) const {
  return measurementIds.contains(rowId);
}

std::vector<QString>
VolumeCalculatorOverlayController::mergedRowOrder(const std::vector<ProjectPage> &pages) const {
  std::map<QString, std::vector<QString>> orders;
  // Keyed by page id, so each page's own order can be found while the pages are joined into one
  // list.
  for (const auto &[pageId, doc] : docsByPage())
    orders[pageId] = doc.rowOrder;
  return buildGroupedMeasurementCalculatorRowOrder(pages, orders);
}

void VolumeCalculatorOverlayController::refuseUnloadedPage(const ProjectPage &page) {
  Logger::log("GENERAL", "[VolumeCalculator] edit ignored: page " + page.uid + " is not loaded");
}

QCoro::Task<void>
VolumeCalculatorOverlayController::upsertRow(QString measurementId,
                                             VolumeCalculatorRow::Changes changes) {
  co_await editPageOfRow(measurementId, [measurementId, changes](const ProjectPage &, Doc doc) {
    const VolumeCalculatorRow *current = doc.entries.find(measurementId);
    // A measurement without a row starts from a default one, so the first edit and later edits
    // take the same path.
    const VolumeCalculatorRow row = (current ? *current : VolumeCalculatorRow{}).copyWith(changes);
    // A row that held just a depth equals a default row once the depth is cleared, so it is erased
    // and not stored as an empty entry.
    if (row == VolumeCalculatorRow{})
      doc.entries.erase(measurementId);
    else
      doc.entries.set(measurementId, row);
    return std::optional(doc);
  });
}

QCoro::Task<void> VolumeCalculatorOverlayController::reorderRows(std::vector<QString> ids) {
  // The first id picks the page to edit, so an empty list has nothing to act on, and front() on it
  // would be undefined.
  if (ids.empty())
    co_return;
  co_await editPageOfRow(ids.front(), [ids](const ProjectPage &page, const Doc &doc) {
    const std::vector<QString> measurementIds = calculatorMeasurementIds(page.measurements);
    std::vector<QString> kept;
    // Ids of other pages are filtered out, since a grouped table may pass an order that spans
    // several pages while one page's document is edited.
    for (const QString &id : ids) {
      if (contains(measurementIds, id))
        kept.push_back(id);
    }
    return std::optional(
        doc.copyWith({.rowOrder = normalizeMeasurementCalculatorRowOrder(kept, measurementIds)}));
  });
}

std::vector<VolumeCalculatorItem> volumeCalculatorItems(const std::vector<ProjectPage> &pages,
                                                        const VolumeCalculatorDoc *doc,
                                                        bool grouped) {
  const std::vector<QString> noOrder;
  // Bound to a named empty vector, so the reference stays valid when there is no document.
  const std::vector<QString> &stored = doc ? doc->rowOrder : noOrder;
  std::vector<VolumeCalculatorItem> items;
  for (const ProjectPage *pagePtr : resolvedGroupedPages(pages)) {
    const ProjectPage &page = *pagePtr;
    const std::vector<QString> ids = calculatorMeasurementIds(page.measurements);
    // With a single page, the stored order belongs to that page alone, and the loop stops after
    // the first page.
    if (!grouped) {
      appendItems(items, page, normalizeMeasurementCalculatorRowOrder(stored, ids));
      break;
    }
    // The merged order covers several pages, so this page's section is cut out of it before it is
    // matched with the page's ids.
    appendItems(
        items, page,
        normalizeCalculatorRowOrder(groupedCalculatorSectionIdsForPage(stored, page.uid), {}, ids));
  }
  return items;
}

std::vector<VolumeSection> volumeTableSections(const std::vector<VolumeCalculatorItem> &items,
                                               const std::vector<ProjectPage> &pages) {
  if (pages.empty())
    return {VolumeSection{.title = "", .items = items}};
  std::vector<VolumeSection> sections;
  for (const ProjectPage *pagePtr : resolvedGroupedPages(pages)) {
    const ProjectPage &page = *pagePtr;
    VolumeSection section{.title = page.name, .hasHeader = true};
    std::copy_if(items.begin(), items.end(), std::back_inserter(section.items),
                 [&](const VolumeCalculatorItem &item) { return item.pageUid == page.uid; });
    // A page that counts measurements but holds none is shown as a section without items, so it
    // doesn't silently vanish from the table.
    section.unavailable =
        section.items.empty() && page.measurementsCount > 0 && page.measurements.empty();
    if (!section.items.empty() || section.unavailable)
      sections.push_back(std::move(section));
  }
  return sections;
}

std::vector<double> resolveVolumeCalculatorColumnWidths(bool showWidthColumn,
                                                        std::optional<double> availableWidth,
                                                        bool compactPhone) {
  // Item, Qty, Units, Material, [Width], Depth, Volume.
  std::vector<double> base{compactPhone ? 150.0 : 180.0, 100, 90, 170};
  std::vector<double> weights{1.7, 0.7, 0.7, 1.3};
  // Widths and weights are read by the same index below, so a column must be added to both at the
  // same place.
  if (showWidthColumn) {
    base.push_back(170);
    weights.push_back(1.15);
  }
  base.insert(base.end(), {170, 220});
  weights.insert(weights.end(), {1.15, 1.6});
  constexpr double kMinimum = 80;
  if (!availableWidth)
    return base;
  const double available = *availableWidth;
  const double total = std::accumulate(base.begin(), base.end(), 0.0);
  // A difference under half a pixel is ignored and the base widths stay as they are.
  if (std::abs(available - total) < 0.5)
    return base;
  std::vector<double> widths(base.size());
  if (available > total) {
    // The spare width is shared by weight. Without the Width column the full-size base totals 930
    // and the weights 7.15; at 1073 the spare 143 gives 20 per unit of weight, so Item grows from
    // 180 to 214 and Qty from 100 to 114.
    const double weightTotal = std::accumulate(weights.begin(), weights.end(), 0.0);
    for (size_t i = 0; i < base.size(); ++i)
      widths[i] = base[i] + weights[i] * (available - total) / weightTotal;
    return widths;
  }
  // Six columns need 480 at the minimum. At or below that, all get 80, and the table may be wider
  // than the space given.
  if (available <= kMinimum * static_cast<double>(base.size()))
    return std::vector<double>(base.size(), kMinimum);
  double givable = 0;
  for (double width : base)
    givable += std::max(0.0, width - kMinimum);
  if (givable <= 0)
    return base;
  // Each column gives up the same share of what it has above 80. With the 930 base, 450 can be
  // given; at 705 the lack is 225, so the ratio is 0.5 and Item goes from 180 to 130, Qty from 100
  // to 90.
  const double ratio = std::clamp((total - available) / givable, 0.0, 1.0);
  for (size_t i = 0; i < base.size(); ++i)
    widths[i] = base[i] - std::max(0.0, base[i] - kMinimum) * ratio;
  // The last column takes up the rounding remainder, so the widths add up to the available width.
  widths.back() += available - std::accumulate(widths.begin(), widths.end(), 0.0);
  return widths;
}

std::optional<double> parseVolumeFieldValue(const QString &text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

std::optional<VolumeCalculatorRow::Changes>
volumeFieldEdit(VolumeField field, VolumeFieldEvent event, const QString &text,
                VolumeInputUnit shownUnit, bool isLinear) {
  const std::optional<double> value = parseVolumeFieldValue(text);
  if (!value && event == VolumeFieldEvent::textChanged)
    return std::nullopt;
  // Any edit of a measurement that is not linear also clears its width, so a leftover width goes
  // away with the next depth edit.
  VolumeCalculatorRow::Changes changes{.clearDepth = false, .clearWidth = !isLinear};
  if (field == VolumeField::width) {
    if (value) {
      changes.widthValue = value;
      changes.widthUnit = shownUnit;
    } else {
      changes.clearWidth = true;
    }
  } else if (value) {
    // The unit is stored together with the number, so the value keeps the meaning it had on screen
    // when it was typed.
    changes.depthValue = value;
    changes.depthUnit = shownUnit;
  } else {
    changes.clearDepth = true;
  }
  return changes;
}

} // namespace tavrin

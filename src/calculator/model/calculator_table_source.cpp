/*
 * Connects the calculator table to the application's providers and to the canvas state. Reads
 * gather the current provider values into plain results, while edits go out as tasks: cell edits
 * and manual rows to calculatorLocal(), walls, pricing mode, attached items and ordering to
 * pricingActions(). Drafts, collapsed breakdowns, drop hover and the highlighted part live in
 * shared state holders, not in this object, so other users of those holders see the same values.
 * Changes come back through the signals wired in the constructor, after which tableInputs() gives
 * a fresh snapshot.
 */
#include "calculator/model/calculator_table_source.h"

#include "calculator/model/calculator_providers.h"
#include "canvas/model/canvas_providers.h"

#include <set>

namespace tavrin {

// Both objects are held by reference and must outlive this source.
ProvidersTableSource::ProvidersTableSource(CalculatorProviders &providers, CanvasProviders &canvas,
                                           bool singlePage)
    : m_providers(providers), m_canvas(canvas), m_singlePage(singlePage) {
  connect(&providers, &NotifierSignals::stateChanged, this, &NotifierSignals::stateChanged);
  // Collapsing a breakdown changes which rows the table shows but is canvas state, so it needs its
  // own connection beside the one to the providers.
  connect(&canvas.collapsedMeasurementBreakdowns, &StateHolderSignals::changed, this,
          &NotifierSignals::stateChanged);
  // A change that leaves the list empty is not announced, so a listener that calls takeNotices()
  // directly on the signal has something to take. Passing `this` as context drops the connection
  // when the source is destroyed.
  connect(&providers.perimeterOperationNotices(), &NotifierSignals::stateChanged, this, [this] {
    if (!m_providers.perimeterOperationNotices().state().empty())
      emit noticesChanged();
  });
}

CalculatorTableInputs ProvidersTableSource::tableInputs() const {
  const AsyncValue<CalculatorDoc> overlay = m_providers.pricingOverlay();
  // The targetReady callback captures this pointer rather than the source, so a snapshot kept
  // longer than the source can still call it while the providers exist.
  CalculatorProviders *providers = &m_providers;
  // A single-page table gets no pages at all, whichever grouping is set. `doc` is a copy of the
  // overlay, and none while the overlay has no value, so the table has to cope with rows that
  // arrive before their pricing.
  return {
      .items = m_providers.calculatorLocal().state(),
      .pages = m_singlePage            ? std::vector<ProjectPage>{}
               : m_providers.grouped() ? m_providers.groupedPages()
                                       : m_providers.pricingPages(),
      .doc = overlay.value() ? std::optional(*overlay.value()) : std::nullopt,
      .collapsed = m_canvas.collapsedMeasurementBreakdowns.value(),
      .targetReady = [providers](const QString &id) { return providers->pricingTargetReady(id); },
      .perimeterIncomplete = m_providers.perimeterPricingIncomplete(),
      .singlePage = m_singlePage};
}

bool ProvidersTableSource::pricingIncomplete() const { return m_providers.pricingIncomplete(); }

// None means that no draft is stored, which differs from a stored draft marked invalid or without
// a height.
std::optional<WallHeightDraft> ProvidersTableSource::wallHeightDraft(const QString &rowId) const {
  const auto &drafts = m_providers.wallHeightDrafts().value();
  const auto it = drafts.find(rowId);
  return it == drafts.end() ? std::nullopt : std::optional(it->second);
}

void ProvidersTableSource::setWallHeightDraft(const QString &rowId,
                                              std::optional<WallHeightDraft> draft) {
  // Works on a copy and hands it back through set(), so the holder learns of the change. Clearing
  // a draft that does not exist returns before set() and disturbs nobody.
  auto drafts = m_providers.wallHeightDrafts().value();
  if (draft)
    drafts[rowId] = *draft;
  else if (!drafts.erase(rowId))
    return;
  m_providers.wallHeightDrafts().set(std::move(drafts));
}

void ProvidersTableSource::clearWallHeightDrafts() {
  // Skips the write when there is nothing to clear, so listeners are not woken for an unchanged
  // map.
  if (!m_providers.wallHeightDrafts().value().empty())
    m_providers.wallHeightDrafts().set({});
}

void ProvidersTableSource::setCollapsed(std::set<QString> measurementIds) {
  m_canvas.collapsedMeasurementBreakdowns.set(std::move(measurementIds));
}

void ProvidersTableSource::setDropHover(std::optional<QString> rowId) {
  // Drag moves repeat for the same row, so the holder is written only when the hovered row
  // differs. None clears the hover.
  if (m_providers.buildItemPanel().hoveredMeasurementUid.value() != rowId)
    m_providers.buildItemPanel().hoveredMeasurementUid.set(std::move(rowId));
}

bool ProvidersTableSource::wallIsPriced(const QString &rowId) const {
  // The row asked about need not be the wall's own row: wallAtRow() resolves it to a wall, and the
  // lookup below uses that wall's row id. A row without a wall is not priced.
  const std::optional<WallAt> at = m_providers.pricingActions().wallAtRow(rowId);
  if (!at)
    return false;
  // Kept in a local because the iterator below points into this map.
  const auto walls = derivedWalls(m_providers.derivedMeasurements());
  const auto it = walls.find(at->wallRowId());
  return it != walls.end() && it->second.isPriced();
}

PricingModeHoldings ProvidersTableSource::modeHoldings(const QString &pageId,
                                                       const QString &measurementId) const {
  // The local keeps the overlay alive while pricingModeHoldings() reads through the pointer from
  // value(). That pointer is null when there is no value.
  const AsyncValue<CalculatorDoc> overlay = m_providers.pricingOverlay();
  return pricingModeHoldings(pageId, measurementId, overlay.value(),
                             derivedWalls(m_providers.derivedMeasurements()));
}

std::vector<QString> ProvidersTableSource::takeNotices() {
  std::vector<QString> messages;
  for (const PricingNotice &notice : m_providers.perimeterOperationNotices().takeAll())
    messages.push_back(notice.message());
  return messages;
}

QString ProvidersTableSource::activePageId() const {
  const std::optional<ProjectPage> &page = m_canvas.activePage.value();
  // Without an open page the result is empty, which highlightablePart() treats as matching no row.
  return page ? page->uid : QString();
}

std::optional<MeasurementPartRef> ProvidersTableSource::highlightedPart() const {
  return m_canvas.highlightedMeasurementPart.value();
}

void ProvidersTableSource::setHighlightedPart(std::optional<MeasurementPartRef> part) {
  m_canvas.highlightedMeasurementPart.set(std::move(part));
}

// Not a coroutine itself: it returns the task of the call it makes, so the arguments are moved on
// rather than kept in a frame here. The same holds for the other forwarding methods below.
QCoro::Task<void> ProvidersTableSource::updateCost(QString rowId, double value) {
  return m_providers.calculatorLocal().updateCost(std::move(rowId), value);
}
QCoro::Task<void> ProvidersTableSource::updateMarkup(QString rowId, double value) {
  return m_providers.calculatorLocal().updateMarkup(std::move(rowId), value);
}
QCoro::Task<void> ProvidersTableSource::updateManualQty(QString rowId, double value) {
  return m_providers.calculatorLocal().updateManualQty(std::move(rowId), value);
}
QCoro::Task<void> ProvidersTableSource::updateManualUnit(QString rowId, QString unit) {
  return m_providers.calculatorLocal().updateManualUnit(std::move(rowId), std::move(unit));
}
QCoro::Task<void> ProvidersTableSource::updateManualName(QString rowId, QString name) {
  return m_providers.calculatorLocal().updateManualName(std::move(rowId), std::move(name));
}
QCoro::Task<void> ProvidersTableSource::setManualHidden(QString rowId, bool hidden) {
  return m_providers.calculatorLocal().setManualHidden(std::move(rowId), hidden);
}
QCoro::Task<void> ProvidersTableSource::removeManualRow(QString rowId) {
  return m_providers.calculatorLocal().removeManualRow(std::move(rowId));
}

QCoro::Task<bool> ProvidersTableSource::attachBuildItem(QString rowId, BuildItem item) {
  // Callers know only the id, while the providers want the whole row, so it is looked up among the
  // current rows at the moment of the drop.
  for (const CalculatorItem &row : m_providers.calculatorLocal().state())
    if (row.id == rowId)
      return m_providers.attachBuildItem(row, std::move(item));
  // The row may have gone since the drag began. As this method is not a coroutine, a small one is
  // called on the spot to supply a task yielding false; it captures nothing, so it does not depend
  // on the temporary lambda.
  return []() -> QCoro::Task<bool> { co_return false; }();
}

QCoro::Task<void> ProvidersTableSource::setWallHeight(QString rowId, double heightFt) {
  return m_providers.pricingActions().setWallHeight(std::move(rowId), heightFt);
}
// The token is what restoreWall() needs to undo the removal, so the caller must keep it for as
// long as undo is offered. None leaves nothing to restore.
QCoro::Task<std::optional<ClearedWall>> ProvidersTableSource::clearWall(QString rowId) {
  return m_providers.pricingActions().clearWall(std::move(rowId));
}
QCoro::Task<bool> ProvidersTableSource::restoreWall(ClearedWall token) {
  return m_providers.pricingActions().restoreWall(std::move(token));
}
// Switches without asking. A caller that wants the question first passes modeHoldings() to
// pricingModeConfirmation().
QCoro::Task<void> ProvidersTableSource::setPricingMode(QString pageId, QString measurementId,
                                                       PricingMode mode) {
  return m_providers.pricingActions().setPricingMode(std::move(pageId), std::move(measurementId),
                                                     mode);
}
QCoro::Task<void> ProvidersTableSource::setAttachedItemEnabled(QString rowId, QString itemId,
                                                               bool enabled) {
  return m_providers.pricingActions().setAttachedItemEnabled(std::move(rowId), std::move(itemId),
                                                             enabled);
}
QCoro::Task<void> ProvidersTableSource::removeAttachedItem(QString rowId, QString itemId) {
  return m_providers.pricingActions().removeAttachedItem(std::move(rowId), std::move(itemId));
}
// Takes the ids in their new order, the form in which moveTopLevelRow() returns them, not a pair
// of positions.
QCoro::Task<void> ProvidersTableSource::reorderRows(std::vector<QString> rowIds) {
  return m_providers.pricingActions().reorderRows(std::move(rowIds));
}
QCoro::Task<void> ProvidersTableSource::reorderAttachedItems(QString rowId,
                                                             std::vector<QString> itemIds) {
  return m_providers.pricingActions().reorderAttachedItems(std::move(rowId), std::move(itemIds));
}
QCoro::Task<void> ProvidersTableSource::addManualRowForPage(QString pageId) {
  return m_providers.pricingActions().addManualRowForPage(std::move(pageId));
}

} // namespace tavrin

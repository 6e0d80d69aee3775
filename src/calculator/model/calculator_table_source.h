// What the pricing table reads and where its edits go: the table's inputs, the wall-height
// drafts, the pricing notices and every edit a cell can make. `ProvidersTableSource` serves it
// from the user's calculator providers; tests and benchmarks give their own.
#pragma once

#include "calculator/model/build_items_controller.h"
#include "calculator/model/calculator_table_model.h"
#include "calculator/model/calculator_table_rules.h"
#include "calculator/model/pricing_actions.h"
#include "support/async_value.h"
#include "support/state_holder.h"

#include <QCoro/QCoroTask>

namespace tavrin {

class CalculatorProviders;
struct CanvasProviders;

// Emits stateChanged when the inputs change, and noticesChanged when notices wait.
class CalculatorTableSource : public NotifierSignals {
  Q_OBJECT
public:
  using NotifierSignals::NotifierSignals;

  virtual CalculatorTableInputs tableInputs() const = 0;
  // Some pricing is still loading or failed, so totals are a lower bound.
  virtual bool pricingIncomplete() const = 0;
  virtual std::optional<WallHeightDraft> wallHeightDraft(const QString &rowId) const = 0;
  // None removes the row's draft.
  virtual void setWallHeightDraft(const QString &rowId, std::optional<WallHeightDraft> draft) = 0;
  virtual void clearWallHeightDrafts() = 0;
  virtual void setCollapsed(std::set<QString> measurementIds) = 0;
  // The row a dragged build item is over; none when it left.
  virtual void setDropHover(std::optional<QString> rowId) = 0;
  // The wall at the row carries a rate, a markup or an attached item.
  virtual bool wallIsPriced(const QString &rowId) const = 0;
  virtual PricingModeHoldings modeHoldings(const QString &pageId,
                                           const QString &measurementId) const = 0;
  // The waiting notices' messages, emptied.
  virtual std::vector<QString> takeNotices() = 0;
  // The uid of the page open on the canvas; empty when none is.
  virtual QString activePageId() const = 0;
  // The part the canvas draws highlighted.
  virtual std::optional<MeasurementPartRef> highlightedPart() const = 0;
  virtual void setHighlightedPart(std::optional<MeasurementPartRef> part) = 0;

  // Manual-row and rate edits report their own failures.
  virtual QCoro::Task<void> updateCost(QString rowId, double value) = 0;
  virtual QCoro::Task<void> updateMarkup(QString rowId, double value) = 0;
  virtual QCoro::Task<void> updateManualQty(QString rowId, double value) = 0;
  virtual QCoro::Task<void> updateManualUnit(QString rowId, QString unit) = 0;
  virtual QCoro::Task<void> updateManualName(QString rowId, QString name) = 0;
  virtual QCoro::Task<void> setManualHidden(QString rowId, bool hidden) = 0;
  virtual QCoro::Task<void> removeManualRow(QString rowId) = 0;
  // Attaches a dropped build item and tells the user how it went; true when attached.
  virtual QCoro::Task<bool> attachBuildItem(QString rowId, BuildItem item) = 0;

  // These throw on failure; the table reports it.
  virtual QCoro::Task<void> setWallHeight(QString rowId, double heightFt) = 0;
  virtual QCoro::Task<std::optional<ClearedWall>> clearWall(QString rowId) = 0;
  virtual QCoro::Task<bool> restoreWall(ClearedWall token) = 0;
  virtual QCoro::Task<void> setPricingMode(QString pageId, QString measurementId,
                                           PricingMode mode) = 0;
  virtual QCoro::Task<void> setAttachedItemEnabled(QString rowId, QString itemId, bool enabled) = 0;
  virtual QCoro::Task<void> removeAttachedItem(QString rowId, QString itemId) = 0;
  virtual QCoro::Task<void> reorderRows(std::vector<QString> rowIds) = 0;
  virtual QCoro::Task<void> reorderAttachedItems(QString rowId, std::vector<QString> itemIds) = 0;
  virtual QCoro::Task<void> addManualRowForPage(QString pageId) = 0;

signals:
  void noticesChanged();
};

// The table over the signed-in user's calculator and the canvas's shared selection; both must
// outlive it. A single-page source (phones and tablets: the open page) hands no pages and never
// groups.
class ProvidersTableSource : public CalculatorTableSource {
  Q_OBJECT
public:
  ProvidersTableSource(CalculatorProviders &providers, CanvasProviders &canvas,
                       bool singlePage = false);

  CalculatorTableInputs tableInputs() const override;
  bool pricingIncomplete() const override;
  std::optional<WallHeightDraft> wallHeightDraft(const QString &rowId) const override;
  void setWallHeightDraft(const QString &rowId, std::optional<WallHeightDraft> draft) override;
  void clearWallHeightDrafts() override;
  void setCollapsed(std::set<QString> measurementIds) override;
  void setDropHover(std::optional<QString> rowId) override;
  bool wallIsPriced(const QString &rowId) const override;
  PricingModeHoldings modeHoldings(const QString &pageId,
                                   const QString &measurementId) const override;
  std::vector<QString> takeNotices() override;
  QString activePageId() const override;
  std::optional<MeasurementPartRef> highlightedPart() const override;
  void setHighlightedPart(std::optional<MeasurementPartRef> part) override;

  QCoro::Task<void> updateCost(QString rowId, double value) override;
  QCoro::Task<void> updateMarkup(QString rowId, double value) override;
  QCoro::Task<void> updateManualQty(QString rowId, double value) override;
  QCoro::Task<void> updateManualUnit(QString rowId, QString unit) override;
  QCoro::Task<void> updateManualName(QString rowId, QString name) override;
  QCoro::Task<void> setManualHidden(QString rowId, bool hidden) override;
  QCoro::Task<void> removeManualRow(QString rowId) override;
  QCoro::Task<bool> attachBuildItem(QString rowId, BuildItem item) override;
  QCoro::Task<void> setWallHeight(QString rowId, double heightFt) override;
  QCoro::Task<std::optional<ClearedWall>> clearWall(QString rowId) override;
  QCoro::Task<bool> restoreWall(ClearedWall token) override;
  QCoro::Task<void> setPricingMode(QString pageId, QString measurementId,
                                   PricingMode mode) override;
  QCoro::Task<void> setAttachedItemEnabled(QString rowId, QString itemId, bool enabled) override;
  QCoro::Task<void> removeAttachedItem(QString rowId, QString itemId) override;
  QCoro::Task<void> reorderRows(std::vector<QString> rowIds) override;
  QCoro::Task<void> reorderAttachedItems(QString rowId, std::vector<QString> itemIds) override;
  QCoro::Task<void> addManualRowForPage(QString pageId) override;

private:
  CalculatorProviders &m_providers;
  CanvasProviders &m_canvas;
  bool m_singlePage;
};

} // namespace tavrin

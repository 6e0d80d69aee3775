// The pricing overlay of the calculator: each page's measurement and manual rows, their
// attached build items and their order, for the open page or merged over the project's pages.
// Edits show at once and are saved whole through the page's store.
#pragma once

#include "calculator/model/overlay_controller.h"

namespace tavrin {

class CalculatorOverlayController final : public OverlayController<CalculatorRow> {
public:
  // Starts loading at once.
  CalculatorOverlayController(CalculatorInputs inputs, CalculatorOverlayRepository &repository,
                              CalculatorOverlayStore &store, Clock &clock = Clock::system());

  // Single page: a document is shown. Grouped: every page has one and no stream failed.
  bool hasLoadedPricing() const;

  // Each edit does nothing without a user or for a row no page owns; it waits for the owning
  // page's first document and fails with "Pricing page is not loaded" when that could not be
  // loaded. A failing save reaches the caller; the edit stays shown.
  struct ManualChanges {
    std::optional<QString> name;
    std::optional<double> qty;
    std::optional<QString> unit;
    std::optional<double> cost;
    std::optional<double> markup;
    std::optional<bool> hidden;
  };
  QCoro::Task<void> updateManualRow(QString rowId, ManualChanges changes);
  QCoro::Task<void> upsertEntry(QString rowId, std::optional<double> cost,
                                std::optional<double> markup);
  QCoro::Task<void> setAttachedItemEnabled(QString rowId, QString itemId, bool enabled);
  QCoro::Task<void> removeAttachedItem(QString rowId, QString itemId);
  QCoro::Task<void> reorderAttachedItems(QString rowId, std::vector<QString> itemIds);
  QCoro::Task<void> addAttachedItem(QString rowId, QString name,
                                    std::optional<QString> sourceBuildItemId, double cost,
                                    double markup);
  QCoro::Task<void> removeManualRow(QString rowId);
  // Reorders the rows of the first id's page; ids of other pages and page markers drop out.
  QCoro::Task<void> reorderRows(std::vector<QString> rowIds);
  QCoro::Task<void> addManualRowForPage(QString pageId);

  // The page's legacy per-measurement prices, for its current calculator measurements only.
  static OrderedMap<CalculatorRow> legacyEntries(const ProjectPage &page);
  // A new enabled item with a fresh "abi_" id.
  static AttachedBuildItem newAttachedItem(const QString &name,
                                           const std::optional<QString> &sourceBuildItemId,
                                           double cost, double markup);
  // The attached items' ids: the stored order's known ids once each, then the rest in map order.
  static std::vector<QString> resolveAttachedOrder(const CalculatorRow &row);

private:
  Doc normalize(const Doc &doc, const ProjectPage &page) const override;
  QCoro::Task<Doc> resolveWithoutRemote(ProjectPage page, std::optional<Doc> local) override;
  std::map<QString, QString> buildRowOwners() const override;
  bool keepsRow(const QSet<QString> &measurementIds, const QString &rowId,
                const CalculatorRow &row) const override;
  std::vector<QString> mergedRowOrder(const std::vector<ProjectPage> &pages) const override;
  void refuseUnloadedPage(const ProjectPage &page) override;

  // Applies `change` to the row (an empty row when missing); none leaves everything unchanged.
  QCoro::Task<void> editRow(QString rowId,
                            std::function<std::optional<CalculatorRow>(const CalculatorRow *)>
                                change);
};

} // namespace tavrin

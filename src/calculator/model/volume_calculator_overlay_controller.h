// The volume calculator's documents: each page's material, depth and width per measurement,
// for the open page or merged over the project's pages; the table rows and sections built from
// them; and the rules that turn what is typed in a width or depth field into a row change.
#pragma once

#include "calculator/model/overlay_controller.h"
#include "domain/volume_calculator_item.h"

namespace tavrin {

class VolumeCalculatorOverlayController final : public OverlayController<VolumeCalculatorRow> {
public:
  // Starts loading at once.
  VolumeCalculatorOverlayController(CalculatorInputs inputs,
                                    VolumeCalculatorOverlayRepository &repository,
                                    VolumeCalculatorOverlayStore &store,
                                    Clock &clock = Clock::system());

  // Sets the given fields of one measurement's row and saves; a row left with no field is
  // removed. Does nothing without a user, for a measurement no page owns, or (logged) when its
  // page could not be loaded.
  QCoro::Task<void> upsertRow(QString measurementId, VolumeCalculatorRow::Changes changes);
  // Stores the order for the first id's page: its measurements among the ids, then the rest.
  QCoro::Task<void> reorderRows(std::vector<QString> measurementIds);

  // Only the page's calculator measurements, each row in the page's unit system; the same
  // document when nothing changes.
  static VolumeCalculatorDoc normalizeDocForPage(const VolumeCalculatorDoc &doc,
                                                 const ProjectPage &page);

private:
  Doc normalize(const Doc &doc, const ProjectPage &page) const override;
  QCoro::Task<Doc> resolveWithoutRemote(ProjectPage page, std::optional<Doc> local) override;
  std::map<QString, QString> buildRowOwners() const override;
  bool keepsRow(const QSet<QString> &measurementIds, const QString &rowId,
                const VolumeCalculatorRow &row) const override;
  std::vector<QString> mergedRowOrder(const std::vector<ProjectPage> &pages) const override;
  void refuseUnloadedPage(const ProjectPage &page) override;
};

// The table's rows in display order: the open page's (single page), or page after page along
// the merged order (grouped). `doc` is the controller's data, none while it has none.
std::vector<VolumeCalculatorItem> volumeCalculatorItems(const std::vector<ProjectPage> &pages,
                                                        const VolumeCalculatorDoc *doc,
                                                        bool grouped);

struct VolumeSection {
  // The page's name; empty for the one section of a single page.
  QString title;
  std::vector<VolumeCalculatorItem> items;
  bool hasHeader = false;
  // The page has measurements that are not loaded yet.
  bool unavailable = false;

  bool operator==(const VolumeSection &) const = default;
};

// One untitled section without pages; else a section per page with rows, or with measurements
// not loaded yet.
std::vector<VolumeSection> volumeTableSections(const std::vector<VolumeCalculatorItem> &items,
                                               const std::vector<ProjectPage> &pages);

// Column widths in column order (Item, Qty, Units, Material, [Width], Depth, Volume), fitted to
// the available width when one is given.
std::vector<double> resolveVolumeCalculatorColumnWidths(bool showWidthColumn,
                                                        std::optional<double> availableWidth,
                                                        bool compactPhone = false);

// A width or depth field's text as a value: trimmed, a number above 0; none otherwise.
std::optional<double> parseVolumeFieldValue(const QString &text);

enum class VolumeField { width, depth };
enum class VolumeFieldEvent {
  // The text changed while typing.
  textChanged,
  // Enter, a tap outside or the field losing focus.
  committed,
};

// The row change a field event sends, or none. `shownUnit` is the unit the field shows.
// Typing without a value sends nothing, so a half-typed number ("", "0", "0.") keeps the chosen
// unit; a commit without one clears the value.
std::optional<VolumeCalculatorRow::Changes>
volumeFieldEdit(VolumeField field, VolumeFieldEvent event, const QString &text,
                VolumeInputUnit shownUnit, bool isLinear);

} // namespace tavrin

// The calculator table's rules that need no screen: reading typed cell values, moving rows and
// attached items, the wall-height field's commits, when a pricing-mode switch asks first, the
// column widths under drags and width changes, and the calculator's tour steps.
#pragma once

#include "calculator/model/pricing_overlay.h"
#include "domain/calculator_doc.h"
#include "domain/measurement_enums.h"
#include "domain/measurement_part.h"
#include "domain/perimeter_pricing_doc.h"
#include "geometry/calculator_item.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace tavrin {

// A cost, markup or quantity as typed: a plain decimal after trimming, 0 for nothing; none for
// anything else (a currency sign, a thousands separator, a stray letter, a non-finite value), so
// a slip never replaces a price.
std::optional<double> parseCalculatorCellValue(const QString &text);
// Whether a numeric field holds zero, so focusing it selects the whole text: "," removed and
// trimmed; empty is zero; text that is not a number is not.
bool isZeroValue(const QString &text);

// The stored ids of the attached items: the order's ids that exist (each once), then the
// others in map order.
std::vector<QString> resolveAttachedOrder(const CalculatorRow &row);

// The section's top-level row ids after moving the row at `index` one place towards `target`;
// none when an index is outside the rows, the row is derived, or it is already at the end.
std::optional<std::vector<QString>> moveTopLevelRow(const std::vector<CalculatorItem> &sectionRows,
                                                    int index, int target);
// The attached ids with the one at `index` moved to `target`; none when an index is outside.
std::optional<std::vector<QString>> moveAttachedItem(const std::vector<QString> &attachedIds,
                                                     int index, int target);

// The part a tap on the row's name highlights: rows that address a part of a measurement, on the
// page open on the canvas; none otherwise.
std::optional<MeasurementPartRef> highlightablePart(const CalculatorItem &row,
                                                    const QString &activePageId);
// The part a row that addresses a part (its quantity, perimeter or wall) stands for, as the
// measurement's breakdown on a page of `scale` reports it; none on other rows or when the
// breakdown no longer holds the part.
std::optional<MeasurementComponent> calculatorRowComponent(const CalculatorItem &row,
                                                           const std::optional<Scale> &scale);
// The highlight after a tap on `tapped`: a second tap on the highlighted part clears it.
std::optional<MeasurementPartRef>
toggledPartHighlight(const std::optional<MeasurementPartRef> &current,
                     const MeasurementPartRef &tapped);

// What the wall-height field asks of the calculator after a keystroke, commit or revert.
struct WallHeightAction {
  enum class Kind {
    storeDraft, // a draft of `heightFt` (none when `invalid`)
    clearDraft,
    saveHeight, // then saveSucceeded() when it worked, or saveFailed()
    clearWall,  // the field was emptied under a saved height
  };
  Kind kind = Kind::clearDraft;
  std::optional<double> heightFt;
  bool invalid = false;

  bool operator==(const WallHeightAction &) const = default;
};

// One row's wall-height field: its text, error and the last committed text. The owner applies
// the actions it returns; a second commit of the same text (Enter, then focus loss) does nothing.
class WallHeightField {
public:
  static constexpr double kSameHeightFt = 1e-9;
  static constexpr const char *kSaveFailed = "Couldn't save the wall height. Please try again.";
  static constexpr const char *kClearFailed = "Couldn't remove the wall height. Please try again.";

  WallHeightField(MeasurementSystem system, std::optional<double> savedFt);

  const QString &text() const { return m_text; }
  const QString &error() const { return m_error; }
  std::optional<double> savedFt() const { return m_savedFt; }
  // "m" or "ft" while the text is a bare number; empty otherwise.
  QString suffix() const;
  QString hint() const;

  // A new saved height; the text follows it only while the field has no focus and no draft.
  void setSaved(std::optional<double> savedFt, bool focused, bool hasDraft);
  std::vector<WallHeightAction> type(const QString &text,
                                     const std::optional<WallHeightDraft> &draft);
  std::vector<WallHeightAction> commit();
  // Escape or a cancelled clear: the saved height's text back, no error, no draft.
  std::vector<WallHeightAction> revert();
  // After saveHeight: the draft goes when the field still shows what was committed.
  std::vector<WallHeightAction> saveSucceeded() const;
  // The same text may be committed again; the owner says kSaveFailed as every pricing failure is
  // said, not under the field.
  void saveFailed();

private:
  QString savedText() const;

  MeasurementSystem m_system;
  std::optional<double> m_savedFt;
  QString m_text;
  QString m_error;
  std::optional<QString> m_lastCommitted;
};

// Whether a measurement carries pricing that a switch of mode would set aside.
struct PricingModeHoldings {
  bool wholePricing = false;
  bool partPricing = false;
};
// From the merged overlay (derived rows under their ids) and the walls by wall row id.
PricingModeHoldings pricingModeHoldings(const QString &pageId, const QString &measurementId,
                                        const CalculatorDoc *doc,
                                        const std::map<QString, WallView> &walls);

struct PricingModeConfirmation {
  QString title;
  QString message;
  QString confirmLabel;
  QString cancelLabel;
  QString iconAsset;
};
// The question to ask before switching to `mode`; none when the switch happens at once.
std::optional<PricingModeConfirmation> pricingModeConfirmation(PricingMode mode,
                                                               const PricingModeHoldings &holds);
// "As a whole" or "By part".
QString pricingModeLabel(PricingMode mode);

// Column widths of Item, Qty, Units, Cost, Markup, Total Price.
using CalculatorColumnWidths = std::array<double, 6>;
inline constexpr CalculatorColumnWidths kCalculatorStartWidths{160, 110, 90, 110, 110, 140};
inline constexpr double kCalculatorMinColumnWidth = 80;
// The widest a column gets by dragging in a narrow window.
inline constexpr double kCalculatorMaxNarrowColumnWidth = 2000;

// The least width of each column: one for all, or each its own (what its cells need).
using CalculatorColumnMinimums = CalculatorColumnWidths;
CalculatorColumnMinimums everyColumnAtLeast(double minimum);

// Rescales the widths to sum to `target` and gives the rounding rest to the last column. A column
// under its minimum is raised to it, and a last column that would then fall under its own takes
// what it lacks from the others above theirs, right to left; when all are at their minimums the
// sum stays above `target` (the table scrolls).
CalculatorColumnWidths normalizeWidthsSumTo(CalculatorColumnWidths widths, double target,
                                            double minimum);
CalculatorColumnWidths normalizeWidthsSumTo(CalculatorColumnWidths widths, double target,
                                            const CalculatorColumnMinimums &minimums);
// A drag of the border right of column `index` by `delta`. Wide windows (and phones) trade width
// with the neighbour (the left one for the last column), each within its minimum..`available`,
// and then sum to `available`; narrow ones change the column alone within its minimum..2000.
CalculatorColumnWidths dragColumn(CalculatorColumnWidths widths, int index, double delta, bool wide,
                                  double available, double minimum = kCalculatorMinColumnWidth);
CalculatorColumnWidths dragColumn(CalculatorColumnWidths widths, int index, double delta, bool wide,
                                  double available, const CalculatorColumnMinimums &minimums);
// Whole pixels cut at the rounded running edges, so the sum rounds as the total does and never
// gains a pixel that would scroll.
CalculatorColumnWidths wholePixelWidths(const CalculatorColumnWidths &widths);
// The widths for a table that is offered `available`; unchanged within half a pixel while every
// column has its minimum.
CalculatorColumnWidths normalizeWidthsForAvailable(CalculatorColumnWidths widths, double available,
                                                   double minimum = kCalculatorMinColumnWidth);
CalculatorColumnWidths normalizeWidthsForAvailable(CalculatorColumnWidths widths, double available,
                                                   const CalculatorColumnMinimums &minimums);

// The calculator's steps of the app tour, anchored at the column headers and the share button.
struct CalculatorTourStep {
  int step = 0;
  // "calc_item_header", "calc_qty_header", "calc_cost_header" or "calculator_share_button".
  QString anchor;
  QString title;
  QString body;
  QString buttonLabel;
  QString progressLabel;
  QString imageAsset;
  bool nextOnOverlayTap = false;
  // The step "Next" moves to; none to finish the tour.
  std::optional<int> nextStep;
  // Move to `nextStep` and then finish (the last step).
  bool finishAfterNext = false;

  bool operator==(const CalculatorTourStep &) const = default;
};
// Desktop: steps 11 to 13, and 14 only when the share button was found.
std::vector<CalculatorTourStep> calculatorTourSteps(bool shareFound);
// Phones and tablets: steps 11 to 14, labelled against the tour's `total` steps.
std::vector<CalculatorTourStep> calculatorTouchTourSteps(int64_t total);

} // namespace tavrin

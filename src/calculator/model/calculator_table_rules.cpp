/*
 * Holds the calculator table's decisions as plain functions over values, plus one small state
 * machine for the wall-height field. Row moves, highlights, pricing questions, widths and tour
 * steps are computed from their arguments and returned, with none or unchanged input standing for
 * a refused request. WallHeightField keeps text, error and last committed text between calls, and
 * answers with actions that its owner must carry out; after a saveHeight action the owner reports
 * back through saveSucceeded() or saveFailed(). Width changes end in normalizeWidthsSumTo(),
 * except narrow-window drags, which leave the sum free.
 */
#include "calculator/model/calculator_table_rules.h"

#include "domain/calculator_row_target.h"
#include "domain/wall_height.h"
#include "geometry/calculator_rows.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace tavrin {

std::optional<double> parseCalculatorCellValue(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return 0.0;
  bool ok = false;
  const double value = trimmed.toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

bool isZeroValue(const QString &text) {
  // More lenient than parseCalculatorCellValue(): "0,000" becomes "0000" and counts as zero here,
  // while the parser refuses the comma. remove() edits in place, hence the copy.
  const QString cleaned = QString(text).remove(',').trimmed();
  if (cleaned.isEmpty())
    return true;
  bool ok = false;
  const double value = cleaned.toDouble(&ok);
  return ok && value == 0;
}

std::vector<QString> resolveAttachedOrder(const CalculatorRow &row) {
  std::vector<QString> ids;
  std::set<QString> seen;
  // The saved order may name items that are gone or name one twice. With the order b, x, b and the
  // items a, b, c this loop yields b, and the next one appends a and c. An id enters `seen` only
  // once it is known to exist.
  for (const QString &id : row.attachedItemsOrder)
    if (row.attachedItems.contains(id) && seen.insert(id).second)
      ids.push_back(id);
  for (const auto &[id, item] : row.attachedItems)
    if (seen.insert(id).second)
      ids.push_back(id);
  return ids;
}

std::optional<std::vector<QString>> moveTopLevelRow(const std::vector<CalculatorItem> &sectionRows,
                                                    int index, int target) {
  const int count = int(sectionRows.size());
  // `index` and `target` count the rows as displayed, derived ones included. A derived row has no
  // place of its own in the top-level order, so it cannot be moved.
  if (index < 0 || index >= count || target < 0 || target >= count ||
      sectionRows[size_t(index)].derived)
    return std::nullopt;
  std::vector<QString> ids;
  for (const CalculatorItem &row : sectionRows)
    if (!row.derived)
      ids.push_back(row.id);
  const QString moved = sectionRows[size_t(index)].id;
  // From here positions refer to the list without derived rows, so the displayed index no longer
  // fits and the id is looked up again.
  const int place = int(std::find(ids.begin(), ids.end(), moved) - ids.begin());
  // Only the direction of `target` counts, not its distance: a smaller one means up, any other
  // means down. With the displayed rows A, A1 (derived) and B, moving A from 0 to 1 turns place 0
  // into 1 and gives B, A, although `target` names the derived row.
  const int newPlace = target < index ? place - 1 : place + 1;
  if (newPlace < 0 || newPlace >= int(ids.size()))
    return std::nullopt;
  ids.erase(ids.begin() + place);
  ids.insert(ids.begin() + newPlace, moved);
  return ids;
}

std::optional<MeasurementPartRef> highlightablePart(const CalculatorItem &row,
                                                    const QString &activePageId) {
  // The empty page id is refused on its own, since a row with an empty pageUid would otherwise
  // match when no page is open.
  if (!row.derived || !row.derived->partId || !row.measurement || activePageId.isEmpty() ||
      row.pageUid != activePageId)
    return std::nullopt;
  return MeasurementPartRef{row.measurement->uid, *row.derived->partId};
}

std::optional<MeasurementComponent> calculatorRowComponent(const CalculatorItem &row,
                                                           const std::optional<Scale> &scale) {
  if (!row.derived || !row.derived->partId || !row.measurement)
    return std::nullopt;
  // The breakdown is worked out anew from the measurement and the scale on each call, so a part id
  // left over from an earlier shape finds no component and gives none.
  const auto breakdown = measurementBreakdownFor(*row.measurement, scale);
  if (!breakdown)
    return std::nullopt;
  for (const MeasurementComponent &component : breakdown->components)
    if (component.partId == *row.derived->partId)
      return component;
  return std::nullopt;
}

std::optional<MeasurementPartRef>
toggledPartHighlight(const std::optional<MeasurementPartRef> &current,
                     const MeasurementPartRef &tapped) {
  // An empty `current` never equals a part, so the first tap always sets the highlight. Tapping a
  // different part replaces it without clearing first.
  if (current == tapped)
    return std::nullopt;
  return tapped;
}

std::optional<std::vector<QString>> moveAttachedItem(const std::vector<QString> &attachedIds,
                                                     int index, int target) {
  const int count = int(attachedIds.size());
  if (index < 0 || index >= count || target < 0 || target >= count)
    return std::nullopt;
  std::vector<QString> ids = attachedIds;
  const QString moved = ids[size_t(index)];
  // `target` is the final position. Moving 0 to 2 in a, b, c leaves b, c after the erase, and
  // inserting at 2 appends: b, c, a. The bounds check keeps `target` at most the shortened size,
  // so the insert position stays valid.
  ids.erase(ids.begin() + index);
  ids.insert(ids.begin() + target, moved);
  return ids;
}

// --- Wall height ---

WallHeightField::WallHeightField(MeasurementSystem system, std::optional<double> savedFt)
    : m_system(system), m_savedFt(savedFt), m_text(savedText()) {}

// The constructor calls this to initialise m_text, so it may read only members declared before
// m_text, which are m_system and m_savedFt. Reordering the fields in the class would break that.
QString WallHeightField::savedText() const {
  return m_savedFt ? formatWallHeight(m_system, *m_savedFt) : QString();
}

QString WallHeightField::suffix() const {
  // Matches "8", "8.", "8.5" and ".5", with spaces around them. Text that already carries a unit
  // or a foot mark does not match, so no second unit is shown beside it.
  static const QRegularExpression bareNumber(R"(^\s*(\d+(\.\d*)?|\.\d+)\s*$)");
  if (!bareNumber.match(m_text).hasMatch())
    return {};
  return m_system == MeasurementSystem::metric ? "m" : "ft";
}

QString WallHeightField::hint() const {
  return m_system == MeasurementSystem::metric ? "e.g. 2.4 m" : "e.g. 8'6\"";
}

void WallHeightField::setSaved(std::optional<double> savedFt, bool focused, bool hasDraft) {
  m_savedFt = savedFt;
  // Focus or a draft means the user's own text is showing, and replacing it would lose typing. The
  // saved value is still updated, so the next commit compares with the new height.
  if (!focused && !hasDraft)
    m_text = savedText();
}

std::vector<WallHeightAction> WallHeightField::type(const QString &text,
                                                    const std::optional<WallHeightDraft> &draft) {
  m_text = text;
  // An edit forgets the last commit. Typing a text away and back therefore lets it be committed
  // again, and a save still running no longer clears the newer draft.
  m_lastCommitted.reset();
  m_error.clear();
  // Stays none for input that is neither valid nor invalid. Invalid text, such as a half-typed
  // height, keeps the draft's earlier height, so the draft does not lose its value between two
  // keystrokes.
  std::optional<double> height;
  const WallHeightInput parsed = parseWallHeight(text, m_system);
  if (const auto *valid = std::get_if<WallHeightValid>(&parsed))
    height = valid->heightFt;
  else if (std::holds_alternative<WallHeightInvalid>(parsed) && draft)
    height = draft->heightFt;
  // No action when the draft would not change. A draft marked invalid is stored again even at the
  // same height, because typing takes the mark off until the next commit.
  if (draft && !draft->invalid && draft->heightFt == height)
    return {};
  return {{WallHeightAction::Kind::storeDraft, height, false}};
}

std::vector<WallHeightAction> WallHeightField::commit() {
  const QString trimmed = m_text.trimmed();
  // An unset m_lastCommitted differs even from an empty text, so the first commit goes through.
  // The text is recorded before it is parsed, so a repeated commit of invalid text is silent too
  // and leaves its error showing.
  if (m_lastCommitted == trimmed)
    return {};
  m_lastCommitted = trimmed;
  // Compares texts before parsing: if the displayed form of a height parses to a slightly
  // different number, leaving the field untouched must not save that number. An empty field with
  // no saved height also ends here.
  if (trimmed == savedText().trimmed()) {
    m_error.clear();
    return {{WallHeightAction::Kind::clearDraft}};
  }
  const WallHeightInput parsed = parseWallHeight(trimmed, m_system);
  if (const auto *invalid = std::get_if<WallHeightInvalid>(&parsed)) {
    m_error = invalid->message;
    return {{WallHeightAction::Kind::storeDraft, std::nullopt, true}};
  }
  m_error.clear();
  if (const auto *valid = std::get_if<WallHeightValid>(&parsed)) {
    // Catches the saved height written in another way, where the texts differ but the numbers
    // agree within kSameHeightFt.
    if (m_savedFt && std::abs(*m_savedFt - valid->heightFt) < kSameHeightFt)
      return {{WallHeightAction::Kind::clearDraft}};
    return {{WallHeightAction::Kind::saveHeight, valid->heightFt}};
  }
  if (!m_savedFt)
    return {{WallHeightAction::Kind::clearDraft}};
  return {{WallHeightAction::Kind::clearWall}};
}

std::vector<WallHeightAction> WallHeightField::revert() {
  m_text = savedText();
  m_error.clear();
  return {{WallHeightAction::Kind::clearDraft}};
}

std::vector<WallHeightAction> WallHeightField::saveSucceeded() const {
  // The text may have changed while the save was running. type() resets m_lastCommitted, so the
  // draft belonging to the newer text survives.
  if (m_lastCommitted && m_text.trimmed() == *m_lastCommitted)
    return {{WallHeightAction::Kind::clearDraft}};
  return {};
}

// Without this reset, commit() would take a retry with the same text for a repeat and return no
// action.
void WallHeightField::saveFailed() { m_lastCommitted.reset(); }

// --- Pricing mode ---

PricingModeHoldings pricingModeHoldings(const QString &pageId, const QString &measurementId,
                                        const CalculatorDoc *doc,
                                        const std::map<QString, WallView> &walls) {
  PricingModeHoldings holds;
  const auto entry = [doc](const QString &id) -> const CalculatorRow * {
    return doc ? doc->entries.find(id) : nullptr;
  };
  // Whole pricing can sit in three places: the measurement's own row, its perimeter row and its
  // wall. A wall counts by being present, whether or not it is priced.
  holds.wholePricing =
      calculatorRowIsPriced(entry(measurementId)) ||
      calculatorRowIsPriced(entry(PerimeterTarget{pageId, measurementId}.rowId())) ||
      walls.count(WallTarget{pageId, measurementId}.rowId()) > 0;
  const auto ofThisMeasurement = [&](const QString &id) {
    const auto part = PartTarget::parse(id);
    return part && part->pageId == pageId && part->measurementId == measurementId ? part
                                                                                  : std::nullopt;
  };
  if (doc)
    for (const auto &[id, row] : doc->entries)
      if (ofThisMeasurement(id) && calculatorRowIsPriced(&row))
        holds.partPricing = true;
  // The map holds whole-measurement walls as well as part walls. The former are counted above, so
  // only ids that parse as a wall slot of this measurement set partPricing.
  for (const auto &[id, wall] : walls) {
    const auto part = ofThisMeasurement(id);
    if (part && part->slot == PartSlot::wall)
      holds.partPricing = true;
  }
  return holds;
}

std::optional<PricingModeConfirmation> pricingModeConfirmation(PricingMode mode,
                                                               const PricingModeHoldings &holds) {
  const QString icon = "assets/svgs/canvas/calculator.svg";
  // The question depends on the pricing being left behind: a switch to parts looks at
  // wholePricing, a switch to whole at partPricing. Pricing already held for the new mode raises
  // no question.
  if (mode == PricingMode::parts && holds.wholePricing)
    return PricingModeConfirmation{
        "Price by part?",
        "Each part gets its own prices. The prices this measurement has now are kept, but not "
        "counted, and come back if you switch back to As a whole.",
        "Yes, By part", "No, Go back", icon};
  if (mode == PricingMode::whole && holds.partPricing)
    return PricingModeConfirmation{
        "Price as a whole?",
        "The measurement gets one price. Its parts' prices are kept, but not counted, and come "
        "back if you switch back to By part.",
        "Yes, As a whole", "No, Go back", icon};
  return std::nullopt;
}

QString pricingModeLabel(PricingMode mode) {
  return mode == PricingMode::parts ? "By part" : "As a whole";
}

// --- Column widths ---

namespace {

double sumOf(const CalculatorColumnWidths &widths) {
  double sum = 0;
  for (double width : widths)
    sum += width;
  return sum;
}

// std::clamp with bounds that never cross: a window narrower than the minimum keeps it.
double clampWidth(double value, double minimum, double maximum) {
  return std::clamp(value, minimum, std::max(minimum, maximum));
}

} // namespace

CalculatorColumnMinimums everyColumnAtLeast(double minimum) {
  CalculatorColumnMinimums minimums;
  minimums.fill(minimum);
  return minimums;
}

CalculatorColumnWidths normalizeWidthsSumTo(CalculatorColumnWidths widths, double target,
                                            double minimum) {
  return normalizeWidthsSumTo(widths, target, everyColumnAtLeast(minimum));
}

CalculatorColumnWidths normalizeWidthsSumTo(CalculatorColumnWidths widths, double target,
                                            const CalculatorColumnMinimums &minimums) {
  const double sum = sumOf(widths);
  // A zero sum has no proportions to scale and would divide by zero.
  if (sum <= 0)
    return widths;
  bool belowMinimum = false;
  for (size_t i = 0; i < widths.size(); ++i)
    belowMinimum = belowMinimum || widths[i] < minimums[i] - 1e-9;
  if (std::abs(sum - target) <= 0.5 && !belowMinimum)
    return widths;
  // Raising columns to their minimums can push the sum past `target`. The start widths (sum 720)
  // at target 500 and minimum 80 scale to about 111.1, 80, 80, 80, 80 and 97.2, which is 528.3
  // together.
  for (size_t i = 0; i < widths.size(); ++i)
    widths[i] = clampWidth(widths[i] * target / sum, minimums[i], target);
  const size_t lastIndex = widths.size() - 1;
  double &last = widths.back();
  // The correction may be negative. In that example the last column drops to 68.9, so it lacks
  // 11.1 of its 80.
  last += target - sumOf(widths);
  double lacking = minimums[lastIndex] - last;
  if (lacking <= 0)
    return widths;
  last = minimums[lastIndex];
  // Columns already at their minimum give nothing. In the example the walk passes four of them and
  // takes 11.1 from the first, ending at 100 and five times 80, exactly 500.
  for (int i = int(lastIndex) - 1; i >= 0 && lacking > 0; --i) {
    const double take = std::min(lacking, std::max(0.0, widths[size_t(i)] - minimums[size_t(i)]));
    widths[size_t(i)] -= take;
    lacking -= take;
  }
  return widths;
}

CalculatorColumnWidths dragColumn(CalculatorColumnWidths widths, int index, double delta, bool wide,
                                  double available, double minimum) {
  return dragColumn(widths, index, delta, wide, available, everyColumnAtLeast(minimum));
}

CalculatorColumnWidths dragColumn(CalculatorColumnWidths widths, int index, double delta, bool wide,
                                  double available, const CalculatorColumnMinimums &minimums) {
  const int count = int(widths.size());
  if (index < 0 || index >= count)
    return widths;
  double &width = widths[size_t(index)];
  const double least = minimums[size_t(index)];
  if (!wide) {
    width = clampWidth(width + delta, least, kCalculatorMaxNarrowColumnWidth);
    return widths;
  }
  // The last column has no right neighbour, so it trades with the one on its left; a positive
  // delta still widens the dragged column.
  const int other = index == count - 1 ? index - 1 : index + 1;
  const double applied = clampWidth(width + delta, least, available) - width;
  double &neighbour = widths[size_t(other)];
  const double newNeighbour = clampWidth(neighbour - applied, minimums[size_t(other)], available);
  // The dragged column gets only what the neighbour could really give. Dragging column 0 of the
  // start widths by 50 asks the neighbour to go from 110 to 60; it stops at its minimum of 80,
  // gives 30, and column 0 ends at 190 instead of 210. Both limits have to be applied before
  // either width is written.
  const double given = neighbour - newNeighbour;
  width = clampWidth(width + given, least, available);
  neighbour = newNeighbour;
  return normalizeWidthsSumTo(widths, available, minimums);
}

CalculatorColumnWidths wholePixelWidths(const CalculatorColumnWidths &widths) {
  CalculatorColumnWidths whole = widths;
  double edge = 0;
  long previous = 0;
  // Rounds the running edges, not the widths, so errors do not add up. Six columns of 100.5 become
  // 101, 100, 101, 100, 101, 100, together 603; rounding each alone would give 606.
  for (double &width : whole) {
    edge += width;
    const long rounded = std::lround(edge);
    width = double(rounded - previous);
    previous = rounded;
  }
  return whole;
}

CalculatorColumnWidths normalizeWidthsForAvailable(CalculatorColumnWidths widths, double available,
                                                   double minimum) {
  return normalizeWidthsForAvailable(widths, available, everyColumnAtLeast(minimum));
}

CalculatorColumnWidths normalizeWidthsForAvailable(CalculatorColumnWidths widths, double available,
                                                   const CalculatorColumnMinimums &minimums) {
  return normalizeWidthsSumTo(widths, available, minimums);
}

// --- Tour ---

namespace {

// The steps of either form: phones and tablets always point at their share button, count
// against the tour's total and show the spreadsheet picture in its PNG form.
std::vector<CalculatorTourStep> tourSteps(bool shareFound, std::optional<int64_t> touchTotal) {
  const auto label = [&](int step) {
    return QString("%1/%2").arg(step).arg(touchTotal.value_or(14));
  };
  // A touch total that is present counts as a share button, whatever its value. This flag also
  // decides whether step 13 leads on or finishes the tour, so it must be known before the list is
  // built.
  const bool share = touchTotal || shareFound;
  // Designated initialisers have to follow the order in which CalculatorTourStep declares its
  // fields, so moving a field there means moving it here.
  std::vector<CalculatorTourStep> steps{
      {.step = 11,
       .anchor = "calc_item_header",
       .title = "Item",
       .body = "Name the material, trade, or task for this row.",
       .buttonLabel = "Next",
       .progressLabel = label(11),
       .nextStep = 12},
      {.step = 12,
       .anchor = "calc_qty_header",
       .title = "Quantity",
       .body = "Enter the amount you need; decimals are fine.",
       .buttonLabel = "Next",
       .progressLabel = label(12),
       .nextStep = 13},
      {.step = 13,
       .anchor = "calc_cost_header",
       .title = "Cost",
       .body = "Add the cost per unit to keep totals current.",
       .buttonLabel = share ? "Next" : "Done",
       .progressLabel = label(13),
       .nextOnOverlayTap = !share,
       .nextStep = share ? std::optional<int>(14) : std::nullopt},
  };
  // The last step names itself as nextStep and sets finishAfterNext, whereas a tour that ends at
  // step 13 has no nextStep at all.
  if (share)
    steps.push_back({.step = 14,
                     .anchor = "calculator_share_button",
                     .title = "Export to excel",
                     .body = "Send this table to Excel for sharing or records.",
                     .buttonLabel = "Done",
                     .progressLabel = label(14),
                     .imageAsset = touchTotal ? "assets/images/overlay/calculator_export_excel.png"
                                              : "assets/svgs/calculator/excel.svg",
                     .nextOnOverlayTap = true,
                     .nextStep = 14,
                     .finishAfterNext = true});
  return steps;
}

} // namespace

std::vector<CalculatorTourStep> calculatorTourSteps(bool shareFound) {
  return tourSteps(shareFound, std::nullopt);
}

std::vector<CalculatorTourStep> calculatorTouchTourSteps(int64_t total) {
  return tourSteps(true, total);
}

} // namespace tavrin

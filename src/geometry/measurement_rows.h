// What one row of the measurement list shows and offers, without widgets: the title and value
// texts, the two-line decision, the menu entries, the wall and perimeter lines, the
// part-removal prompt and the inline-rename rule.
#pragma once

#include "domain/canvas_measurement.h"
#include "domain/project_page.h"
#include "geometry/measurement_breakdown.h"
#include "geometry/sidebar_walls.h"

#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

// The label, else "Note" for notes and "Measurement" for the rest.
QString measurementRowTitle(const CanvasMeasurement &measurement);
// The quantity in the page's system (imperial without a page, given as null).
QString measurementRowValue(const CanvasMeasurement &measurement,
                            const ProjectPage *page);
MeasurementSystem measurementRowSystem(const ProjectPage *page);

// Between a row's title and its value column.
inline constexpr double kMeasurementRowValueGap = 12.0;

struct MeasurementRowSecondary {
  QString text;
  QString tooltip;
};

// One line of a row group as the two-line decision measures it.
struct MeasurementRowText {
  QString title;
  QFont titleFont;
  QString value;
  QFont valueFont;
  std::optional<MeasurementRowSecondary> secondary;
  double leadingWidth = 0; // what the row's own leading part takes
};

// The secondary line's font: the value's, one point smaller (12 when unset).
QFont measurementSecondaryValueFont(const QFont &valueFont);
// Width of one line of `text` in `font`.
double measureMeasurementRowText(const QString &text, const QFont &font);
// The wider of the value and the secondary line.
double measurementValueColumnWidth(const MeasurementRowText &row);
// True as soon as one row with a value does not fit on one line of `width`.
bool measurementRowGroupNeedsTwoLines(const std::vector<MeasurementRowText> &rows, double width);

// The row menu's values, in menu order.
enum class MeasurementAction {
  deleteMeasurement,
  edit,
  showLabel,
  hideLabel,
  adjustLabel,
  addArea,
  removeArea,
  addLinear,
};

// A menu entry, or a divider when `action` is none.
struct MeasurementMenuEntry {
  std::optional<MeasurementAction> action;
  QString label;
  QString svgPath; // empty: the label toggle's symbol icon
  bool operator==(const MeasurementMenuEntry &) const = default;
};

bool isAreaType(CanvasMeasurmentType type); // area, add area, remove area
// Label actions apply to areas and linear measurements only.
bool hasLabelActions(CanvasMeasurmentType type);
std::vector<MeasurementMenuEntry> measurementMenuEntries(CanvasMeasurmentType type,
                                                         bool labelShown);

// The label-on copy the label actions start from: shown, at its place or the default one.
CanvasMeasurement measurementWithLabelShown(const CanvasMeasurement &measurement);
// The measurement a label action stores; none for the other actions and for types without a
// label.
std::optional<CanvasMeasurement> measurementAfterLabelAction(const CanvasMeasurement &measurement,
                                                             MeasurementAction action);

// The list after the entry at `oldIndex` is dragged to before the one at `newIndex` (the list's
// length: to the end); unchanged when either index is outside the list.
std::vector<CanvasMeasurement> reorderedMeasurements(std::vector<CanvasMeasurement> list,
                                                     int oldIndex, int newIndex);

// The label an inline rename stores: none when the trimmed text is empty or unchanged.
std::optional<QString> committedRowLabel(const QString &typed, const QString &current);

// The wall's area in the system's unit, else its perimeter's reason.
QString wallRowValue(const SidebarWall &wall, MeasurementSystem system);

namespace MeasurementPerimeter {
// The perimeter text of an area on a page; none otherwise.
std::optional<QString> valueFor(const CanvasMeasurement &measurement,
                                const ProjectPage *page);
std::optional<MeasurementRowSecondary> secondaryFor(const CanvasMeasurement &measurement,
                                                    const ProjectPage *page,
                                                    bool hasParts);
} // namespace MeasurementPerimeter

// "perimeter 12.00 ft" for a component with a perimeter.
std::optional<MeasurementRowSecondary> partPerimeterLine(const MeasurementComponent &component,
                                                         MeasurementSystem system);

// The confirmation a part removal asks.
struct PartRemovalPrompt {
  QString title;
  QString message;
  std::optional<QString> netValue; // the owner's quantity once the part is gone
};
PartRemovalPrompt partRemovalPrompt(const CanvasMeasurement &measurement,
                                    const MeasurementComponent &component,
                                    const std::optional<Scale> &scale, MeasurementSystem system);

} // namespace tavrin

namespace tavrin {

// The lines of a breakdown (default label, value, part perimeter) for the two-line decision.
std::vector<MeasurementRowText> breakdownRowTexts(const MeasurementBreakdown &breakdown,
                                                  CanvasMeasurmentType type,
                                                  MeasurementSystem system, const QFont &titleFont,
                                                  const QFont &valueFont, double leadingWidth);
MeasurementRowText wallRowText(const SidebarWall &wall, MeasurementSystem system,
                               const QFont &titleFont, const QFont &valueFont,
                               double leadingWidth);

} // namespace tavrin

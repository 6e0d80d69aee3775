/*
 * Prepares what measurement, part and wall rows show and do: texts, column widths, menu entries,
 * and the outcome of label, reorder and removal actions. Row texts are gathered in
 * MeasurementRowText values, which the width functions measure through a per-thread cache to
 * decide whether a group needs two lines. Label and reorder actions return changed copies, so
 * storing them is left to the caller. Without a page, values use imperial units and there is no
 * perimeter line.
 */
#include "geometry/measurement_rows.h"

#include "geometry/area_perimeter_geometry.h"
#include "geometry/linear_polyline.h"
#include "geometry/measurement_label_layout.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>

namespace tavrin {

QString measurementRowTitle(const CanvasMeasurement &measurement) {
  if (!measurement.label.isEmpty())
    return measurement.label;
  return measurement.measurementType == CanvasMeasurmentType::note ? QStringLiteral("Note")
                                                                   : QStringLiteral("Measurement");
}

MeasurementSystem measurementRowSystem(const ProjectPage *page) {
  return page ? page->measurementSystem : MeasurementSystem::imperial;
}

QString measurementRowValue(const CanvasMeasurement &measurement,
                            const ProjectPage *page) {
  return measurementQuantityText(measurement, measurementRowSystem(page));
}

// A font sized in pixels reports a point size of -1, so 12 stands in for it and the result is 11
// points; a 14-point font gives 13.
QFont measurementSecondaryValueFont(const QFont &valueFont) {
  QFont font = valueFont;
  const double size = valueFont.pointSizeF() > 0 ? valueFont.pointSizeF() : 12.0;
  font.setPointSizeF(size - 1.0);
  return font;
}

namespace {

// Shaped widths by font and text. Rows are measured on every build, resize and two-line
// decision, and a list repeats its few fonts and many of its values; shaping is what costs.
// Bounded: a font's texts are dropped when it holds too many.
class RowTextWidths {
public:
  // Shapes the text only when its font's entry does not hold it yet. A full entry drops its texts
  // all at once, whatever their age, which costs shaping them again but cannot give a wrong width.
  double width(const QString &text, const QFont &font) {
    Entry &entry = entryFor(font);
    if (const auto found = entry.widths.constFind(text); found != entry.widths.cend())
      return *found;
    if (entry.widths.size() >= kMaxTexts)
      entry.widths.clear();
    const double width = entry.metrics.horizontalAdvance(text);
    entry.widths.insert(text, width);
    return width;
  }
  // Font engines must go before the application does.
  void clear() { m_fonts.clear(); }

private:
  static constexpr qsizetype kMaxTexts = 8192;
  static constexpr std::size_t kMaxFonts = 16;

  struct Entry {
    QFont font;
    QFontMetricsF metrics;
    QHash<QString, double> widths;
  };

  // Searches linearly by QFont equality, over at most 16 entries; a seventeenth font clears the
  // others first. The returned reference holds only until the next call, since clearing or growing
  // the vector invalidates it.
  Entry &entryFor(const QFont &font) {
    for (Entry &entry : m_fonts)
      if (entry.font == font)
        return entry;
    if (m_fonts.size() >= kMaxFonts)
      m_fonts.clear();
    return m_fonts.emplace_back(Entry{font, QFontMetricsF(font), {}});
  }

  std::vector<Entry> m_fonts;
};

// A cache per thread needs no lock. The comma expression initialises a thread_local, so the
// clearing routine is registered once per thread, on first use, and runs when the application
// object is destroyed. The lambda captures nothing because qAddPostRoutine takes a plain function
// pointer.
RowTextWidths &rowTextWidths() {
  thread_local RowTextWidths widths;
  thread_local const bool cleared = (qAddPostRoutine([] { rowTextWidths().clear(); }), true);
  Q_UNUSED(cleared);
  return widths;
}

} // namespace

double measureMeasurementRowText(const QString &text, const QFont &font) {
  return rowTextWidths().width(text, font);
}

// The value and its secondary line share one column, so the wider one decides: widths of 60 and 95
// give 95.
double measurementValueColumnWidth(const MeasurementRowText &row) {
  double column = measureMeasurementRowText(row.value, row.valueFont);
  if (row.secondary)
    column = std::max(column, measureMeasurementRowText(
                                  row.secondary->text, measurementSecondaryValueFont(row.valueFont)));
  return column;
}

// One row that does not fit is enough to switch the whole group. A row without a value never does
// so, however long its title. The comparison is strict: a row needing exactly `width` still fits.
bool measurementRowGroupNeedsTwoLines(const std::vector<MeasurementRowText> &rows, double width) {
  return std::any_of(rows.begin(), rows.end(), [&](const MeasurementRowText &row) {
    if (row.value.isEmpty())
      return false;
    return row.leadingWidth + measureMeasurementRowText(row.title, row.titleFont) +
               kMeasurementRowValueGap + measurementValueColumnWidth(row) >
           width;
  });
}

bool isAreaType(CanvasMeasurmentType type) {
  return type == CanvasMeasurmentType::areaMeasurement ||
         type == CanvasMeasurmentType::addAreaMeasurement ||
         type == CanvasMeasurmentType::removeAreaMeasurement;
}

// Narrower than isAreaType: the add and remove area types are left out. The menu and
// measurementAfterLabelAction both ask here, which keeps the offered and accepted types the same.
bool hasLabelActions(CanvasMeasurmentType type) {
  return type == CanvasMeasurmentType::areaMeasurement ||
         type == CanvasMeasurmentType::linearMeasurement;
}

std::vector<MeasurementMenuEntry> measurementMenuEntries(CanvasMeasurmentType type,
                                                         bool labelShown) {
  const QString edit = QStringLiteral("assets/svgs/project/edit.svg");
  const QString areaIcon = QStringLiteral("assets/svgs/canvas/measure_area.svg");
  // A default-constructed entry serves as the divider. An area with its label shown gets Delete,
  // Edit, Hide Label, Adjust Label, divider, Add Area, Remove Area, divider; types without label
  // actions get just Delete and Edit.
  const MeasurementMenuEntry divider{};
  std::vector<MeasurementMenuEntry> entries{
      {MeasurementAction::deleteMeasurement, QStringLiteral("Delete"),
       QStringLiteral("assets/svgs/project/delete.svg")},
      {MeasurementAction::edit, QStringLiteral("Edit"), edit}};
  if (hasLabelActions(type)) {
    entries.push_back(labelShown
                          ? MeasurementMenuEntry{MeasurementAction::hideLabel, "Hide Label", {}}
                          : MeasurementMenuEntry{MeasurementAction::showLabel, "Show Label", {}});
    entries.push_back({MeasurementAction::adjustLabel, QStringLiteral("Adjust Label"), edit});
    entries.push_back(divider);
  }
  if (type == CanvasMeasurmentType::areaMeasurement) {
    entries.push_back({MeasurementAction::addArea, QStringLiteral("Add Area"), areaIcon});
    entries.push_back({MeasurementAction::removeArea, QStringLiteral("Remove Area"), areaIcon});
    entries.push_back(divider);
  } else if (type == CanvasMeasurmentType::linearMeasurement) {
    entries.push_back({MeasurementAction::addLinear, QStringLiteral("Add Linear"),
                       QStringLiteral("assets/svgs/canvas/linear.svg")});
    entries.push_back(divider);
  }
  return entries;
}

// Passes an explicit position along with the flag: the configured one, or else the outline centre
// that the layout would use.
CanvasMeasurement measurementWithLabelShown(const CanvasMeasurement &measurement) {
  const QPointF position = measurement.labelConfig.position.value_or(
      MeasurementLabelLayout::defaultPositionFor(measurement));
  return measurement.copyWith({.showLabel = true, .labelPosition = position});
}

// adjustLabel also yields nullopt, so a caller has to handle that action separately.
std::optional<CanvasMeasurement> measurementAfterLabelAction(const CanvasMeasurement &measurement,
                                                             MeasurementAction action) {
  if (!hasLabelActions(measurement.measurementType))
    return std::nullopt;
  if (action == MeasurementAction::showLabel)
    return measurementWithLabelShown(measurement);
  if (action == MeasurementAction::hideLabel)
    return measurement.copyWith({.showLabel = false});
  return std::nullopt;
}

// `newIndex` names a gap in the list before removal, so it may equal the size, meaning the end.
// Moving A in [A, B, C, D] from 0 to 3 lowers the target to 2 and gives [B, C, A, D]. Indices out
// of range return the list unchanged.
std::vector<CanvasMeasurement> reorderedMeasurements(std::vector<CanvasMeasurement> list,
                                                     int oldIndex, int newIndex) {
  const int count = int(list.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
    return list;
  if (newIndex > oldIndex)
    --newIndex; // the dragged entry has left its place
  CanvasMeasurement moved = std::move(list[oldIndex]);
  list.erase(list.begin() + oldIndex);
  list.insert(list.begin() + newIndex, std::move(moved));
  return list;
}

// nullopt means keeping the current label: blank input cannot clear it, and retyping a label with
// extra spaces around it is no change.
std::optional<QString> committedRowLabel(const QString &typed, const QString &current) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty() || trimmed == current)
    return std::nullopt;
  return trimmed;
}

QString wallRowValue(const SidebarWall &wall, MeasurementSystem system) {
  if (const auto area = wall.areaSqFt())
    return measurementAreaText(system, *area);
  return wall.perimeter.display(system); // without an area: the perimeter's reason
}

namespace MeasurementPerimeter {

// Scale and unit system both come from the page, so without one there is no text. Here
// perimeter.value is not checked and display supplies the text either way, while the canvas label
// drops the line.
std::optional<QString> valueFor(const CanvasMeasurement &measurement,
                                const ProjectPage *page) {
  if (!page || measurement.measurementType != CanvasMeasurmentType::areaMeasurement)
    return std::nullopt;
  return AreaPerimeterGeometry::calculate(measurement, page->scale)
      .display(page->measurementSystem);
}

std::optional<MeasurementRowSecondary> secondaryFor(const CanvasMeasurement &measurement,
                                                    const ProjectPage *page,
                                                    bool hasParts) {
  const auto value = valueFor(measurement, page);
  if (!value)
    return std::nullopt;
  if (hasParts)
    return MeasurementRowSecondary{
        QStringLiteral("Total perimeter ") + *value,
        QStringLiteral("Total perimeter: the outline of the whole shape. Walls shared between "
                       "parts count once.")};
  return MeasurementRowSecondary{QStringLiteral("Perimeter ") + *value,
                                 QStringLiteral("Perimeter")};
}

} // namespace MeasurementPerimeter

// measurementBreakdownFor sets a perimeter for areas only, so its linear components get no line.
std::optional<MeasurementRowSecondary> partPerimeterLine(const MeasurementComponent &component,
                                                         MeasurementSystem system) {
  if (!component.perimeter)
    return std::nullopt;
  return MeasurementRowSecondary{QStringLiteral("perimeter ") +
                                     component.perimeter->display(system),
                                 {}};
}

// Tries the removal on a list holding a copy, so the prompt can state the net result while
// `measurement` stays as it is. For Area-2 of a measurement labelled Roof that would keep 120
// square feet, the second line begins "Roof becomes 120.00 sq ft". If the removal yields no
// measurement, netValue stays unset and the message gives no figure.
PartRemovalPrompt partRemovalPrompt(const CanvasMeasurement &measurement,
                                    const MeasurementComponent &component,
                                    const std::optional<Scale> &scale, MeasurementSystem system) {
  const QString part = measurementComponentLabel(component, measurement.measurementType);
  const QString owner =
      measurement.label.isEmpty() ? QStringLiteral("this measurement") : measurement.label;
  std::optional<CanvasMeasurement> after;
  if (isAreaType(measurement.measurementType))
    after = removeAreaPart({measurement}, measurement.uid, component.partId).measurement;
  else if (measurement.measurementType == CanvasMeasurmentType::linearMeasurement)
    after = removeLinearPart({measurement}, measurement.uid, component.partId, scale).measurement;

  PartRemovalPrompt prompt;
  prompt.title = QStringLiteral("Remove ") + part;
  if (after) {
    prompt.netValue = measurementQuantityText(*after, system);
    prompt.message = part + QStringLiteral(" will be removed.\n") + owner +
                     QStringLiteral(" becomes ") + *prompt.netValue +
                     QStringLiteral(". Undo brings it back.");
  } else {
    prompt.message = part + QStringLiteral(" will be removed from ") + owner +
                     QStringLiteral(".\nUndo brings it back.");
  }
  return prompt;
}

// Rows follow the component order and share fonts and leading width, so the result can go to
// measurementRowGroupNeedsTwoLines as one group.
std::vector<MeasurementRowText> breakdownRowTexts(const MeasurementBreakdown &breakdown,
                                                  CanvasMeasurmentType type,
                                                  MeasurementSystem system, const QFont &titleFont,
                                                  const QFont &valueFont, double leadingWidth) {
  std::vector<MeasurementRowText> rows;
  for (const MeasurementComponent &component : breakdown.components)
    rows.push_back({measurementComponentDefaultLabel(component, type), titleFont,
                    measurementComponentValue(component, type, system), valueFont,
                    partPerimeterLine(component, system), leadingWidth});
  return rows;
}

// A wall row has no secondary line, so its value alone sets the column width.
MeasurementRowText wallRowText(const SidebarWall &wall, MeasurementSystem system,
                               const QFont &titleFont, const QFont &valueFont,
                               double leadingWidth) {
  return {wall.label, titleFont, wallRowValue(wall, system), valueFont, std::nullopt,
          leadingWidth};
}

} // namespace tavrin

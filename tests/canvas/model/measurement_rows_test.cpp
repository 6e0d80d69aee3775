/*
 * Checks the rules behind the measurement list and the label and note editors: row titles and
 * values, menus, renaming, reordering, removal prompts, row wrapping, keyboard edits and font
 * sizes. They are plain functions that take a measurement or config and return a new value, so one
 * input can serve several checks. An empty optional means that there is nothing to change or show,
 * which callers must tell apart from a changed copy.
 */
#include "canvas/model/measurement_annotation_rules.h"
#include "geometry/measurement_rows.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Every type gets the same 100 by 50 rectangle, whose centre (50, 25) is the default label
// position the tests below count from.
CanvasMeasurement shape(CanvasMeasurmentType type, const QString &label = {}) {
  return CanvasMeasurement::create({.uid = "m1",
                                    .label = label,
                                    .measurementType = type,
                                    .pointCount = 4,
                                    .points = {{0, 0}, {100, 0}, {100, 50}, {0, 50}}});
}

// An entry without an action is a separator. It is written as a dash so that its place in the menu
// is compared too.
std::vector<QString> labels(const std::vector<MeasurementMenuEntry> &entries) {
  std::vector<QString> result;
  for (const auto &entry : entries)
    result.push_back(entry.action ? entry.label : QStringLiteral("—"));
  return result;
}

TEST(MeasurementRows, TitleFallsBackByType) {
  EXPECT_EQ(measurementRowTitle(shape(CanvasMeasurmentType::note)), "Note");
  // A counter has no fallback name of its own and gets the general one.
  EXPECT_EQ(measurementRowTitle(shape(CanvasMeasurmentType::countMarker)), "Measurement");
  EXPECT_EQ(measurementRowTitle(shape(CanvasMeasurmentType::areaMeasurement, "Hall")), "Hall");
}

TEST(MeasurementRows, MenuEntriesPerType) {
  // The flag says whether the label is shown now, and the menu offers the opposite. The trailing
  // dash belongs to the expected list.
  EXPECT_EQ(labels(measurementMenuEntries(CanvasMeasurmentType::areaMeasurement, false)),
            (std::vector<QString>{"Delete", "Edit", "Show Label", "Adjust Label", "—", "Add Area",
                                  "Remove Area", "—"}));
  EXPECT_EQ(labels(measurementMenuEntries(CanvasMeasurmentType::linearMeasurement, true)),
            (std::vector<QString>{"Delete", "Edit", "Hide Label", "Adjust Label", "—",
                                  "Add Linear", "—"}));
  for (const auto type : {CanvasMeasurmentType::countMarker, CanvasMeasurmentType::note}) {
    EXPECT_EQ(labels(measurementMenuEntries(type, true)), (std::vector<QString>{"Delete", "Edit"}));
    // Label actions on them change nothing.
    for (const auto action : {MeasurementAction::showLabel, MeasurementAction::hideLabel})
      EXPECT_FALSE(measurementAfterLabelAction(shape(type), action));
  }
}

TEST(MeasurementRows, ShowLabelPlacesAnUnplacedLabelAtItsDefault) {
  const auto shown = measurementAfterLabelAction(shape(CanvasMeasurmentType::areaMeasurement),
                                                 MeasurementAction::showLabel);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->labelConfig.show);
  EXPECT_EQ(shown->labelConfig.position, QPointF(50, 25));
}

TEST(MeasurementRows, RenameCommitsOnlyANewTrimmedLabel) {
  struct Case {
    const char *typed;
    std::optional<QString> committed;
  };
  // The current label is "Hall". Blank text and the same name with spaces around it commit
  // nothing, so neither causes a needless write.
  const Case cases[] = {{"   ", std::nullopt}, {" Hall ", std::nullopt}, {" Kitchen ", "Kitchen"}};
  for (const Case &c : cases)
    EXPECT_EQ(committedRowLabel(c.typed, "Hall"), c.committed) << c.typed;
}

TEST(MeasurementRows, ReorderedMovesBeforeTheTargetRow) {
  std::vector<CanvasMeasurement> list;
  for (const char *uid : {"a", "b", "c"})
    list.push_back(CanvasMeasurement::create({.uid = uid}));
  struct Case {
    int from, to;
    QString order;
  };
  // The target is a gap in the list as it was before the move. From 0 to 2 puts "a" before "c",
  // giving "bac", and 3 means the end. A row moved to its own gap or the one right after it stays
  // put, and indexes out of range leave the order alone.
  const Case cases[] = {{0, 3, "bca"}, {2, 0, "cab"},  {0, 2, "bac"}, {1, 1, "abc"},
                        {1, 2, "abc"}, {-1, 0, "abc"}, {0, 4, "abc"}, {3, 0, "abc"}};
  for (const Case &c : cases) {
    QString order;
    for (const auto &measurement : reorderedMeasurements(list, c.from, c.to))
      order += measurement.uid;
    EXPECT_EQ(order, c.order) << c.from << " to " << c.to;
  }
}

TEST(MeasurementRows, WallValue) {
  // When the perimeter isn't ready its reason replaces the value, and the height of 8 plays no
  // part.
  const SidebarWall uncalibrated{"Wall", AreaPerimeter::needsCalibration(), 8};
  EXPECT_EQ(wallRowValue(uncalibrated, MeasurementSystem::imperial), "Needs scale calibration");
  const SidebarWall review{"Wall", AreaPerimeter::needsReview(), 8};
  EXPECT_EQ(wallRowValue(review, MeasurementSystem::metric), "Perimeter needs review");
  // A perimeter of 10 times a height of 10 is 100 square feet, or 9.29 square metres.
  const SidebarWall hundred{"Wall", AreaPerimeter::ready(10), 10};
  EXPECT_EQ(wallRowValue(hundred, MeasurementSystem::metric), "9.29 m²");
  EXPECT_EQ(wallRowValue(hundred, MeasurementSystem::imperial), "100.00 sq ft");
}

TEST(MeasurementRows, PerimeterLineNamesTheTotalWhenTheAreaHasParts) {
  ProjectPage page;
  page.scale = Scale{};
  const auto area = shape(CanvasMeasurmentType::areaMeasurement);
  // Without a page there is no scale to work with, and a line has no perimeter. Both give no text
  // instead of a zero.
  EXPECT_FALSE(MeasurementPerimeter::secondaryFor(area, nullptr, false));
  EXPECT_FALSE(MeasurementPerimeter::secondaryFor(shape(CanvasMeasurmentType::linearMeasurement),
                                                  &page, false));
  const auto plain = MeasurementPerimeter::secondaryFor(area, &page, false);
  const auto total = MeasurementPerimeter::secondaryFor(area, &page, true);
  // Fatal, because both optionals are dereferenced below.
  ASSERT_TRUE(plain && total);
  EXPECT_TRUE(plain->text.startsWith("Perimeter "));
  EXPECT_EQ(plain->tooltip, "Perimeter");
  EXPECT_TRUE(total->text.startsWith("Total perimeter "));
  EXPECT_TRUE(total->tooltip.startsWith("Total perimeter: the outline of the whole shape."));
}

TEST(MeasurementRows, RemovalPromptShowsTheNetValueWhenThereIsOne) {
  const std::vector<QPointF> outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // This triangle covers 2 * 2 / 2 = 2, matching its metric. The whole is therefore 102, and
  // taking the part away leaves the 100 that the prompt names.
  const std::vector<QPointF> extra{{10, 0}, {12, 0}, {12, 2}};
  auto area = CanvasMeasurement::create(
      {.uid = "a",
       .label = "Hall",
       .measurementType = CanvasMeasurmentType::areaMeasurement,
       .pointCount = 4,
       .points = outer,
       .parts = std::vector<MeasurementPart>{
           MeasurementPart::create({.points = outer, .metric = 100, .id = QStringLiteral("main")}),
           MeasurementPart::create({.points = extra, .relation = MeasurementRelation::add,
                                    .metric = 2, .id = QStringLiteral("x")})}});
  // The parts carry their own metrics, so the breakdown works without a scale.
  const auto breakdown = measurementBreakdownFor(area, std::nullopt);
  ASSERT_TRUE(breakdown);
  // Parts are numbered from one in list order, so index 1 is "Area-2" and index 0 is the original.
  const auto &added = breakdown->components[1];
  const auto prompt = partRemovalPrompt(area, added, std::nullopt, MeasurementSystem::imperial);
  EXPECT_EQ(prompt.title, "Remove Area-2");
  EXPECT_EQ(prompt.message, "Area-2 will be removed.\nHall becomes 100.00 sq ft. Undo brings it back.");

  // A part the removal refuses (the original) gives no net value.
  area.label.clear();
  const auto refused =
      partRemovalPrompt(area, breakdown->components[0], std::nullopt, MeasurementSystem::imperial);
  EXPECT_FALSE(refused.netValue);
  // With the label cleared the text speaks of "this measurement", and without a net value the
  // sentence about what it becomes is left out.
  EXPECT_EQ(refused.message, "Area-1 will be removed from this measurement.\nUndo brings it back.");
}

TEST(MeasurementRows, TwoLinesOnlyWhenARowWithAValueDoesNotFit) {
  QFont font;
  font.setPointSizeF(12);
  const MeasurementRowText longTitle{QString(60, 'W'), font, "1.00 ft", font, std::nullopt, 10};
  const MeasurementRowText noValue{QString(60, 'W'), font, {}, font, std::nullopt, 10};
  const MeasurementRowText shortRow{"Hall", font, "1.00 ft", font, std::nullopt, 10};
  // A long title with no value has nothing to put on a second line, so it doesn't force the wrap.
  // One long row that has a value switches the whole group.
  EXPECT_FALSE(measurementRowGroupNeedsTwoLines({shortRow, noValue}, 300));
  EXPECT_TRUE(measurementRowGroupNeedsTwoLines({shortRow, longTitle}, 300));
  // The needed width is the row's own 10, the title, a gap of 12 and the value. An exact fit stays
  // on one line, and half a pixel less already wraps.
  const double exact = 10 + measureMeasurementRowText("Hall", font) + 12 +
                       measureMeasurementRowText("1.00 ft", font);
  EXPECT_FALSE(measurementRowGroupNeedsTwoLines({shortRow}, exact));
  EXPECT_TRUE(measurementRowGroupNeedsTwoLines({shortRow}, exact - 0.5));
}

TEST(LabelEditRules, KeysMoveAndScaleTheLabel) {
  auto area = shape(CanvasMeasurmentType::areaMeasurement);
  // Shift makes the step 10 instead of 1. The label has no position yet, so the move starts at the
  // default (50, 25) and ends at (40, 25).
  const auto moved = LabelEditRules::afterKey(area, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->labelConfig.position, QPointF(40, 25));
  // Counts from (50, 25) again, because the first call returned a copy and left the area
  // untouched.
  EXPECT_EQ(LabelEditRules::afterKey(area, Qt::Key_Down, Qt::NoModifier)->labelConfig.position,
            QPointF(50, 26));

  struct Case {
    double from;
    int key;
    double to;
  };
  // A step is 0.05, held between 0.5 and 2.5. The equals key works as plus, so enlarging needs no
  // Shift.
  const Case cases[] = {{2.5, Qt::Key_Plus, 2.5},  {0.5, Qt::Key_Minus, 0.5},
                        {1.0, Qt::Key_Equal, 1.05}, {1.0, Qt::Key_Minus, 0.95}};
  for (const Case &c : cases) {
    area.labelConfig.scale = c.from;
    const auto scaled = LabelEditRules::afterKey(area, c.key, Qt::KeypadModifier);
    // A key pressed at the limit still returns a measurement, unlike a key the rules don't know.
    ASSERT_TRUE(scaled);
    EXPECT_DOUBLE_EQ(scaled->labelConfig.scale, c.to) << c.from;
  }
  EXPECT_FALSE(LabelEditRules::afterKey(area, Qt::Key_A, Qt::NoModifier));
}

TEST(LabelEditRules, TheFirstEditShowsAHiddenLabel) {
  const auto hidden = shape(CanvasMeasurmentType::linearMeasurement);
  // Guards the premise: if labels were shown by default, the check below would prove nothing.
  ASSERT_FALSE(hidden.labelConfig.show);
  EXPECT_TRUE(LabelEditRules::edited(hidden, {.label = QStringLiteral("Run")}).labelConfig.show);
}

TEST(LabelEditRules, TypedFontSize) {
  // Typed sizes are trimmed and pulled into 8 to 72. Text that isn't a number gives no value,
  // rather than falling to the lower limit.
  EXPECT_EQ(LabelEditRules::fontSizeFromText("100"), 72.0);
  EXPECT_EQ(LabelEditRules::fontSizeFromText(" 4 "), 8.0);
  EXPECT_EQ(LabelEditRules::fontSizeFromText("20"), 20.0);
  EXPECT_EQ(LabelEditRules::fontSizeFromText("abc"), std::nullopt);
  EXPECT_EQ(LabelEditRules::fontSizeFromText(""), std::nullopt);
}

TEST(NoteEditRules, StepperStaysWithinItsLimitsAndPresetsSetSizes) {
  CanvasMeasurementNoteConfig config;
  config.fontSize = 72;
  EXPECT_EQ(NoteEditRules::steppedFontSize(config, +1).fontSize, 72);
  config.fontSize = 8;
  EXPECT_EQ(NoteEditRules::steppedFontSize(config, -1).fontSize, 8);
  config.textSizePreset = "large";
  // Stepping changes the size alone and keeps the preset name, while choosing a preset sets both.
  EXPECT_EQ(NoteEditRules::steppedFontSize(config, +1).textSizePreset, "large");
  const auto medium = NoteEditRules::withPreset(config, "medium");
  EXPECT_EQ(medium.fontSize, 14);
  EXPECT_EQ(medium.textSizePreset, "medium");
  // The config still holds size 8 and "large", so each preset replaces the size outright instead
  // of adjusting it.
  EXPECT_EQ(NoteEditRules::withPreset(config, "small").fontSize, 12);
  EXPECT_EQ(NoteEditRules::withPreset(config, "large").fontSize, 18);
}

TEST(NoteEditRules, MeasurementColoursFollowTheBackground) {
  auto config = CanvasMeasurementNoteConfig{}.copyWith(
      {.backgroundColor = QColor(Qt::red), .backgroundOpacity = 0.4});
  // The measurement has its own outline and fill colours besides those in the note config. Both
  // are copied from the background here, with its opacity, so the two sets can't drift apart.
  const auto note = NoteEditRules::withConfig(shape(CanvasMeasurmentType::note), config);
  EXPECT_EQ(note.outlineColor, QColor(Qt::red));
  EXPECT_EQ(note.fillColor, QColor(Qt::red));
  EXPECT_EQ(note.fillColorOpacity, 0.4);
  EXPECT_EQ(note.noteConfig, config);
}

} // namespace

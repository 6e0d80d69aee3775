/*
 * Checks two value types of the canvas: PointSelection for equality, hashing and its JSON text,
 * and CanvasDims for the sizes chosen by device form factor.
 */
#include "domain/canvas_dims.h"
#include "domain/point_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

using namespace tavrin;

namespace {

// The base value from which the tests derive variants; indexes that do not apply to this hit are
// -1.
const PointSelection kNoteHit{.shapeIndex = 2,
                              .partIndex = -1,
                              .pointIndex = -1,
                              .isArea = false,
                              .isLabel = false,
                              .isLabelResize = false,
                              .isArcControl = false,
                              .isNote = true,
                              .isNoteResize = false,
                              .segmentIndex = -1,
                              .mode = CanvasMeasurmentType::note};

} // namespace

TEST(PointSelection, EqualityAndHashOverAllFields) {
  PointSelection same = kNoteHit;
  EXPECT_EQ(same, kNoteHit);
  EXPECT_EQ(same.hashCode(), kNoteHit.hashCode());

  // Each variant differs from the base in a single field, so an equality that skipped that field
  // would fail here.
  PointSelection segment = kNoteHit;
  segment.segmentIndex = 0;
  PointSelection resize = kNoteHit;
  resize.isNoteResize = true;
  PointSelection mode = kNoteHit;
  mode.mode = CanvasMeasurmentType::areaMeasurement;
  for (const PointSelection &other : {segment, resize, mode})
    EXPECT_NE(other, kNoteHit) << other.toString().toStdString();

  EXPECT_NE(std::optional<PointSelection>(), std::optional(kNoteHit));
  // The two equal values collapse into one entry and the variant stays separate, hence a size of
  // 2.
  const std::unordered_set<PointSelection> set{kNoteHit, same, segment};
  EXPECT_EQ(set.size(), 2u);
}

// The text is compared whole, which fixes the key order and the mode as a number, here 6.
TEST(PointSelection, MapWritesModeIndex) {
  EXPECT_EQ(kNoteHit.toJson(),
            R"({"shapeIndex":2,"partIndex":-1,"pointIndex":-1,"isArea":false,"isLabel":false,)"
            R"("isLabelResize":false,"isArcControl":false,"isNote":true,"isNoteResize":false,)"
            R"("segmentIndex":-1,"mode":6})");
  EXPECT_TRUE(kNoteHit.toString().startsWith("PointSelection(shapeIndex: 2, partIndex: -1"));
}

TEST(CanvasDims, ByFormFactor) {
  const CanvasDims thin{200, 2, 4, 2, 4, 3};
  const CanvasDims wide{200, 8, 8, 8, 8, 3};
  const struct {
    DeviceFormFactor formFactor;
    CanvasDims expected;
  } cases[] = {{DeviceFormFactor::tablet, thin},
               {DeviceFormFactor::desktop, wide},
               {DeviceFormFactor::phone, wide}};
  // Only the tablet gets the thin sizes; phone and desktop share the wide ones.
  for (const auto &c : cases)
    EXPECT_EQ(CanvasDims::of({.formFactor = c.formFactor}), c.expected);
}

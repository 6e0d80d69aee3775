/*
 * Exercises the editing of measurements made of several parts: runs of a linear measurement and
 * outlines of an area. Main and added parts count towards the stored total and subtracted ones
 * against it, and the cases look up, attach, replace and remove parts and then check that total.
 * The page-level functions take a list of measurements and a parent uid, and return an updated
 * list together with the changed measurement. Removals report a refusal instead of throwing, and
 * two of the cases fix which refusal wins when several apply.
 */
#include "geometry/linear_polyline.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrin;
using namespace tavrin::test;
using Relation = MeasurementRelation;

namespace {

// A main run of 30 feet with an added run of 5 and a subtracted run of 50 (uniform factor 1).
CanvasMeasurement threeRuns() {
  // The measurement's own points repeat those of the main part. No total length is stored, so a
  // case that needs one has to go through a recompute.
  return linearRun({{0, 0}, {30, 0}}, {part(Relation::main, {{0, 0}, {30, 0}}, "main"),
                                       part(Relation::add, {{0, 10}, {5, 10}}, "add"),
                                       part(Relation::subtract, {{0, 20}, {50, 20}}, "sub")});
}

// Main 100, add 20, subtract 30 square feet (metrics as stored).
CanvasMeasurement areaOfThree() {
  // The metrics equal the rectangles' areas at factor 1: 10 × 10, 4 × 5 and 5 × 6.
  return areaOfParts({part(Relation::main, rectPoints(0, 0, 10, 10), "m", 100),
                      part(Relation::add, rectPoints(10, 0, 4, 5), "a", 20),
                      part(Relation::subtract, rectPoints(2, 2, 5, 6), "s", 30)});
}

} // namespace

TEST(LinearRuns, LookupByRunIndex) {
  CanvasMeasurement runs = threeRuns();
  runs.parts.push_back(part(Relation::none, {{1, 1}, {2, 2}}, "none"));
  // A negative index is answered with run 0 rather than with nothing, unlike an index past the
  // last run.
  const auto main = linearPolylineAt(runs, -3);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->index, 0);
  EXPECT_EQ(main->partId, QStringLiteral("main"));
  EXPECT_EQ(main->relation, Relation::main);
  EXPECT_EQ(main->points, runs.points);
  EXPECT_EQ(linearPolylineAt(runs, 2)->relation, Relation::subtract);
  EXPECT_FALSE(linearPolylineAt(runs, 3)) << "a part with relation none is no run";
  EXPECT_FALSE(linearPolylineAt(runs, 9));

  const auto all = linearPolylines(runs);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].partId, QStringLiteral("add"));
  // A measurement without parts still has one run, its own points, and that run has no part id.
  const auto lone = linearPolylines(linearRun({{0, 0}, {1, 0}}));
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_FALSE(lone.front().partId);
  EXPECT_TRUE(hasExtraLinearParts(runs));
  EXPECT_FALSE(hasExtraLinearParts(linearRun({{0, 0}, {1, 0}})));
}

TEST(LinearRuns, RecomputeClampsTheTotalAndRebuildsParts) {
  CanvasMeasurement runs = threeRuns();
  runs.parts.push_back(part(Relation::none, {{1, 1}, {2, 2}}, "none"));
  // Neither this second main part nor the one with relation none survives the rebuild, so five
  // parts become three.
  runs.parts.push_back(part(Relation::main, {{1, 1}, {2, 2}}, "second main"));
  const CanvasMeasurement fresh = recomputeLinearParts(runs, uniformScale(1));
  EXPECT_EQ(fresh.linearDistance, 0.0) << "30 + 5 - 50 is not negative";
  ASSERT_EQ(fresh.parts.size(), 3u);
  EXPECT_EQ(fresh.parts[0].id, QStringLiteral("main"));
  EXPECT_EQ(fresh.parts[0].metric, 30);
  EXPECT_EQ(fresh.parts[1].metric, 5);
  EXPECT_EQ(fresh.parts[2].metric, 50);
  EXPECT_EQ(fresh.parts[0].segments.size(), 1u) << "open segments of the main run";

  // A run without parts gains a main part for its own points. The length is 5 units × 2 = 10 feet.
  const CanvasMeasurement bare = recomputeLinearParts(linearRun({{0, 0}, {3, 4}}), uniformScale(2));
  ASSERT_EQ(bare.parts.size(), 1u);
  EXPECT_FALSE(bare.parts[0].id.isEmpty()) << "a new random id";
  EXPECT_EQ(bare.linearDistance, 10.0);
  // A single point spans no distance, so the total is 0 rather than unset.
  EXPECT_EQ(recomputeLinearParts(linearRun({{5, 5}}), uniformScale(1)).linearDistance, 0.0);
}

TEST(LinearRuns, AttachAndReplaceRuns) {
  // Placed ahead of the parent so that the checks below can tell that the list keeps its order and
  // its other entries.
  CanvasMeasurement other = linearRun({{0, 0}, {1, 0}});
  other.uid = QStringLiteral("other");
  const std::vector<CanvasMeasurement> page{other, threeRuns()};
  const auto composed = composeExtraLinearDraft(page, QStringLiteral("l1"), {{0, 30}, {40, 30}},
                                                Relation::add, uniformScale(1), {});
  ASSERT_EQ(composed.measurement.parts.size(), 4u);
  EXPECT_EQ(composed.measurement.parts.back().metric, 40);
  // 30 + 5 - 50 + 40, summed from all the runs. Adding 40 to a total already clamped to 0 would
  // give 40 instead.
  EXPECT_EQ(composed.measurement.linearDistance, 25.0);
  EXPECT_EQ(composed.measurements.at(0), page.at(0));
  EXPECT_EQ(composed.measurements.at(1), composed.measurement);
  try {
    // An unknown parent is an exception here, not a refusal as it is in removeLinearPart.
    composeExtraLinearDraft(page, QStringLiteral("gone"), {}, Relation::add, std::nullopt, {});
    FAIL() << "no parent";
  } catch (const std::logic_error &error) {
    EXPECT_STREQ(error.what(), "Parent linear measurement not found for uid=gone");
  }

  const CanvasMeasurement runs = threeRuns();
  // Run 0 is the measurement itself, so its points and point count change. A caller that needs the
  // new length has to run recomputeLinearParts afterwards.
  const auto mainReplaced = replaceLinearPolyline(runs, 0, {{1, 1}, {2, 2}, {3, 3}}, {});
  EXPECT_EQ(mainReplaced.pointCount, 3);
  EXPECT_EQ(mainReplaced.linearDistance, runs.linearDistance) << "totals are not recomputed";
  EXPECT_EQ(replaceLinearPolyline(runs, 1, {{7, 7}, {8, 8}}, {}).parts[1].points.front(),
            QPointF(7, 7));
  // An index with no run behind it returns the measurement unchanged.
  EXPECT_EQ(replaceLinearPolyline(runs, 5, {{7, 7}}, {}), runs);
}

TEST(LinearRuns, RunRemovalRefusalsComeInOrder) {
  CanvasMeasurement shared = threeRuns();
  // Two parts now answer to "add" and none to "sub".
  shared.parts[2].id = QStringLiteral("add");
  CanvasMeasurement noParts = linearRun({{0, 0}, {1, 0}});
  // Both entries have uid "l1". The lookup takes the first, otherwise asking for the main run
  // below would report a missing part.
  const std::vector<CanvasMeasurement> page{threeRuns(), noParts};
  struct Case {
    const char *what;
    std::vector<CanvasMeasurement> page;
    QString parent;
    QString part;
    PartChangeRefusal refusal;
  };
  // Each case names the refusal that must win. The third asks for an id that does not exist in a
  // measurement with shared ids, so both refusals apply and the ambiguous ids are reported first.
  const Case cases[] = {
      {"parent missing", page, "nobody", "add", PartChangeRefusal::parentMissing},
      {"no parts", {noParts}, "l1", "add", PartChangeRefusal::partMissing},
      {"shared ids before a missing part",
       {shared},
       "l1",
       "missing",
       PartChangeRefusal::ambiguousIds},
      {"part missing", page, "l1", "missing", PartChangeRefusal::partMissing},
      {"main run", page, "l1", "main", PartChangeRefusal::partIsOriginal},
  };
  for (const Case &c : cases) {
    const auto removal = removeLinearPart(c.page, c.parent, c.part, uniformScale(1));
    EXPECT_EQ(removal.refusal, c.refusal) << c.what;
    EXPECT_FALSE(removal.measurement) << c.what;
    // A refused removal hands back the page exactly as it was given.
    EXPECT_EQ(removal.measurements, c.page) << c.what;
  }
  const auto removed =
      removeLinearPart(page, QStringLiteral("l1"), QStringLiteral("sub"), uniformScale(1));
  ASSERT_FALSE(removed.refusal);
  // 30 + 5 once the subtracted run of 50 is gone.
  EXPECT_EQ(removed.measurement->linearDistance, 35.0);
  EXPECT_EQ(removed.measurements.at(0), *removed.measurement);
}

TEST(AreaParts, RebuildAttachAndRemove) {
  // 100 + 20 - 30 = 90, and three outlines of four corners give 12 points.
  const CanvasMeasurement area = rebuildAreaParent(areaOfThree(), areaOfThree().parts);
  EXPECT_EQ(area.area, 90.0);
  EXPECT_EQ(area.pointCount, 12);

  const std::vector<CanvasMeasurement> page{area};
  const auto withoutSub = removeAreaPart(page, QStringLiteral("m1"), QStringLiteral("s"));
  ASSERT_FALSE(withoutSub.refusal);
  EXPECT_EQ(withoutSub.measurement->area, 120.0);
  EXPECT_EQ(withoutSub.measurement->pointCount, 8);

  // The last argument is the draft's area, stored as the new part's metric and not measured from
  // its points: 90 - 4 = 86.
  const auto composed = composeExtraAreaDraft(page, QStringLiteral("m1"), rectPoints(20, 0, 2, 2),
                                              Relation::subtract, {}, 4);
  EXPECT_EQ(composed.measurement.area, 86.0);
  EXPECT_EQ(composed.measurement.parts.back().metric, 4);
  EXPECT_TRUE(composed.measurement.parts.back().segments.empty()) << "draft segments as given";
  EXPECT_THROW(composeExtraAreaDraft(page, QStringLiteral("x"), {}, Relation::add, {}, 1),
               std::logic_error);

  // A parent stored before parts existed keeps its outline as the main part.
  CanvasMeasurement legacy = plainArea(rectPoints(0, 0, 10, 10));
  legacy.area = 100;
  const auto attached = composeExtraAreaDraft({legacy}, QStringLiteral("m1"),
                                              rectPoints(10, 0, 5, 5), Relation::add, {}, 25);
  ASSERT_EQ(attached.measurement.parts.size(), 2u);
  EXPECT_EQ(attached.measurement.parts[0].relation, Relation::main);
  EXPECT_EQ(attached.measurement.area, 125.0);
  EXPECT_EQ(attached.measurement.pointCount, 8);
}

TEST(AreaParts, PartRemovalRefusalsComeInOrder) {
  CanvasMeasurement twoMains = areaOfThree();
  // With "s" turned into a second main part, removing "a" would leave two originals, which is
  // refused.
  twoMains.parts[2].relation = Relation::main;
  CanvasMeasurement shared = areaOfThree();
  // Renaming "a" to "m" also leaves no part called "a", so this case shows that shared ids are
  // reported before a missing part.
  shared.parts[1].id = QStringLiteral("m");
  CanvasMeasurement noParts = plainArea(rectPoints(0, 0, 1, 1));
  struct Case {
    const char *what;
    CanvasMeasurement measurement;
    QString part;
    PartChangeRefusal refusal;
  };
  // An area without parts has a refusal of its own, noParts, where the linear removal above
  // answers partMissing.
  const Case cases[] = {
      {"no parts", noParts, "a", PartChangeRefusal::noParts},
      {"shared ids", shared, "a", PartChangeRefusal::ambiguousIds},
      {"part missing", areaOfThree(), "zz", PartChangeRefusal::partMissing},
      {"main part", areaOfThree(), "m", PartChangeRefusal::partIsOriginal},
      {"two mains would remain", twoMains, "a", PartChangeRefusal::wouldOrphanOriginal},
  };
  for (const Case &c : cases) {
    const std::vector<CanvasMeasurement> page{c.measurement};
    const auto removal = removeAreaPart(page, QStringLiteral("m1"), c.part);
    EXPECT_EQ(removal.refusal, c.refusal) << c.what;
    EXPECT_EQ(removal.measurements, page) << c.what;
  }
  EXPECT_EQ(removeAreaPart({}, QStringLiteral("m1"), QStringLiteral("a")).refusal,
            PartChangeRefusal::parentMissing);
}

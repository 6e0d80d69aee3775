/*
 * Checks which page decides the units in a share list's rows. Two pages hold the same 10 m run,
 * one imperial and one metric; the rig opens the imperial page, and the list is built with and
 * without an explicit page argument. The helpers build the run and the page, and read the shown
 * texts back from the row widgets. An empty list is covered too.
 */
#include "export/ui/share_measurements_card.h"

#include "canvas/model/canvas_fakes.h"
#include "canvas/model/canvas_row_services.h"
#include "shared/ui/measurement_row_layout.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The length is given in feet whatever the page's system, so a metric page has to convert it:
// 32.8084 / 3.28084 = 10.00 m.
CanvasMeasurement run(const QString &uid, double feet) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = "Skirting",
                                    .measurementType = CanvasMeasurmentType::linearMeasurement,
                                    .pointCount = 2,
                                    .points = {{0, 0}, {120, 0}},
                                    .linearDistance = feet});
}

ProjectPage page(const QString &uid, MeasurementSystem system, double feetPerUnit) {
  ProjectPage page;
  page.uid = uid;
  page.projectUID = "p1";
  page.measurementSystem = system;
  page.scale = Scale{.uniformFactor = feetPerUnit};
  page.measurements = {run(uid + "-m", 32.8084)}; // 10 m
  return page;
}

// The row contents are found as child widgets, so the checks see what the rows display rather than
// the measurements passed in.
QStringList values(const ShareMeasurementsListView &list) {
  QStringList texts;
  for (const MeasurementListItem *row : list.rows())
    for (const MeasurementRowContent *content : row->findChildren<MeasurementRowContent *>())
      texts << content->value();
  return texts;
}

TEST(ShareMeasurementsListView, PreviewOfAMetricPageWhileAnImperialPageIsOpenShowsMetres) {
  const ProjectPage open = page("A", MeasurementSystem::imperial, 0.1);
  const ProjectPage previewed = page("B", MeasurementSystem::metric, 0.05);
  PageListRig rig(open);
  const MeasurementRowServices services = measurementRowServices(
      rig.providers, rig.canvas, rig.pageList, rig.snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });

  const ShareMeasurementsListView exported(services, previewed.measurements, previewed);
  // Stops the test before first() is called on an empty list, which Qt does not allow.
  ASSERT_FALSE(values(exported).isEmpty());
  EXPECT_TRUE(values(exported).first().contains("10.00 m"))
      << values(exported).join(" | ").toStdString();

  // The share preview keeps following the open page.
  const ShareMeasurementsListView shared(services, previewed.measurements);
  ASSERT_FALSE(values(shared).isEmpty());
  // The same run on the open imperial page stays in feet, so the text holds 32 and no metre unit.
  EXPECT_FALSE(values(shared).first().contains(" m")) << values(shared).join(" | ").toStdString();
  EXPECT_TRUE(values(shared).first().contains("32")) << values(shared).join(" | ").toStdString();
}

TEST(ShareMeasurementsListView, NoMeasurementsIsAnEmptyBox) {
  PageListRig rig(page("A", MeasurementSystem::imperial, 0.1));
  const MeasurementRowServices services = measurementRowServices(
      rig.providers, rig.canvas, rig.pageList, rig.snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });
  ShareMeasurementsListView list(services, {});
  EXPECT_TRUE(list.rows().empty());
  EXPECT_EQ(list.sizeHint().height(), 0);
}

} // namespace

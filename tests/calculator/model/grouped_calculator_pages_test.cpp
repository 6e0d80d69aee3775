// The pages fingerprint: what the calculators depend on changes it, nothing else does.
#include "calculator_fixture.h"

#include "calculator/model/grouped_calculator_pages.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

TEST(GroupedCalculatorPages, RepublishesOnlyWhenTheFingerprintChanges) {
  // The note is placed last on the page, so that index 2 addresses it and pop_back() drops it
  // without touching the area or the run.
  CanvasMeasurement note = linearMeasurement("n1");
  note.measurementType = CanvasMeasurmentType::note;
  const ProjectPage page =
      pageWith("g1", {areaMeasurement("a1"), linearMeasurement("l1"), note});
  GroupedCalculatorPages pages;
  int changes = 0;
  QObject::connect(&pages, &StateHolderSignals::changed, [&] { ++changes; });
  pages.update({page});
  // The first update publishes once. The cases below need a working signal, so the test stops here
  // if it is missing.
  ASSERT_EQ(changes, 1);

  struct Case {
    const char *what;
    std::function<void(ProjectPage &)> edit;
    bool changes;
  };
  // The table pairs near neighbours: renaming a measurement counts but renaming the note does not,
  // and a new PDF page index counts but a new file path does not.
  const Case cases[] = {
      {"stored count", [](ProjectPage &p) { p.measurementsCount = 9; }, false},
      {"page file", [](ProjectPage &p) { p.localPath = "elsewhere.png"; }, false},
      {"label", [](ProjectPage &p) { p.measurements[0].label = "Renamed"; }, true},
      {"moved point", [](ProjectPage &p) { p.measurements[0].points[1].rx() += 1; }, true},
      {"colour", [](ProjectPage &p) { p.measurements[1].outlineColor = QColor(Qt::red); }, true},
      {"system", [](ProjectPage &p) { p.measurementSystem = MeasurementSystem::metric; }, true},
      {"scale", [](ProjectPage &p) { p.scale = uniformScale(0.2); }, true},
      {"note edited", [](ProjectPage &p) { p.measurements[2].label = "Elsewhere"; }, false},
      {"note dropped", [](ProjectPage &p) { p.measurements.pop_back(); }, false},
      {"page renamed", [](ProjectPage &p) { p.name = "Ground floor"; }, true},
      {"pdf page", [](ProjectPage &p) { p.pdfPageIndex = 2; }, true},
      {"area", [](ProjectPage &p) { p.measurements[0].area = 51; }, true},
      {"length", [](ProjectPage &p) { p.measurements[1].linearDistance = 11; }, true},
      {"version", [](ProjectPage &p) { p.measurements[0].version = 3; }, true},
      {"fill", [](ProjectPage &p) { p.measurements[0].fillColor = QColor(0, 0, 255, 40); }, true},
      {"arc", [](ProjectPage &p) {
         p.measurements[0].segments = {CanvasMeasurementSegment::arc(0, 1, {5, -5})};
       }, true},
      {"part outline", [](ProjectPage &p) {
         // The part repeats the measurement's own points, so the drawn shape is unchanged; having
         // a part at all must still change the fingerprint.
         p.measurements[0].parts = {part(MeasurementRelation::main, p.measurements[0].points)};
       }, true},
      {"order", [](ProjectPage &p) { std::swap(p.measurements[0], p.measurements[1]); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProjectPage edited = page;
    c.edit(edited);
    // Goes back to the original page before each case and then clears the counter, so neither the
    // previous edit nor this return is counted.
    pages.update({page});
    changes = 0;
    pages.update({edited});
    EXPECT_EQ(changes, c.changes ? 1 : 0);
    // The stored pages must be the newest ones even when no signal went out. A reader would
    // otherwise see an old path or count.
    EXPECT_EQ(pages.pages().front(), edited);
  }
}

// Equality goes by value: a page with its point list built anew matches the original. Page order,
// a repeated page and an empty list each make a difference.
TEST(GroupedCalculatorPages, EqualPagesGiveEqualFingerprints) {
  const ProjectPage first = pageWith("g1", {areaMeasurement("a1"), linearMeasurement("l1")});
  const ProjectPage second = pageWith("g2", {areaMeasurement("a2")});
  ProjectPage copy = first;
  copy.measurements[0].points = std::vector(first.measurements[0].points);
  EXPECT_EQ(groupedCalculatorPagesFingerprint({first, second}),
            groupedCalculatorPagesFingerprint({copy, second}));
  EXPECT_NE(groupedCalculatorPagesFingerprint({first, second}),
            groupedCalculatorPagesFingerprint({second, first}));
  EXPECT_NE(groupedCalculatorPagesFingerprint({first}),
            groupedCalculatorPagesFingerprint({first, first}));
  EXPECT_NE(groupedCalculatorPagesFingerprint({}), groupedCalculatorPagesFingerprint({first}));
}

} // namespace
} // namespace tavrin

// The pages fingerprint: what the calculators depend on changes it, nothing else does.
#include "calculator_fixture.h"

#include "calculator/model/grouped_calculator_pages.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

TEST(GroupedCalculatorPages, RepublishesOnlyWhenTheFingerprintChanges) {
  const ProjectPage page = pageWith("g1", {areaMeasurement("a1"), linearMeasurement("l1")});
  GroupedCalculatorPages pages;
  int changes = 0;
  QObject::connect(&pages, &StateHolderSignals::changed, [&] { ++changes; });
  pages.update({page});
  ASSERT_EQ(changes, 1);

  struct Case {
    const char *what;
    std::function<void(ProjectPage &)> edit;
    bool changes;
  };
  const Case cases[] = {
      {"stored count", [](ProjectPage &p) { p.measurementsCount = 9; }, false},
      {"page file", [](ProjectPage &p) { p.localPath = "elsewhere.png"; }, false},
      {"label", [](ProjectPage &p) { p.measurements[0].label = "Renamed"; }, true},
      {"moved point", [](ProjectPage &p) { p.measurements[0].points[1].rx() += 1; }, true},
      {"colour", [](ProjectPage &p) { p.measurements[1].outlineColor = QColor(Qt::red); }, true},
      {"system", [](ProjectPage &p) { p.measurementSystem = MeasurementSystem::metric; }, true},
      {"scale", [](ProjectPage &p) { p.scale = uniformScale(0.2); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ProjectPage edited = page;
    c.edit(edited);
    pages.update({page});
    changes = 0;
    pages.update({edited});
    EXPECT_EQ(changes, c.changes ? 1 : 0);
    EXPECT_EQ(pages.pages().front(), edited);
  }
}

} // namespace
} // namespace tavrin

/*
 * Checks the layout of measurement labels and note boxes in canvas units. A label is built from a
 * title, a value and, for areas, an optional perimeter; the text painter measures those lines, and
 * the box is that size plus margins, centred on the stored or default position. One test paints
 * into an image to confirm that the measured size matches the real ink. The note tests cover box
 * geometry, minimum size and how a note being edited replaces its stored copy.
 */
#include "canvas/model/measurement_note_layout.h"
#include "geometry/measurement_label_layout.h"
#include "measurement_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace tavrin;
using namespace tavrin::test;
using Layout = MeasurementLabelLayout;
using Relation = MeasurementRelation;

namespace {

CanvasMeasurement labelledArea() {
  CanvasMeasurement area = plainArea(rectPoints(0, 0, 100, 100));
  area.labelConfig.show = true;
  return area;
}

// Leaving out the position still stores (0, 0); a note without any position needs an explicit
// reset.
CanvasMeasurement note(const QString &uid, QPointF position = {}) {
  CanvasMeasurement note{.uid = uid, .measurementType = CanvasMeasurmentType::note};
  note.noteConfig.position = position;
  return note;
}

} // namespace

TEST(LabelLayout, ScaleTitleAndVisibility) {
  CanvasMeasurement area = labelledArea();
  struct Case {
    double configured;
    double used;
  };
  // The configured scale is held between 0.5 and 2.5 when it is used, and the stored value is left
  // as it is.
  for (const Case c : {Case{3, 2.5}, Case{0.1, 0.5}, Case{1.2, 1.2}}) {
    area.labelConfig.scale = c.configured;
    EXPECT_EQ(Layout::scaleFor(area), c.used);
  }
  area.labelConfig.scale = 2;
  area.labelConfig.fontSize = 20;
  // The painter gets the font size already scaled, 20 * 2.
  EXPECT_EQ(Layout::textPainterFor(area, std::nullopt, "t", "v").fontSize(), 40);

  EXPECT_EQ(Layout::titleFor(area), QStringLiteral("Area"));
  area.label = QStringLiteral("  Kitchen ");
  EXPECT_EQ(Layout::titleFor(area), QStringLiteral("Kitchen"));
  CanvasMeasurement run = linearRun({{0, 0}, {10, 0}});
  // A label of blanks counts as empty, so the title falls back to the name of the type.
  run.label = QStringLiteral("   ");
  EXPECT_EQ(Layout::titleFor(run), QStringLiteral("Linear"));

  EXPECT_TRUE(Layout::isVisible(area));
  EXPECT_FALSE(Layout::isVisible(run)) << "label not shown";
  // Copied from an area whose label is visible, so only the type can be what hides it.
  CanvasMeasurement counter = area;
  counter.measurementType = CanvasMeasurmentType::countMarker;
  EXPECT_FALSE(Layout::isVisible(counter));
}

TEST(LabelLayout, ValueAndPerimeterLines) {
  const auto metric = MeasurementSystem::metric;
  const auto imperial = MeasurementSystem::imperial;
  CanvasMeasurement area = labelledArea();
  area.area = 1000;
  // The cached value is in square feet and is converted for display: 1000 * 0.0929 = 92.90. It
  // needs no scale, which is why none is passed.
  EXPECT_EQ(Layout::valueFor(area, metric, std::nullopt), QStringLiteral("92.90 SQ M"));
  area.area.reset();
  // Without a cached area, the 100 by 100 square at 0.1 feet a unit becomes 10 by 10 feet.
  EXPECT_EQ(Layout::valueFor(area, imperial, uniformScale(0.1)), QStringLiteral("100.00 SQ FT"))
      << "computed when not cached";
  CanvasMeasurement run = linearRun({{0, 0}, {100, 0}});
  run.linearDistance = 10;
  EXPECT_EQ(Layout::valueFor(run, metric, std::nullopt), QStringLiteral("3.05 M"));
  run.linearDistance.reset();
  EXPECT_EQ(Layout::valueFor(run, imperial, uniformScale(0.1)), QStringLiteral("10.00 FT"));

  // The perimeter is worked out from the outline, 400 units * 0.1 = 40 feet, so unlike a cached
  // value it can't be shown without a scale.
  EXPECT_EQ(Layout::perimeterFor(area, imperial, uniformScale(0.1)), QStringLiteral("P 40.00 FT"));
  EXPECT_EQ(Layout::perimeterFor(area, metric, uniformScale(0.1)), QStringLiteral("P 12.19 M"));
  EXPECT_FALSE(Layout::perimeterFor(area, imperial, std::nullopt)) << "needs calibration";
  EXPECT_FALSE(Layout::perimeterFor(run, imperial, uniformScale(0.1)));
  // Title, value and perimeter make three lines. Hiding the perimeter drops its line instead of
  // leaving an empty one, so the box gets shorter.
  EXPECT_EQ(Layout::geometryFor(area, imperial, uniformScale(0.1)).textPainter.lines().size(), 3u);
  area.labelConfig.hidePerimeter = true;
  const auto twoLines = Layout::geometryFor(area, imperial, uniformScale(0.1));
  EXPECT_FALSE(twoLines.perimeter);
  EXPECT_EQ(twoLines.textPainter.lines().size(), 2u);
}

TEST(LabelLayout, PlacementAndSize) {
  // The main part sits apart from the outer points: the label centres on the main part.
  CanvasMeasurement area = areaOfParts({part(Relation::add, rectPoints(500, 500, 10, 10), "a"),
                                        part(Relation::main, rectPoints(0, 0, 100, 40), "m")});
  // The added part comes first in the list, so this also shows that the main part is found by its
  // relation and not by its index.
  EXPECT_EQ(Layout::defaultPositionFor(area), QPointF(50, 20));
  EXPECT_EQ(Layout::defaultPositionFor(plainArea({})), QPointF(0, 0));
  // No points give a null rectangle rather than one stretched by starting values.
  EXPECT_EQ(Layout::boundsFor({}), QRectF());
  EXPECT_EQ(Layout::boundsFor({{3, 9}, {-1, 4}}), QRectF(QPointF(-1, 4), QPointF(3, 9)));

  area.labelConfig.scale = 2;
  const auto placed = Layout::geometryFor(area, MeasurementSystem::imperial, uniformScale(1));
  EXPECT_EQ(placed.center, QPointF(50, 20));
  EXPECT_EQ(placed.rect.center(), placed.center);
  EXPECT_EQ(placed.size, placed.textPainter.size() + QSizeF(40, 24));
  EXPECT_EQ(placed.rect.size(), placed.size);
  // Three lines at 1.15 times the scaled font size of 32 give 110.4. The width depends on the
  // installed font, so it is only required to be positive.
  EXPECT_NEAR(placed.textPainter.size().height(), 3 * 1.15 * 32, 1e-9);
  EXPECT_GT(placed.textPainter.size().width(), 0);

  area.labelConfig.position = QPointF(-300, 700);
  area.label = QStringLiteral("A much longer title than before");
  const auto moved = Layout::geometryFor(area, MeasurementSystem::imperial, uniformScale(1));
  // A stored position far outside the shape is used as it is. The longer title widens the box
  // evenly around that centre.
  EXPECT_EQ(moved.center, QPointF(-300, 700));
  EXPECT_EQ(moved.rect.center(), QPointF(-300, 700));
  EXPECT_GT(moved.size.width(), placed.size.width());
}

TEST(LabelLayout, PaintsInsideTheMeasuredBox) {
  CanvasMeasurement area = labelledArea();
  area.label = QStringLiteral("Living room");
  area.labelConfig.position = QPointF(200, 100);
  area.labelConfig.textColor = QColor(Qt::blue);
  const auto geometry = Layout::geometryFor(area, MeasurementSystem::imperial, uniformScale(0.1));
  QImage image(400, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    geometry.textPainter.paint(painter, geometry.textOrigin());
  }
  // Starts null, and uniting a null rectangle with a pixel gives just that pixel. The result is
  // the tight bounds of everything that isn't pure white.
  QRect inked;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255))
        inked |= QRect(x, y, 1, 1);
  const QRectF text(geometry.textOrigin(), geometry.textPainter.size());
  ASSERT_FALSE(inked.isEmpty());
  // One pixel of slack on each side allows for antialiased edges. The width check that follows
  // catches the opposite error, a box measured much larger than its text.
  EXPECT_TRUE(text.adjusted(-1, -1, 1, 1).contains(QRectF(inked))) << "ink outside the box";
  EXPECT_GT(inked.width(), 0.8 * text.width()) << "the widest line spans the box";
  EXPECT_EQ(geometry.textOrigin(),
            geometry.rect.topLeft() + QPointF(Layout::kHorizontalMargin, Layout::kVerticalMargin));
}

TEST(NoteLayout, BoxHandleAndSize) {
  CanvasMeasurement box = note(QStringLiteral("n1"), {500, 300});
  // The box is 220 by 140 around its position. The resize handle is a 10 by 10 square centred on
  // the bottom right corner, so half of it reaches outside the box.
  EXPECT_EQ(MeasurementNoteLayout::rectFor(box), QRectF(QPointF(390, 230), QPointF(610, 370)));
  EXPECT_EQ(MeasurementNoteLayout::resizeHandleFor(box),
            QRectF(QPointF(605, 365), QPointF(615, 375)));
  box.noteConfig.position.reset();
  EXPECT_EQ(MeasurementNoteLayout::defaultPositionFor(box), QPointF(0, 0));
  EXPECT_EQ(MeasurementNoteLayout::rectFor(box).center(), QPointF(0, 0));
  // Width and height are raised separately to at least 96 and 72; the side that is already large
  // enough stays.
  EXPECT_EQ(MeasurementNoteLayout::clampSize({50, 200}), QSizeF(96, 200));
  EXPECT_EQ(MeasurementNoteLayout::clampSize({300, 10}), QSizeF(300, 72));
}

TEST(NoteLayout, EditedNoteTakesItsStoredPlace) {
  // The repeated "b" and the empty uid are deliberate edge cases for the matching by uid.
  const std::vector<CanvasMeasurement> stored{note("a"), note("b"), note("b"), note("")};
  // Joins the uids in order and stars a note at (9, 9), which marks the edited copy as opposed to
  // a stored one.
  const auto uids = [](const std::vector<const CanvasMeasurement *> &notes) {
    QStringList list;
    for (const CanvasMeasurement *n : notes)
      list << n->uid + (n->noteConfig.position == QPointF(9, 9) ? "*" : "");
    return list.join(',');
  };
  EXPECT_EQ(uids(MeasurementNoteLayout::visibleNotes(std::nullopt, stored)), "a,b,b,");
  // The edited note takes the place of the first match and the second "b" disappears, so it is
  // never drawn twice. Repeated notes stay when some other note is edited, and an unknown uid is
  // appended at the end.
  EXPECT_EQ(uids(MeasurementNoteLayout::visibleNotes(note("b", {9, 9}), stored)), "a,b*,");
  EXPECT_EQ(uids(MeasurementNoteLayout::visibleNotes(note("", {9, 9}), stored)), "a,b,b,*");
  EXPECT_EQ(uids(MeasurementNoteLayout::visibleNotes(note("new", {9, 9}), stored)), "a,b,b,,new*");
}

/*
 * Turns and flips a page's picture under measurements already drawn on it, and checks what moves
 * and what stays. The canvas holds points as shown, while the active page holds them as stored,
 * and the orientation's storedToShown transform links the two frames. TurnRig loads a generated
 * picture, hands its notifier to the canvas and then applies the page's shapes; the tests turn the
 * canvas through the rig and compare its state with the page. Expected stored values come from
 * mapping shown points through the inverse transform.
 */
#include "canvas/model/file_processing_notifier.h"
#include "canvas_fakes.h"
#include "storage/pdf_page_renderer.h"
#include "test_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// Its sides are 50 and 30, so its area is 50 × 30 = 1500, the metric area() gives its part.
// Unequal sides make a quarter turn change the outline's width and height.
const std::vector<QPointF> kSquare{{210, 210}, {260, 210}, {260, 240}, {210, 240}};

CanvasMeasurement area() {
  auto segments = CanvasMeasurementSegment::chain(4, true);
  // Lies 10 px right of the middle of the edge at x = 260, so the shape has a point outside its
  // corner list that a turn must carry as well.
  segments[1].controlPoint = QPointF(270, 225);
  auto measurement = CanvasMeasurement::create(
      {.uid = "a1",
       .fileId = "g1",
       .measurementType = CanvasMeasurmentType::areaMeasurement,
       .pointCount = 4,
       .points = kSquare,
       .parts = std::vector<MeasurementPart>{MeasurementPart::create(
           {.points = kSquare, .metric = 1500, .id = QStringLiteral("main")})},
       .segments = segments});
  measurement.labelConfig.position = QPointF(230, 220);
  return measurement;
}

CanvasMeasurement note() {
  CanvasMeasurementNoteConfig config;
  config.position = QPointF(300, 250);
  return CanvasMeasurement::create({.uid = "n1",
                                    .fileId = "g1",
                                    .measurementType = CanvasMeasurmentType::note,
                                    .noteConfig = config});
}

ProjectPage openPage() {
  ProjectPage page;
  page.uid = "g1";
  page.projectUID = "p1";
  page.measurements = {area(), note()};
  // The horizontal and vertical factors differ on purpose: a quarter turn that failed to swap them
  // would go unnoticed if they were equal.
  page.scale = Scale{.uniformFactor = 0.1, .horizontalFactor = 0.2, .verticalFactor = 0.3,
                     .points = {{210, 210}, {260, 210}}};
  return page;
}

// A page list over a 600 × 400 px picture of 300 × 200 points.
struct TurnRig : PageListRig {
  TurnRig() : PageListRig(openPage()) {
    const QString path = dir.filePath("page.png");
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.save(path);
    // This is a copy of the active page, so the picture's path and sizes reach the providers only
    // through the open() call below. The numbers must agree: 600 px at 2 px per point is 300
    // points, and 400 px is 200.
    auto page = *providers.activePage.value();
    page.localPath = path;
    page.pxPerPdfPoint = 2.0;
    page.pdfPageWidthPts = 300;
    page.pdfPageHeightPts = 200;
    providers.openPage.open(page);
    runTask(pictures.loadFileFromDocument(page));
    canvas.setFileProcessing(&pictures);
    canvas.applyProjectMeasurements(page.measurements, page.scale, page.measurementSystem);
  }

  void turn(CanvasViewTransform transform) { runTask(canvas.applyViewTransform(transform)); }

  QTemporaryDir dir;
  PdfPageRenderer renderer;
  // Built from providers and renderer, so it has to be declared after renderer: members are
  // initialised in the order of their declaration.
  FileProcessingNotifier pictures{providers, renderer, nullptr, {}};
};

// The quarter turns undo each other; a flip is its own inverse and falls to the default branch.
CanvasViewTransform inverseOf(CanvasViewTransform transform) {
  switch (transform) {
  case CanvasViewTransform::rotateLeft:
    return CanvasViewTransform::rotateRight;
  case CanvasViewTransform::rotateRight:
    return CanvasViewTransform::rotateLeft;
  default:
    return transform;
  }
}

constexpr CanvasViewTransform kTurns[] = {
    CanvasViewTransform::rotateLeft, CanvasViewTransform::rotateRight,
    CanvasViewTransform::flipVertical, CanvasViewTransform::flipHorizontal};

TEST(PageTurn, ATurnAndItsInverseReturnEveryPointAndTheScale) {
  for (const auto transform : kTurns) {
    SCOPED_TRACE(canvasViewTransformLabel(transform).toStdString());
    TurnRig rig;
    // Taken by value, because it is compared again after both turns have changed the canvas.
    const CanvasState before = rig.canvas.state();
    const auto stored = rig.providers.activePage.value()->measurements;
    rig.turn(transform);
    const auto &turned = rig.canvas.state();
    EXPECT_NE(turned.allAreaLines, before.allAreaLines);
    EXPECT_NE(turned.allNotes, before.allNotes);
    // A quarter turn exchanges the axes, so the shown horizontal factor becomes the page's
    // vertical one, 0.3. A flip keeps the axes and leaves 0.2.
    const bool quarter = transform == CanvasViewTransform::rotateLeft ||
                         transform == CanvasViewTransform::rotateRight;
    EXPECT_EQ(turned.scale->horizontalFactor, quarter ? 0.3 : 0.2);
    // The page is not written by a turn.
    EXPECT_EQ(rig.providers.activePage.value()->measurements, stored);
    EXPECT_TRUE(rig.pageStore.measurementWrites.empty());
    rig.turn(inverseOf(transform));
    EXPECT_EQ(rig.canvas.state(), before);
  }
}

TEST(PageTurn, ShapesShownOnATurnedPageAreStoredInThePageFrame) {
  TurnRig rig;
  rig.turn(CanvasViewTransform::rotateLeft);
  const CanvasState turned = rig.canvas.state();

  // A reload of the page shows it as turned.
  const auto &page = *rig.providers.activePage.value();
  // The page still holds unturned points, since a turn does not write it. Getting the turned
  // shapes again shows that applying measurements maps them into the shown frame.
  rig.canvas.applyProjectMeasurements(page.measurements, page.scale, page.measurementSystem);
  EXPECT_EQ(rig.canvas.state().allAreaLines, turned.allAreaLines);
  EXPECT_EQ(rig.canvas.state().allNotes, turned.allNotes);
  EXPECT_EQ(rig.canvas.state().scale, turned.scale);

  // A line drawn on the turned picture.
  rig.canvas.setMode(CanvasMeasurmentType::linearMeasurement);
  rig.canvas.addPointAt({220, 300});
  rig.canvas.addPointAt({220, 400});
  runTask(rig.canvas.finalizeLine(CanvasMeasurement::create({})));
  // Lets events already queued run before the page is read.
  QCoreApplication::processEvents();
  const auto &stored = rig.providers.activePage.value()->measurements;
  ASSERT_EQ(stored.size(), 3u);
  // Inverted, it maps from the shown frame to the stored one, the direction in which a new shape
  // travels when it is written.
  const QTransform toStored = rig.pictures.state().orientation.storedToShown.inverted();
  EXPECT_EQ(stored[2].points,
            (std::vector<QPointF>{toStored.map(QPointF(220, 300)),
                                  toStored.map(QPointF(220, 400))}));
  EXPECT_EQ(stored[0], area()); // the old shapes stay in the page frame
  EXPECT_EQ(rig.canvas.state().allLinearLines.at(0).points,
            (std::vector<QPointF>{{220, 300}, {220, 400}}));

  // Page undo brings back the page as stored, shown turned.
  runTask(rig.pageList.undo());
  EXPECT_TRUE(rig.canvas.state().allLinearLines.empty());
  EXPECT_EQ(rig.canvas.state().allAreaLines, turned.allAreaLines);
}

TEST(PageTurn, ADraggedVertexAndACalibrationAreWrittenInThePageFrame) {
  TurnRig rig;
  rig.turn(CanvasViewTransform::rotateRight);
  const QTransform toStored = rig.pictures.state().orientation.storedToShown.inverted();
  rig.providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  // Copied before the drag starts, since the drag moves this very point in the canvas state. It is
  // in the shown frame, so the offset of 10 px is too.
  const QPointF corner = rig.canvas.state().allAreaLines[0].parts[0].points[0];
  rig.canvas.startDragging({.shapeIndex = 0, .partIndex = 0, .pointIndex = 0, .isArea = true,
                            .mode = CanvasMeasurmentType::areaMeasurement});
  rig.canvas.updateDraggingPoint(corner + QPointF(10, 0));
  rig.canvas.stopDragging();
  EXPECT_EQ(rig.providers.activePage.value()->measurements[0].parts[0].points[0],
            toStored.map(corner + QPointF(10, 0)));

  rig.canvas.startUniformScaleMode(10, std::nullopt, 0, std::nullopt);
  rig.canvas.addPointAt({300, 300});
  // The second point completes the calibration: the page's scale is read straight afterwards, with
  // no finishing call between.
  rig.canvas.addPointAt({300, 400});
  const auto &scale = rig.providers.activePage.value()->scale;
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->points, (std::vector<QPointF>{toStored.map(QPointF(300, 300)),
                                                  toStored.map(QPointF(300, 400))}));
  EXPECT_EQ(rig.canvas.state().scale->points,
            (std::vector<QPointF>{{300, 300}, {300, 400}}));
}

TEST(PageTurn, ATurnMovesTheDraftsAndClearsTheInDrawingHistory) {
  TurnRig rig;
  rig.canvas.setMode(CanvasMeasurmentType::areaMeasurement);
  rig.canvas.addPointAt({210, 210});
  rig.canvas.toggleArcMode();
  rig.canvas.addPointAt({230, 205});
  ASSERT_TRUE(rig.canvas.state().arcDraft.point);
  // Worked out from the background before the turn, to predict where the flip must put the drafts.
  const QTransform motion =
      pageTurnTransform(CanvasViewTransform::flipVertical, *rig.pictures.state().background);
  const QPointF arcPoint = *rig.canvas.state().arcDraft.point;
  // Without an entry here, the empty undo list expected after the turn would prove nothing.
  ASSERT_FALSE(rig.localUndoRedo.state().undoList.empty());
  rig.turn(CanvasViewTransform::flipVertical);
  // Only the first point is in the outline; the one added in arc mode is still pending in
  // arcDraft, so the two are checked apart.
  EXPECT_EQ(rig.canvas.state().currentAreaPoints,
            std::vector<QPointF>{motion.map(QPointF(210, 210))});
  EXPECT_EQ(rig.canvas.state().arcDraft.point, motion.map(arcPoint));
  EXPECT_TRUE(rig.localUndoRedo.state().undoList.empty());
}

TEST(PageTurn, WithoutAPictureNothingTurns) {
  TurnRig rig;
  rig.pictures.clearState();
  // Recorded after the picture is cleared, so the comparison covers the turn alone and not the
  // effect of clearState().
  const CanvasState before = rig.canvas.state();
  rig.turn(CanvasViewTransform::rotateLeft);
  EXPECT_EQ(rig.canvas.state(), before);
}

TEST(PageTurn, ALoadStartsUnturned) {
  TurnRig rig;
  rig.turn(CanvasViewTransform::rotateLeft);
  // Confirms the turn took effect, so that the identity found after the reload really comes from
  // loading again.
  EXPECT_FALSE(rig.pictures.state().orientation.isIdentity());
  rig.pictures.clearState();
  runTask(rig.pictures.loadFileFromDocument(*rig.providers.activePage.value()));
  EXPECT_TRUE(rig.pictures.state().orientation.isIdentity());
}

} // namespace

// Exports of plan-set-3's three stored sheets with the real canvas session's picture loader and
// view, checked with qpdf, Poppler and pdftoppm; the user's canvas is never touched.
#include "export/model/plan_pdf_export_controller.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_painter_mobile.h"
#include "canvas_fakes.h"
#include "export_test_support.h"
#include "test_support.h"

#include <QPainter>
#include <poppler-qt6.h>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::FakeSaveDialog;
using tavrin::test::renderPages;
using tavrin::test::runTool;

namespace {

// Sets up a live session with sheet 2 open, runs exports beside it and compares both the PDF and
// the session with what was there before. The fixture's constructor leaves a half-drawn run, a
// quarter-scale view and an 800 by 600 viewport, then takes snapshots of them. exportSheets drives
// one controller to its end, counts change signals meanwhile and returns the bytes written. A test
// that needs a turned sheet must call turnOpenSheet before exporting, because that call also
// renews the snapshots. The red wall built here is what the pixel helpers look for in the rendered
// pages.
ProjectPage sheet(int index) {
  ProjectPage page;
  page.uid = QStringLiteral("sheet%1").arg(index);
  page.projectUID = QStringLiteral("proj");
  page.name = QStringLiteral("Sheet %1").arg(index);
  page.localPath = QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf");
  page.type = ProjectFileType::pdf;
  page.pdfPageIndex = index;
  page.pdfPageWidthPts = 2592;
  page.pdfPageHeightPts = 1728;
  page.measurementSystem = index == 1 ? MeasurementSystem::metric : MeasurementSystem::imperial;
  CanvasMeasurement wall =
      test::exportMeasurement(page.uid + "-wall", CanvasMeasurmentType::linearMeasurement,
                              QStringLiteral("K\u00fcche wall"));
  wall.points = {{300, 300}, {2200, 300}, {2200, 1400}};
  wall.outlineColor = QColor(255, 0, 0);
  page.measurements = {wall};
  page.measurementsCount = 1;
  return page;
}

// Share of pixels that are clearly red.
double redShare(const QImage &image) {
  // Pixels are counted as an integer and divided as a double at the end, so a thin line on a large
  // page does not round down to zero.
  qint64 red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      // The comparison adds 1 or 0. Pure red (255, 0, 0) counts, while a half-blended edge on
      // white, about (255, 128, 128), does not. A grey pixel has three equal channels, so it can't
      // be above 180 and below 90 at once.
      red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
    }
  return double(red) / (image.width() * image.height());
}

class PlanPdfExportLive : public testing::Test, protected test::SessionRig {
protected:
  PlanPdfExportLive() {
    userPage = sheet(2);
    providers.openPage.open(userPage);
    test::runTask(session.fileProcessing().loadFileFromDocument(userPage));
    session.canvas().applyProjectMeasurements(userPage.measurements, std::nullopt,
                                              userPage.measurementSystem);
    session.canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    session.canvas().addLinePoint({500, 500}); // a run being drawn
    session.canvas().transformationController().setValue(QTransform::fromScale(0.25, 0.25));
    session.canvas().recordViewportSize(QSizeF(800, 600));
    providers.isInitialTransformed.set(true);
    // Taken after the steps above, so the snapshot includes the line mode and the unfinished run;
    // an export that dropped either would show up as a difference.
    userState = session.canvas().state();
    userPage = *providers.activePage.value(); // with the geometry its load measured
  }

  // Exports the three sheets with `options`; the PDF's bytes, empty when none was written.
  QByteArray exportSheets(PlanExportMode mode, PlanExportColorMode colour) {
    const QString path = dir.filePath("plan.pdf");
    // Clears the result of an earlier call, so bytes read at the end can only come from this
    // export.
    QFile::remove(path);
    FakeSaveDialog dialog(path);
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Plan set 3");
    // Sheet 2 is stored as the page the session has open, with its measured geometry; the other
    // two are stored as built.
    const std::map<QString, ProjectPage> stored = {
        {"sheet1", sheet(1)}, {"sheet2", userPage}, {"sheet3", sheet(3)}};
    auto *controller = new PlanPdfExportController(
        {.saveDialog = dialog,
         .showMessage = [this](const QString &m) { messages << m; },
         .fetchPageById = [&stored](const QString &id) -> std::optional<ProjectPage> {
           // The map is captured by reference, which holds because the export is run to its end
           // before this function returns. An unknown id gives nullopt.
           const auto found = stored.find(id);
           return found == stored.end() ? std::nullopt : std::optional(found->second);
         },
         .loadPagePicture =
             [this](ProjectPage page) {
               return session.fileProcessing().loadPagePicture(std::move(page));
             },
         .openView = [this] { return openCanvasView(session); }},
        project, userPage);
    // The canvas, its picture and the open page, watched while the export runs.
    QObject watching;
    // The connections below use the watching object as context, so they end with this function and
    // never reach the counter after it is gone.
    int canvasChanges = 0;
    const auto changed = [&canvasChanges] { ++canvasChanges; };
    QObject::connect(&session.canvas(), &CanvasNotifierMobile::stateChanged, &watching, changed);
    QObject::connect(&session.fileProcessing(), &FileProcessingNotifier::stateChanged, &watching,
                     changed);
    QObject::connect(&providers.activePage, &StateHolderSignals::changed, &watching, changed);
    controller->setPageList({sheet(1), sheet(2), sheet(3)}, false);
    controller->setExportMode(mode);
    controller->setColorMode(colour);
    test::runTask(controller->exportPdf());
    controller->release();
    // Deferred deletes normally wait for an event loop. Delivering them here lets those already
    // posted run while the map and the dialog still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Counting signals also catches a change that is undone before the export ends, which
    // comparing snapshots would not. EXPECT is used since ASSERT can't return from a function with
    // a result.
    EXPECT_EQ(canvasChanges, 0);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Turns the open sheet a quarter, as the user would.
  void turnOpenSheet() {
    test::runTask(session.canvas().applyViewTransform(CanvasViewTransform::rotateRight));
    providers.isInitialTransformed.set(true);
    // Without new snapshots the final check would compare against the unturned sheet. userPage is
    // left alone, as the stored points are the reference for the turned tests.
    userState = session.canvas().state();
    userOrientation = session.fileProcessing().state().orientation;
  }

  void expectUserCanvasAsItWas() {
    EXPECT_EQ(providers.activePage.value(), userPage);
    EXPECT_EQ(session.fileProcessing().state().sourcePageId, userPage.uid);
    EXPECT_EQ(session.fileProcessing().state().orientation, userOrientation);
    EXPECT_EQ(session.canvas().state(), userState);
    // The same scale the constructor set; it is expected after a quarter turn too.
    EXPECT_EQ(session.canvas().transformationController().value(),
              QTransform::fromScale(0.25, 0.25));
    EXPECT_TRUE(providers.isInitialTransformed.value());
  }

  QTemporaryDir dir;
  ProjectPage userPage;
  CanvasState userState;
  // Stays default-constructed until turnOpenSheet fills it, so tests that don't turn the sheet
  // expect the default orientation.
  PageOrientation userOrientation;
  // Tests compare the whole list, so an extra message fails them as well as a wrong one.
  QStringList messages;
};

TEST_F(PlanPdfExportLive, FullSheetsGiveACheckedPdfAndTheUserCanvasIsUntouched) {
  const QByteArray pdf = exportSheets(PlanExportMode::fullSheet, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const QString path = test::writeTemp(dir, "check.pdf", pdf);
  const test::ToolResult check = runTool("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->numPages(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(document->page(i)->pageSizeF(), QSizeF(2592, 1728)) << i;
  // At 10 dots an inch a sheet of 2592 by 1728 points becomes 360 by 240 pixels, so the share of
  // 0.001 below asks for at least 87 red pixels.
  const std::vector<QImage> pages = renderPages(dir, path, 10);
  ASSERT_EQ(pages.size(), 3u);
  for (const QImage &page : pages)
    EXPECT_GT(redShare(page), 0.001); // the wall is drawn on every sheet
  const test::ToolResult text = runTool("pdftotext", {path, "-"});
  EXPECT_TRUE(text.output.contains(QStringLiteral("K\u00fcche wall"))) << text.output.toStdString();
  expectUserCanvasAsItWas();
}

TEST_F(PlanPdfExportLive, GreyExportHasNoColour) {
  const QByteArray pdf = exportSheets(PlanExportMode::fullSheet, PlanExportColorMode::grayscale);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::vector<QImage> pages = renderPages(dir, test::writeTemp(dir, "grey.pdf", pdf), 8);
  ASSERT_EQ(pages.size(), 3u);
  for (const QImage &page : pages)
    EXPECT_EQ(redShare(page), 0.0);
  expectUserCanvasAsItWas();
}

TEST_F(PlanPdfExportLive, CurrentViewIsOnePageOfTheViewport) {
  const QByteArray pdf = exportSheets(PlanExportMode::currentView, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->numPages(), 1);
  // One point for each viewport unit: the page takes the recorded 800 by 600, not the sheet's size
  // or the 0.25 scale.
  EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(800, 600));
  expectUserCanvasAsItWas();
}

// The bounding box of the clearly red pixels.
QRect redBounds(const QImage &image) {
  // Starts null, and uniting a null rectangle with another gives the other. Red at (3, 4) and (10,
  // 6) gives left 3, top 4, width 8, height 3; no red leaves it null.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90)
        bounds |= QRect(x, y, 1, 1);
    }
  return bounds;
}

// The open sheet turned a quarter: its wall is exported where the stored one lies, and the canvas
// stays turned.
TEST_F(PlanPdfExportLive, TurnedOpenPageExportsInItsStoredFrame) {
  turnOpenSheet();
  ASSERT_FALSE(userOrientation.isIdentity());
  // Proves the turn moved the live points away from the stored ones; otherwise the comparison
  // below would pass without testing anything.
  ASSERT_NE(userState.allLinearLines.front().points, userPage.measurements.front().points);

  const QByteArray pdf = exportSheets(PlanExportMode::fullSheet, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::vector<QImage> pages = renderPages(dir, test::writeTemp(dir, "turned.pdf", pdf), 10);
  ASSERT_EQ(pages.size(), 3u);
  // Sheet 1 was never opened and has the same wall points, so it shows where the wall of the
  // turned sheet 2 belongs.
  const QRect stored = redBounds(pages[0]);
  const QRect open = redBounds(pages[1]);
  // One pixel here is 7.2 points. Sizes get a slack of two because both edges may be off by one.
  EXPECT_LE(std::abs(stored.left() - open.left()), 1);
  EXPECT_LE(std::abs(stored.top() - open.top()), 1);
  EXPECT_LE(std::abs(stored.width() - open.width()), 2);
  EXPECT_LE(std::abs(stored.height() - open.height()), 2);
  expectUserCanvasAsItWas();
}

// The current view of the turned open sheet, painted from the stored page, puts the wall where the
// live canvas draws it in the same view.
TEST_F(PlanPdfExportLive, TurnedCurrentViewDrawsTheWallWhereTheCanvasDoes) {
  turnOpenSheet();
  ASSERT_FALSE(userOrientation.isIdentity());

  const QByteArray pdf = exportSheets(PlanExportMode::currentView, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  // 72 dots an inch makes one pixel of each point, so the page can be laid over the 800 by 600
  // picture painted below.
  const std::vector<QImage> pages = renderPages(dir, test::writeTemp(dir, "view.pdf", pdf), 72);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages.front().size(), QSize(800, 600));

  QImage shown(800, 600, QImage::Format_RGB32);
  // A new QImage has undefined contents, and stray values could be taken for red.
  shown.fill(Qt::white);
  QPainter painter(&shown);
  painter.setRenderHint(QPainter::Antialiasing);
  CanvasPainterInputs inputs;
  inputs.state = userState;
  inputs.state.currentLinePoints.clear(); // the run being drawn is not saved
  inputs.state.mode = CanvasMeasurmentType::idle;
  // A local copy, because the inputs hold only a pointer to it; it must outlive the paint call.
  const ImageBackground background = *session.fileProcessing().state().background;
  inputs.background = &background;
  // Has to agree with the scale given to paint, which is the view the session was left in.
  inputs.zoom = 0.25;
  inputs.measurementSystem = userState.measurementSystem;
  inputs.showMeasurementText = true; // as the export's preferences say
  CanvasPainterMobile(std::move(inputs)).paint(painter, QTransform::fromScale(0.25, 0.25));
  painter.end();

  // Left of the measurement card, whose swatch is red too.
  const QRect plan(0, 0, 470, 600);
  const QRect exported = redBounds(pages.front().copy(plan));
  const QRect live = redBounds(shown.copy(plan));
  // Two null rectangles would match within the slack, so a wall that was not painted must stop the
  // test here.
  ASSERT_FALSE(live.isEmpty());
  EXPECT_LE(std::abs(exported.left() - live.left()), 2) << exported.left() << " " << live.left();
  EXPECT_LE(std::abs(exported.top() - live.top()), 2) << exported.top() << " " << live.top();
  EXPECT_LE(std::abs(exported.width() - live.width()), 3);
  EXPECT_LE(std::abs(exported.height() - live.height()), 3);
  expectUserCanvasAsItWas();
}

} // namespace

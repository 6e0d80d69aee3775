// Exports of plan-set-3's three sheets rendered on the real canvas session, checked with qpdf,
// Poppler and pdftoppm, and the user's canvas as it was afterwards.
#include "export/model/canvas_borrow_live.h"
#include "export/model/plan_pdf_export_controller.h"

#include "canvas/model/canvas_local_notifier.h"
#include "canvas_fakes.h"
#include "export_test_support.h"
#include "test_support.h"

#include <poppler-qt6.h>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::FakeSaveDialog;
using tavrin::test::renderPages;
using tavrin::test::runTool;

namespace {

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
  qint64 red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      red += qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
    }
  return double(red) / (image.width() * image.height());
}

class PlanPdfExportLive : public testing::Test, protected test::SessionRig {
protected:
  PlanPdfExportLive() {
    userPage = sheet(2);
    providers.activePage.set(userPage);
    test::runTask(session.fileProcessing().loadFileFromDocument(userPage));
    session.canvas().applyProjectMeasurements(userPage.measurements, std::nullopt,
                                              userPage.measurementSystem);
    session.canvas().setMode(CanvasMeasurmentType::linearMeasurement);
    session.canvas().addLinePoint({500, 500}); // a run being drawn
    session.canvas().transformationController().setValue(QTransform::fromScale(0.25, 0.25));
    session.canvas().recordViewportSize(QSizeF(800, 600));
    providers.isInitialTransformed.set(true);
    userState = session.canvas().state();
    userPage = *providers.activePage.value(); // with the geometry its load measured
  }

  // Exports the three sheets with `options`; the PDF's bytes, empty when none was written.
  QByteArray exportSheets(PlanExportMode mode, PlanExportColorMode colour) {
    const QString path = dir.filePath("plan.pdf");
    QFile::remove(path);
    FakeSaveDialog dialog(path);
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Plan set 3");
    auto *controller =
        new PlanPdfExportController({.canvas = queue,
                                     .saveDialog = dialog,
                                     .showMessage = [this](const QString &m) { messages << m; }},
                                    project, userPage);
    controller->setPageList({sheet(1), sheet(2), sheet(3)}, false);
    controller->setExportMode(mode);
    controller->setColorMode(colour);
    test::runTask(controller->exportPdf());
    controller->release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void expectUserCanvasBack() {
    EXPECT_EQ(providers.activePage.value(), userPage);
    EXPECT_EQ(session.fileProcessing().state().sourcePageId, userPage.uid);
    EXPECT_EQ(session.fileProcessing().state().orientation, userOrientation);
    EXPECT_EQ(session.canvas().state(), userState);
    EXPECT_EQ(session.canvas().transformationController().value(),
              QTransform::fromScale(0.25, 0.25));
    EXPECT_TRUE(providers.isInitialTransformed.value());
  }

  ProjectActiveHolder projectActive;
  LiveCanvasBorrow borrow{session, projectActive};
  CanvasBorrowQueue queue{borrow};
  QTemporaryDir dir;
  ProjectPage userPage;
  CanvasState userState;
  PageOrientation userOrientation;
  QStringList messages;
};

TEST_F(PlanPdfExportLive, FullSheetsGiveACheckedPdfAndTheUserCanvasComesBack) {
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
  const std::vector<QImage> pages = renderPages(dir, path, 10);
  ASSERT_EQ(pages.size(), 3u);
  for (const QImage &page : pages)
    EXPECT_GT(redShare(page), 0.001); // the wall is drawn on every sheet
  const test::ToolResult text = runTool("pdftotext", {path, "-"});
  EXPECT_TRUE(text.output.contains(QStringLiteral("K\u00fcche wall"))) << text.output.toStdString();
  expectUserCanvasBack();
}

TEST_F(PlanPdfExportLive, GreyExportHasNoColour) {
  const QByteArray pdf = exportSheets(PlanExportMode::fullSheet, PlanExportColorMode::grayscale);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::vector<QImage> pages = renderPages(dir, test::writeTemp(dir, "grey.pdf", pdf), 8);
  ASSERT_EQ(pages.size(), 3u);
  for (const QImage &page : pages)
    EXPECT_EQ(redShare(page), 0.0);
  expectUserCanvasBack();
}

TEST_F(PlanPdfExportLive, CurrentViewIsOnePageOfTheViewport) {
  const QByteArray pdf = exportSheets(PlanExportMode::currentView, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->numPages(), 1);
  EXPECT_EQ(document->page(0)->pageSizeF(), QSizeF(800, 600));
  expectUserCanvasBack();
}

// The bounding box of the clearly red pixels.
QRect redBounds(const QImage &image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90)
        bounds |= QRect(x, y, 1, 1);
    }
  return bounds;
}

// The open sheet turned a quarter: its live wall is exported where the stored one lies, and the
// canvas comes back turned.
TEST_F(PlanPdfExportLive, TurnedOpenPageExportsInItsStoredFrame) {
  test::runTask(session.canvas().applyViewTransform(CanvasViewTransform::rotateRight));
  providers.isInitialTransformed.set(true);
  userState = session.canvas().state();
  userOrientation = session.fileProcessing().state().orientation;
  ASSERT_FALSE(userOrientation.isIdentity());
  ASSERT_NE(userState.allLinearLines.front().points, userPage.measurements.front().points);

  const QByteArray pdf = exportSheets(PlanExportMode::fullSheet, PlanExportColorMode::color);
  ASSERT_EQ(messages, QStringList{"PDF export ready."});
  const std::vector<QImage> pages = renderPages(dir, test::writeTemp(dir, "turned.pdf", pdf), 10);
  ASSERT_EQ(pages.size(), 3u);
  const QRect stored = redBounds(pages[0]);
  const QRect open = redBounds(pages[1]);
  EXPECT_LE(std::abs(stored.left() - open.left()), 1);
  EXPECT_LE(std::abs(stored.top() - open.top()), 1);
  EXPECT_LE(std::abs(stored.width() - open.width()), 2);
  EXPECT_LE(std::abs(stored.height() - open.height()), 2);
  expectUserCanvasBack();
}

} // namespace

// The export panel's logic without a screen: a fake canvas records each borrow's steps in order,
// a fake dialog answers the save question.
#include "export/model/plan_pdf_export_controller.h"

#include "export_test_support.h"
#include "fake_canvas_borrow.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::exportMeasurement;
using tavrin::test::FakeCanvasBorrow;
using tavrin::test::FakeSaveDialog;
using tavrin::test::openGate;
using tavrin::test::pumpUntil;

namespace {

ProjectPage page(const QString &uid, int measurements = 0) {
  ProjectPage p;
  p.uid = uid;
  p.projectUID = QStringLiteral("proj");
  p.name = uid.toUpper();
  for (int i = 0; i < measurements; ++i)
    p.measurements.push_back(
        exportMeasurement(uid + QString::number(i), CanvasMeasurmentType::linearMeasurement));
  p.measurementsCount = measurements;
  return p;
}

std::vector<ProjectPage> pages(std::initializer_list<const char *> uids) {
  std::vector<ProjectPage> list;
  for (const char *uid : uids)
    list.push_back(page(uid, 1));
  return list;
}

struct Harness {
  explicit Harness(std::optional<QString> savePath = std::nullopt,
                   std::vector<ProjectPage> preview = {})
      : dialog(std::move(savePath)) {
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Site A");
    project.pagesPreview = std::move(preview);
    controller = new PlanPdfExportController(
        {.canvas = queue,
         .saveDialog = dialog,
         .showMessage = [this](const QString &m) { messages << m; },
         .fetchPageById = [this](const QString &id) -> std::optional<ProjectPage> {
           const auto found = stored.find(id);
           return found == stored.end() ? std::nullopt : std::optional(found->second);
         },
         .upsertPageInState = [this](const ProjectPage &p) { upserts << p.uid; }},
        project, std::nullopt);
  }
  ~Harness() {
    if (controller)
      controller->release();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void runExport() { test::runTask(controller->exportPdf()); }
  const PlanPdfExportState &state() const { return controller->state(); }

  FakeCanvasBorrow canvas;
  CanvasBorrowQueue queue{canvas};
  FakeSaveDialog dialog;
  QStringList messages;
  QStringList upserts;
  std::map<QString, ProjectPage> stored;
  QPointer<PlanPdfExportController> controller;
};

TEST(PlanPdfExportFileName, KeepsLettersAndDigitsJoinedBySingleUnderscores) {
  const std::pair<const char *, const char *> cases[] = {
      {"a b#1", "a_b_1_plan_export.pdf"},
      {"//", "tavrin_plan_export.pdf"},
      {"", "tavrin_plan_export.pdf"},
      {"  Küche v2.1-final  ", "K_che_v2.1-final_plan_export.pdf"},
      {"__x__", "x_plan_export.pdf"},
  };
  for (const auto &[name, expected] : cases)
    EXPECT_EQ(PlanPdfExportController::exportFileName(QString::fromUtf8(name)), expected) << name;
}

TEST(PlanPdfExportProgress, StatusFollowsTheRenderedCount) {
  const std::tuple<int, int, const char *, const char *> cases[] = {
      {0, 1, "Rendering your page\u2026", "0%"},
      {0, 3, "Rendering page 1 of 3\u2026", "0%"},
      {2, 3, "Rendering page 3 of 3\u2026", "67%"},
      {3, 3, "Finishing up \u2014 assembling your document.", "100%"},
  };
  for (const auto &[rendered, total, status, percent] : cases) {
    EXPECT_EQ(planPdfExportProgressStatus(rendered, total), QString::fromUtf8(status));
    EXPECT_EQ(planPdfExportProgressPercent(rendered, total), percent);
  }
}

TEST(PlanPdfExportSelection, PreviewPagesThenTheFullListSelectEveryPage) {
  Harness h({}, pages({"p1", "p2"}));
  h.controller->setPageList({}, true);
  EXPECT_EQ(h.state().selectedPageIds, (std::set<QString>{"p1", "p2"}));
  EXPECT_FALSE(h.state().selectionInitialized);
  h.controller->setPageList(pages({"p1", "p2", "p3", "p4"}), false);
  EXPECT_EQ(h.controller->selectedCount(), 4);
  EXPECT_TRUE(h.state().selectionInitialized);
}

TEST(PlanPdfExportSelection, DeselectionSurvivesAndRemovedPagesLeaveTheCount) {
  Harness h;
  h.controller->setPageList(pages({"p1", "p2", "p3"}), false);
  h.controller->togglePageSelection(page("p2"));
  h.controller->setPageList(pages({"p1", "p2", "p3", "p4"}), false); // a page added later
  EXPECT_EQ(h.state().selectedPageIds, (std::set<QString>{"p1", "p3"}));
  h.controller->setPageList(pages({"p2", "p3", "p4"}), false);
  EXPECT_EQ(h.controller->selectedCount(), 1);
  EXPECT_EQ(h.state().selectedPageIds, (std::set<QString>{"p3"}));
}

TEST(PlanPdfExportSelection, PreviewSelectsThePageAndCurrentViewMarksAreInert) {
  Harness h;
  h.controller->setPageList(pages({"p1", "p2"}), false);
  h.controller->togglePageSelection(page("p2"));
  h.controller->setPreviewPage(page("p2"));
  EXPECT_TRUE(h.state().selectedPageIds.count("p2"));
  h.controller->closePreview();
  h.controller->setExportMode(PlanExportMode::currentView);
  h.controller->togglePageSelection(page("p1"));
  EXPECT_EQ(h.state().selectedPageIds, (std::set<QString>{"p1", "p2"}));
  pumpUntil([&] { return !h.queue.isBusy(); });
}

TEST(PlanPdfExportMessages, ValidationStopsBeforeAnythingRuns) {
  {
    Harness h;
    h.controller->setPageList(pages({"p1"}), false);
    h.controller->togglePageSelection(page("p1"));
    h.runExport();
    EXPECT_EQ(h.messages, QStringList{"Select at least one page."});
  }
  {
    Harness h;
    h.controller->setExportMode(PlanExportMode::currentView);
    h.runExport();
    EXPECT_EQ(h.messages, QStringList{"Open a page before exporting current view."});
    EXPECT_TRUE(h.canvas.log.isEmpty());
  }
}

TEST(PlanPdfExportMessages, PageThatDoesNotLoadFailsTheExportAndTheCanvasComesBack) {
  Harness h(QStringLiteral("/unused.pdf"));
  h.controller->setPageList(pages({"p"}), false);
  h.canvas.unloadable = {"p"};
  h.runExport();
  EXPECT_EQ(h.messages, QStringList{"PDF export failed: Bad state: Unable to render P."});
  EXPECT_EQ(h.canvas.log.last(), "restore");
  EXPECT_FALSE(h.state().isExporting);
}

TEST(PlanPdfExportMessages, ReadyOnlyAfterAFileWasWritten) {
  {
    Harness h; // the dialog is dismissed
    h.controller->setPageList(pages({"p1"}), false);
    h.runExport();
    EXPECT_TRUE(h.messages.isEmpty());
    ASSERT_EQ(h.dialog.requests.size(), 1u);
    EXPECT_EQ(h.dialog.requests[0].suggestedName, "Site_A_plan_export.pdf");
    EXPECT_EQ(h.dialog.requests[0].title, "Save Plan PDF");
  }
  QTemporaryDir dir;
  Harness h(dir.filePath("out.pdf"));
  h.controller->setPageList(pages({"p1", "p2"}), false);
  h.runExport();
  EXPECT_EQ(h.messages, QStringList{"PDF export ready."});
  QFile written(dir.filePath("out.pdf"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_TRUE(written.readAll().startsWith("%PDF"));
  EXPECT_EQ(h.state().renderedPageCount, 2);
}

// Two previews and an export asked for at once: each borrow waits for the one before, the canvas
// is kept once before the first and put back once after the last.
TEST(PlanPdfExportBorrow, PreviewsAndExportNeverOverlapAndTheUserCanvasComesBack) {
  QTemporaryDir dir;
  Harness h(dir.filePath("out.pdf"));
  CanvasViewSnapshot user;
  user.activePage = page("p3", 1);
  user.state.currentLinePoints = {{1, 2}, {3, 4}}; // a run being drawn
  user.matrix = QTransform::fromScale(2, 2);
  user.picture = {FakeCanvasBorrow::pictureOf({100, 80}), QStringLiteral("p3")};
  h.canvas.showUser(user);
  CanvasBorrowTurn gate;
  h.canvas.gates["p1"] = &gate;
  h.controller->setPageList(pages({"p1", "p2"}), false);

  h.controller->setPreviewPage(page("p1", 1));
  h.controller->setPreviewPage(page("p2", 1));
  auto exporting = h.controller->exportPdf();
  openGate(gate);
  test::runTask(std::move(exporting));
  pumpUntil([&] { return !h.queue.isBusy(); });

  EXPECT_EQ(h.canvas.log.count("keep"), 1);
  EXPECT_EQ(h.canvas.log.count("restore"), 1);
  EXPECT_EQ(h.canvas.log.first(), "keep");
  EXPECT_EQ(h.canvas.log.last(), "restore");
  for (qsizetype i = 0; i < h.canvas.log.size(); ++i) {
    if (!h.canvas.log[i].startsWith("load "))
      continue;
    ASSERT_LT(i + 1, h.canvas.log.size());
    EXPECT_EQ(h.canvas.log[i + 1], "loaded " + h.canvas.log[i].mid(5))
        << h.canvas.log.join(", ").toStdString();
  }
  EXPECT_EQ(h.canvas.current.activePage, user.activePage);
  EXPECT_EQ(h.canvas.current.state, user.state);
  EXPECT_EQ(h.canvas.current.matrix, user.matrix);
  EXPECT_EQ(h.messages, QStringList{"PDF export ready."});
}

TEST(PlanPdfExportPreview, LateRenderIsCachedNotShownAndOptionsReuseTheCache) {
  Harness h;
  CanvasBorrowTurn gate;
  h.canvas.gates["p1"] = &gate;
  h.controller->setPageList(pages({"p1", "p2"}), false);
  h.controller->setPreviewPage(page("p1", 1));
  h.controller->setPreviewPage(page("p2", 1));
  openGate(gate);
  ASSERT_TRUE(pumpUntil([&] { return !h.state().pendingPreviewKey && !h.queue.isBusy(); }));
  ASSERT_TRUE(h.state().previewRender);
  EXPECT_EQ(h.state().previewRender->page.uid, "p2");

  const qsizetype loads = h.canvas.log.count("load p1");
  h.controller->setPreviewPage(page("p1", 1));
  EXPECT_EQ(h.state().previewRender->page.uid, "p1"); // from the cache, at once
  EXPECT_FALSE(h.state().pendingPreviewKey);

  h.controller->setIncludeMeasurements(false);
  ASSERT_TRUE(pumpUntil([&] { return !h.state().pendingPreviewKey && !h.queue.isBusy(); }));
  EXPECT_TRUE(h.state().previewRender->page.measurements.size() == 1);
  h.controller->setIncludeMeasurements(true);
  EXPECT_FALSE(h.state().pendingPreviewKey);
  EXPECT_EQ(h.canvas.log.count("load p1"), loads + 1); // only the render without measurements
}

TEST(PlanPdfExportThumbnails, PageWithoutItsListHydratesFromTheLocalStoreOnce) {
  Harness h;
  ProjectPage bare = page("p1");
  bare.measurementsCount = 2;
  h.canvas.stored["p1"] = {exportMeasurement("a", CanvasMeasurmentType::linearMeasurement),
                           exportMeasurement("b", CanvasMeasurmentType::areaMeasurement)};
  h.controller->setPageList({bare}, false);
  ASSERT_TRUE(pumpUntil([&] { return h.state().hydratingThumbnailPageIds.empty(); }));
  ASSERT_TRUE(h.state().hydratedThumbnailPages.count("p1"));
  EXPECT_EQ(h.controller->shownPages().front().measurements.size(), 2u);
  EXPECT_EQ(h.upserts, QStringList{"p1"});
  h.controller->setPageList({bare}, false);
  h.controller->setPageList({bare}, false);
  EXPECT_EQ(h.canvas.log.count("stored p1"), 1);
}

TEST(PlanPdfExportCurrentView, AnotherPagesPictureFails) {
  Harness h(QStringLiteral("/unused.pdf"));
  CanvasViewSnapshot user;
  user.activePage = page("p1", 1);
  user.picture = {FakeCanvasBorrow::pictureOf({100, 80}), QStringLiteral("p2")};
  user.viewportSize = QSizeF(400, 300);
  h.canvas.showUser(user);
  h.controller->setPageList(pages({"p1", "p2"}), false);
  h.controller->setExportMode(PlanExportMode::currentView);
  h.runExport();
  EXPECT_EQ(h.messages,
            QStringList{"PDF export failed: Bad state: Open the page on the Home tab before "
                        "exporting current view."});
}

TEST(PlanPdfExportCurrentView, ShownViewBecomesOnePageOfTheViewportSize) {
  QTemporaryDir dir;
  Harness h(dir.filePath("view.pdf"));
  CanvasViewSnapshot user;
  user.activePage = page("p1", 1);
  user.picture = {FakeCanvasBorrow::pictureOf({100, 80}), QStringLiteral("p1")};
  user.viewportSize = QSizeF(400, 300);
  h.canvas.showUser(user);
  h.controller->setPageList(pages({"p1"}), false);
  h.controller->setExportMode(PlanExportMode::currentView);
  h.runExport();
  EXPECT_EQ(h.messages, QStringList{"PDF export ready."});
  EXPECT_TRUE(h.canvas.log.isEmpty()); // the view is read, not borrowed
}

TEST(PlanPdfExportClose, ClosingMidExportStopsAfterThePageAndRestores) {
  Harness h(QStringLiteral("/unused.pdf"));
  CanvasBorrowTurn gate;
  h.canvas.gates["p2"] = &gate;
  h.controller->setPageList(pages({"p1", "p2", "p3"}), false);
  auto exporting = h.controller->exportPdf();
  ASSERT_TRUE(pumpUntil([&] { return h.canvas.log.contains("load p2"); }));
  QPointer<PlanPdfExportController> controller = h.controller;
  controller->release();
  openGate(gate);
  ASSERT_TRUE(pumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !controller;
  }));
  EXPECT_FALSE(h.canvas.log.contains("load p3"));
  EXPECT_EQ(h.canvas.log.last(), "restore");
  EXPECT_TRUE(h.messages.isEmpty());
  EXPECT_TRUE(h.dialog.requests.empty());
}

} // namespace

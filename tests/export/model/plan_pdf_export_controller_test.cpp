// The export panel's logic without a screen: a fake store of pages logs each page and picture read
// in order, a fake dialog answers the save question.
#include "export/model/plan_pdf_export_controller.h"

#include "export_test_support.h"
#include "fake_plan_pages.h"
#include "support/task_scope.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace tavrin;
using tavrin::test::exportMeasurement;
using tavrin::test::FakePlanPages;
using tavrin::test::FakeSaveDialog;
using tavrin::test::openGate;
using tavrin::test::PictureGate;
using tavrin::test::pumpUntil;

namespace {

// The upper-case name is what error texts quote, so uid "p" appears there as "P". The count is
// kept equal to the length of the list, since a page with a count but no list is taken as
// incomplete and gets hydrated.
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

// Runs a real controller on fakes. The message callback captures this, so a Harness must stay
// where it was built. Leaving out savePath makes the dialog answer as if it had been dismissed.
struct Harness {
  explicit Harness(std::optional<QString> savePath = std::nullopt,
                   std::vector<ProjectPage> preview = {})
      : dialog(std::move(savePath)) {
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Site A");
    project.pagesPreview = std::move(preview);
    controller = new PlanPdfExportController(
        pages.services(dialog, [this](const QString &m) { messages << m; }), project, std::nullopt);
  }
  // Waits for the renders still running: the controller goes once they are done.
  ~Harness() {
    // The QPointer is null when a test has already released the controller and seen it go. The
    // wait has to happen in the destructor body, while the fakes that running renders use still
    // exist. Deferred deletes are sent by hand so that the loop can see the controller disappear.
    if (controller)
      controller->release();
    pumpUntil([this] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return !controller;
    });
  }
  void runExport() { test::runTask(controller->exportPdf()); }
  const PlanPdfExportState &state() const { return controller->state(); }

  // Whether no render is under way.
  bool idle() const { return !state().pendingPreviewKey && !state().isExporting; }

  FakePlanPages pages;
  FakeSaveDialog dialog;
  QStringList messages;
  QPointer<PlanPdfExportController> controller;
};

TEST(PlanPdfExportFileName, KeepsLettersAndDigitsJoinedBySingleUnderscores) {
  // A run of other characters becomes one underscore, and underscores at either end are dropped.
  // Dot and hyphen stay as they are, while ü is replaced. A name with nothing left turns into
  // "tavrin".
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
  // The status names the page being worked on, which is rendered + 1: with 2 of 3 done it reads
  // page 3, and 66.7 percent is rounded to 67. A single page gets no number, and equal counts
  // switch to the closing text.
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
  // With the flag set to true the selection is provisional: it holds the two preview pages, and
  // the full list that follows may still widen it to four.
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
  // Once a full list has been taken in, a new page such as p4 arrives unselected. The next list
  // lacks p1, so {p1, p3} shrinks to {p3}, while p2 stays deselected although it is still listed.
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
  // Opening a preview puts its page back into the selection. In current view mode a toggle changes
  // nothing, so p1 stays selected.
  h.controller->setPreviewPage(page("p2"));
  EXPECT_TRUE(h.state().selectedPageIds.count("p2"));
  h.controller->closePreview();
  h.controller->setExportMode(PlanExportMode::currentView);
  h.controller->togglePageSelection(page("p1"));
  EXPECT_EQ(h.state().selectedPageIds, (std::set<QString>{"p1", "p2"}));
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
    // The fake view has no open page here. The empty log shows that this check comes before any
    // page or picture is read.
    h.controller->setExportMode(PlanExportMode::currentView);
    h.runExport();
    EXPECT_EQ(h.messages, QStringList{"Open a page before exporting current view."});
    EXPECT_TRUE(h.pages.log.isEmpty());
  }
}

TEST(PlanPdfExportMessages, PageWhosePictureCannotBeHadFailsTheExport) {
  Harness h(QStringLiteral("/unused.pdf"));
  h.controller->setPageList(pages({"p"}), false);
  // The failure has to clear isExporting as well as give its message, or the state would go on
  // showing an export under way.
  h.pages.unloadable = {"p"};
  h.runExport();
  EXPECT_EQ(h.messages, QStringList{"PDF export failed: Bad state: Unable to render P."});
  EXPECT_FALSE(h.state().isExporting);
}

TEST(PlanPdfExportMessages, ReadyOnlyAfterAFileWasWritten) {
  {
    Harness h; // the dialog is dismissed
    h.controller->setPageList(pages({"p1"}), false);
    // A dismissed dialog is a choice and not an error, so it leaves no message at all.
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

// Two previews and an export asked for at once each paint the page the store holds now (the open
// page's latest saved edits included), reading each page once a render and never the canvas.
TEST(PlanPdfExportStoredPages, PreviewsAndExportPaintTheStoredPagesOnly) {
  QTemporaryDir dir;
  Harness h(dir.filePath("out.pdf"));
  h.pages.view.page = page("p1", 1); // open, with an edit saved since the list was read
  // The stored p1 has three measurements and a scale, while the list and the open view have one
  // measurement, so the page in the finished render tells which source was painted.
  h.pages.stored["p1"] = page("p1", 3);
  h.pages.stored["p1"].scale = Scale();
  h.pages.stored["p2"] = page("p2", 1);
  PictureGate gate;
  h.pages.gates["p1"] = &gate;
  h.controller->setPageList(pages({"p1", "p2"}), false);
  // Cleared after the list is set, so the counts below cover the renders alone.
  h.pages.log.clear();

  h.controller->setPreviewPage(page("p1", 1));
  h.controller->setPreviewPage(page("p2", 1));
  auto exporting = h.controller->exportPdf();
  // Must come before the export is awaited: its render of p1 is held at the same gate and could
  // not finish.
  openGate(gate);
  test::runTask(std::move(exporting));
  ASSERT_TRUE(pumpUntil([&] { return h.idle(); }));

  EXPECT_EQ(h.messages, QStringList{"PDF export ready."});
  EXPECT_EQ(h.pages.log.count("read p1"), 2); // the preview, the export
  EXPECT_EQ(h.pages.log.count("read p2"), 2);
  EXPECT_EQ(h.pages.log.count("picture p1"), 2);
  EXPECT_EQ(h.pages.log.filter("upsert").size(), 0);
  h.controller->setPreviewPage(page("p1", 1)); // rendered already, or still under way
  ASSERT_TRUE(pumpUntil([&] { return h.idle(); }));
  ASSERT_TRUE(h.state().previewRender);
  EXPECT_EQ(h.state().previewRender->page.uid, "p1");
  EXPECT_EQ(h.state().previewRender->page.measurements.size(), 3u);
  EXPECT_TRUE(h.state().previewRender->page.scale);
}

// A page is painted over the image of the page before once the document has that page's pixels:
// every page of the file shows its own picture.
TEST(PlanPdfExportStoredPages, EveryPageKeepsItsOwnPicture) {
  QTemporaryDir dir;
  Harness h(dir.filePath("out.pdf"));
  // The map is ordered by uid, which is also the page order, so one iterator can walk along with
  // the rendered pages. pictureFor captures it by reference, so it must outlive the export.
  const std::map<QString, QColor> colours{
      {"p1", Qt::red}, {"p2", Qt::green}, {"p3", Qt::blue}, {"p4", Qt::yellow}};
  h.pages.pictureFor = [&colours](const ProjectPage &p) {
    ImageBackground picture = FakePlanPages::pictureOf({200, 160});
    picture.image.fill(colours.at(p.uid));
    return picture;
  };
  // These pages have no measurements, so no mark can cover the centre pixel sampled below.
  h.controller->setPageList({page("p1"), page("p2"), page("p3"), page("p4")}, false);
  h.runExport();
  ASSERT_EQ(h.messages, QStringList{"PDF export ready."});
  const std::vector<QImage> rendered = test::renderPages(dir, dir.filePath("out.pdf"), 72);
  ASSERT_EQ(rendered.size(), colours.size());
  auto colour = colours.begin();
  for (const QImage &shown : rendered) {
    // The reader's scaling may round a channel by one.
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    const QRgb wanted = colour->second.rgb();
    EXPECT_LE(std::abs(qRed(centre) - qRed(wanted)) + std::abs(qGreen(centre) - qGreen(wanted)) +
                  std::abs(qBlue(centre) - qBlue(wanted)),
              3)
        << colour->first.toStdString() << ": " << std::hex << centre;
    ++colour;
  }
}

TEST(PlanPdfExportPreview, LateRenderIsCachedNotShownAndOptionsReuseTheCache) {
  Harness h;
  PictureGate gate;
  h.pages.gates["p1"] = &gate;
  h.controller->setPageList(pages({"p1", "p2"}), false);
  h.controller->setPreviewPage(page("p1", 1));
  h.controller->setPreviewPage(page("p2", 1));
  // The p2 preview takes over as the pending one, so the key clears while p1 is still held at its
  // gate.
  ASSERT_TRUE(pumpUntil([&] { return !h.state().pendingPreviewKey; }));
  openGate(gate);
  ASSERT_TRUE(pumpUntil([&] { return h.pages.log.contains("loaded p1"); }));
  // The late render's capture, then its step on this thread.
  QThreadPool::globalInstance()->waitForDone();
  // Queued calls to one thread run in the order they were posted. Once this one has run, the step
  // that the late render posted before it has run too, and p2 still being shown then proves
  // something.
  bool settled = false;
  QMetaObject::invokeMethod(
      qApp, [&settled] { settled = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(pumpUntil([&] { return settled; }));
  ASSERT_TRUE(h.state().previewRender);
  EXPECT_EQ(h.state().previewRender->page.uid, "p2");

  const qsizetype loads = h.pages.log.count("picture p1");
  h.controller->setPreviewPage(page("p1", 1));
  EXPECT_EQ(h.state().previewRender->page.uid, "p1"); // from the cache, at once
  EXPECT_FALSE(h.state().pendingPreviewKey);

  // Switching measurements off needs a render of its own, though the page in its result still
  // lists its measurement. Switching them on again finds the earlier render in the cache, so
  // nothing becomes pending.
  h.controller->setIncludeMeasurements(false);
  ASSERT_TRUE(pumpUntil([&] { return h.idle(); }));
  EXPECT_TRUE(h.state().previewRender->page.measurements.size() == 1);
  h.controller->setIncludeMeasurements(true);
  EXPECT_FALSE(h.state().pendingPreviewKey);
  EXPECT_EQ(h.pages.log.count("picture p1"), loads + 1); // only the render without measurements
}

TEST(PlanPdfExportThumbnails, PageWithoutItsListHydratesFromTheLocalStoreOnce) {
  Harness h;
  // A count of 2 with an empty list marks the page as incomplete. The stored copy has both
  // measurements, and it is taken in during setPageList itself, so no pumping is needed before the
  // checks.
  ProjectPage bare = page("p1");
  bare.measurementsCount = 2;
  h.pages.stored["p1"] = bare;
  h.pages.stored["p1"].measurements = {
      exportMeasurement("a", CanvasMeasurmentType::linearMeasurement),
      exportMeasurement("b", CanvasMeasurmentType::areaMeasurement)};
  h.controller->setPageList({bare}, false);
  ASSERT_TRUE(h.state().hydratedThumbnailPages.count("p1"));
  EXPECT_EQ(h.controller->shownPages().front().measurements.size(), 2u);
  EXPECT_EQ(h.pages.log.filter("upsert"), QStringList{"upsert p1"});
  // Repeating the same incomplete entry reuses the hydrated copy, so the store is read once in
  // total.
  h.controller->setPageList({bare}, false);
  h.controller->setPageList({bare}, false);
  EXPECT_EQ(h.pages.log.count("read p1"), 1);
  // A later list entry that knows the page has no measurements left is shown as it is.
  h.controller->setPageList({page("p1")}, false);
  EXPECT_TRUE(h.controller->shownPages().front().measurements.empty());
}

TEST(PlanPdfExportCurrentView, AnotherPagesPictureFails) {
  Harness h(QStringLiteral("/unused.pdf"));
  // The picture on screen belongs to p2 while p1 is the open page. Exporting would put p1's
  // measurements on another page's plan, so the export has to fail.
  h.pages.view = {.page = page("p1", 1),
                  .picture = FakePlanPages::pictureOf({100, 80}),
                  .pictureOf = QStringLiteral("p2"),
                  .viewportSize = QSizeF(400, 300)};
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
  h.pages.view = {.page = page("p1", 1),
                  .picture = FakePlanPages::pictureOf({100, 80}),
                  .pictureOf = QStringLiteral("p1"),
                  .viewportSize = QSizeF(400, 300)};
  h.controller->setPageList(pages({"p1"}), false);
  h.controller->setExportMode(PlanExportMode::currentView);
  h.runExport();
  EXPECT_EQ(h.messages, QStringList{"PDF export ready."});
  EXPECT_EQ(h.pages.log.filter("picture"), QStringList()); // the view's own picture is drawn
}

TEST(PlanPdfExportClose, ClosingMidExportStopsAfterThePage) {
  Harness h(QStringLiteral("/unused.pdf"));
  PictureGate gate;
  h.pages.gates["p2"] = &gate;
  h.controller->setPageList(pages({"p1", "p2", "p3"}), false);
  auto exporting = h.controller->exportPdf();
  // Waits until the load of p2 has begun and is held at the gate, so that the release falls in the
  // middle of the export.
  ASSERT_TRUE(pumpUntil([&] { return h.pages.log.contains("picture p2"); }));
  QPointer<PlanPdfExportController> controller = h.controller;
  controller->release();
  // Releasing the controller does not end the held load: the gate has to open before the export
  // can get back from it and unwind.
  openGate(gate);
  // The export unwinds once the page back from its load is dropped and the page before it is
  // written: no writer runs on into the end of the process.
  ASSERT_TRUE(pumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !controller && exporting.isReady();
  }));
  EXPECT_FALSE(UnwindingWork::anyHeld());
  EXPECT_FALSE(h.pages.log.contains("picture p3"));
  EXPECT_TRUE(h.messages.isEmpty());
  // The save dialog is asked for after the pages are rendered, so an export stopped at p2 never
  // reaches it.
  EXPECT_TRUE(h.dialog.requests.empty());
}

// The panel goes while its save dialog is open: the dialog closes at once and nothing is written.
TEST(PlanPdfExportClose, ClosingAtTheSaveDialogClosesItAndWritesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("plan.pdf");
  Harness h(path);
  // Keeps the dialog from answering at once, so the release can happen while it is open.
  h.dialog.holds = true;
  h.controller->setPageList(pages({"p1", "p2"}), false);
  auto exporting = h.controller->exportPdf();
  ASSERT_TRUE(pumpUntil([&] { return h.dialog.isOpen(); }));
  QPointer<PlanPdfExportController> controller = h.controller;
  controller->release();
  // Checked without pumping events: the cancel happens inside release itself.
  EXPECT_EQ(h.dialog.cancels, 1);
  ASSERT_TRUE(pumpUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !controller && exporting.isReady();
  }));
  // The dialog had a path to give, so the absence of the file comes from the cancel and not from a
  // dismissed dialog.
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(h.messages.isEmpty());
}

} // namespace

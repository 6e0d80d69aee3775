// The export panel over fake stored pages, its thumbnails from a local server: the grid, the
// progress of a running export and the preview with its card, each grabbed in both themes and
// checked for contrast and accessible names.
#include "export/ui/plan_pdf_export_panel.h"

#include "../model/export_test_support.h"
#include "../model/fake_plan_pages.h"
#include "canvas/model/canvas_fakes.h"
#include "cloud/page_file_service.h"
#include "export/model/plan_card_geometry.h"
#include "export/model/plan_measurement_card_layout.h"
#include "export/ui/draggable_resizable_card.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_pdf_card_face.h"
#include "export/ui/plan_pdf_export_header.h"
#include "export/ui/plan_pdf_export_preview.h"
#include "export/ui/plan_pdf_export_progress_overlay.h"
#include "screen_checks.h"
#include "thumbnail_http_server.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using tavrin::test::FakePlanPages;
using tavrin::test::FakeSaveDialog;
using tavrin::test::pumpUntil;

namespace {

// A drawing-like sheet: a border and a few rooms.
ImageBackground sheet(const ProjectPage &) {
  ImageBackground background = FakePlanPages::pictureOf({1296, 864});
  QPainter painter(&background.image);
  painter.setPen(QPen(QColor(60, 60, 60), 3));
  painter.drawRect(20, 20, 1256, 824);
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  painter.drawRect(120, 120, 500, 320);
  painter.drawRect(620, 120, 420, 320);
  painter.drawRect(120, 440, 920, 300);
  return background;
}

QByteArray planImage() {
  QFile file(QDir(TAVRIN_PLANS_DIR).filePath("plan-page.png"));
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

ProjectPage page(const QString &uid, const QString &name, int measurements) {
  ProjectPage p;
  p.uid = uid;
  p.projectUID = QStringLiteral("proj");
  p.name = name;
  p.pdfPageWidthPts = 2592;
  p.pdfPageHeightPts = 1728;
  for (int i = 0; i < measurements; ++i) {
    CanvasMeasurement m =
        test::exportMeasurement(uid + QString::number(i), CanvasMeasurmentType::linearMeasurement,
                                QStringLiteral("Wall %1").arg(i + 1));
    m.points = {{320.0 + 60 * i, 320}, {820.0 + 60 * i, 320}, {820.0 + 60 * i, 640}};
    m.outlineColor = QColor(0xFF0F83FF);
    m.linearDistance = 12.5 + 4 * i;
    p.measurements.push_back(m);
  }
  p.measurementsCount = measurements;
  return p;
}

// One panel over fake stored pages; lives as long as the window it is built into.
struct Screen {
  explicit Screen(std::vector<ProjectPage> pages) : dialog(std::nullopt) {
    stored.pictureFor = sheet;
    server.body = planImage();
    for (ProjectPage &p : pages)
      p.serverPath = server.url(p.uid + ".png").toString();
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Harbour Street Offices");
    controller = new PlanPdfExportController(stored.services(dialog, [](const QString &) {}),
                                             project, std::nullopt);
    controller->setPageList(std::move(pages), false);
  }
  PlanPdfExportPanel *build(QWidget &window) {
    auto *panel = new PlanPdfExportPanel(
        controller, {thumbnails}, [] {}, [] {}, &window);
    window.layout()->addWidget(panel);
    return panel;
  }

  QTemporaryDir cache;
  test::ThumbnailHttpServer server;
  PageFileService files{cache.path()};
  PageThumbnailLoader thumbnails{files};
  FakePlanPages stored;
  FakeSaveDialog dialog;
  test::PictureGate gate;
  PlanPdfExportController *controller;
};

// Every thumbnail under `root` has loaded its page image.
bool thumbnailsLoaded(QWidget *root, int count) {
  const QList<PageThumbnail *> thumbnails = root->findChildren<PageThumbnail *>();
  return thumbnails.size() == count &&
         std::all_of(thumbnails.begin(), thumbnails.end(), [](const PageThumbnail *t) {
           return t->status() == PageThumbnail::Status::loaded;
         });
}

// The preview's page rectangle, in the preview's coordinates.
QRectF pageRectOf(const PlanPageExportPreview &preview, const PlanPdfExportController &controller) {
  return PlanCardGeometry::pageRectFor(preview.size(), controller.state().previewRender->pageSize,
                                       controller.shownPages().size() > 1);
}

// Where the PDF puts the previewed page's card for its stored placement, in the preview's
// coordinates.
QRectF pdfCardOf(const PlanPageExportPreview &preview, const PlanPdfExportController &controller) {
  const PlanRenderedPdfPage &render = *controller.state().previewRender;
  const auto stored = controller.state().cardPlacements.find(render.page.uid);
  const std::optional<PlanMeasurementCardLayout> card = PlanMeasurementCardLayout::compute(
      render.page.measurements, render.page.measurementSystem,
      stored == controller.state().cardPlacements.end()
          ? std::nullopt
          : std::optional<PlanMeasurementCardPlacement>(stored->second),
      render.pageSize);
  EXPECT_TRUE(card);
  return PlanCardGeometry::pointsToPreview(pageRectOf(preview, controller), render.pageSize)
      .mapRect(card ? card->rect : QRectF());
}

// The card shown where, and as large as, the PDF will hold it.
void expectPdfCard(const PlanPageExportPreview &preview,
                   const PlanPdfExportController &controller) {
  const QRectF pdf = pdfCardOf(preview, controller);
  const QRect shown = preview.card()->geometry();
  EXPECT_NEAR(shown.left(), pdf.left(), 1);
  EXPECT_NEAR(shown.top(), pdf.top(), 1);
  EXPECT_NEAR(shown.width(), pdf.width(), 1.5);
  EXPECT_NEAR(shown.height(), pdf.height(), 1.5);
}

std::vector<ProjectPage> threePages() {
  return {page("p1", "Ground floor", 3), page("p2", "First floor", 2),
          page("p3", "Roof plan and drainage details", 0)};
}

class PlanPdfExportPanelTest : public testing::Test {
protected:
  Screen &screen(std::vector<ProjectPage> pages) {
    screens.push_back(std::make_unique<Screen>(std::move(pages)));
    return *screens.back();
  }
  std::vector<std::unique_ptr<Screen>> screens;
};

using PlanPdfExportPanelLook = PlanPdfExportPanelTest;

TEST_F(PlanPdfExportPanelLook, GridShowsEveryPageSelected) {
  test::walkScreen("plan_pdf_export_grid", [this](QWidget &window) {
    Screen &s = screen(threePages());
    s.controller->togglePageSelection(page("p3", "", 0));
    PlanPdfExportPanel *panel = s.build(window);
    test::settleScreen();
    auto *summary = panel->findChild<QLabel *>();
    ASSERT_TRUE(summary);
    const QList<QWidget *> cards = panel->findChildren<QWidget *>();
    int cardCount = 0;
    for (QWidget *w : cards)
      cardCount += w->accessibleName().startsWith("Page card ") ? 1 : 0;
    EXPECT_EQ(cardCount, 3);
    EXPECT_EQ(s.controller->selectedCount(), 2);
    // Each check box names its page, and a screen reader's toggle selects it, or clears it.
    for (const int selected : {3, 2}) {
      QWidget *roof = nullptr;
      for (QWidget *w : panel->findChildren<QWidget *>())
        if (w->accessibleName() == "Select Roof plan and drainage details")
          roof = w;
      ASSERT_TRUE(roof);
      QAccessibleInterface *box = QAccessible::queryAccessibleInterface(roof);
      ASSERT_TRUE(box && box->actionInterface());
      EXPECT_TRUE(box->state().checkable);
      EXPECT_EQ(box->state().checked, selected == 2); // its value: selected before the toggle
      box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
      EXPECT_TRUE(pumpUntil([&] { return s.controller->selectedCount() == selected; }));
    }
    // The cards show the page images with their measurements drawn over them.
    window.show(); // thumbnails load once they have a size
    ASSERT_TRUE(pumpUntil([&] { return thumbnailsLoaded(panel, 3); }));
    for (PageThumbnail *thumbnail : panel->findChildren<PageThumbnail *>())
      EXPECT_EQ(thumbnail->showsOverlay(), thumbnail->parentWidget()->accessibleName() !=
                                               "Page card Roof plan and drainage details");
    test::settleScreen();
  });
}

TEST_F(PlanPdfExportPanelLook, ProgressOverlayAtTwoOfThree) {
  test::walkScreen("plan_pdf_export_progress", [this](QWidget &window) {
    Screen &s = screen(threePages());
    s.stored.gates["p3"] = &s.gate;
    s.build(window);
    s.controller->exportPdf();
    ASSERT_TRUE(pumpUntil([&] { return s.controller->state().renderedPageCount == 2; }));
    test::settleScreen();
    EXPECT_EQ(s.controller->state().totalPageCount, 3);
    // A screen reader hears the status and the share done as they read, and the bar's value.
    auto *overlay = window.findChild<PlanPdfExportProgressOverlay *>();
    ASSERT_TRUE(overlay);
    QStringList names;
    for (QLabel *label : overlay->findChildren<QLabel *>())
      if (label->isVisibleTo(overlay))
        names << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Rendering page 3 of 3\u2026")))
        << names.join('|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("67%"))) << names.join('|').toStdString();
    QAccessibleInterface *bar =
        QAccessible::queryAccessibleInterface(overlay->findChild<QProgressBar *>());
    ASSERT_TRUE(bar && bar->valueInterface());
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 2);
    QObject::connect(&window, &QObject::destroyed, [&s] { test::openGate(s.gate); });
  });
}

TEST_F(PlanPdfExportPanelLook, PreviewWithCardAndInGrey) {
  for (const bool grey : {false, true}) {
    test::walkScreen(grey ? "plan_pdf_export_preview_grey" : "plan_pdf_export_preview",
                     [this, grey](QWidget &window) {
                       Screen &s = screen(threePages());
                       PlanPdfExportPanel *panel = s.build(window);
                       s.controller->setPreviewPage(page("p1", "Ground floor", 3));
                       window.show();
                       ASSERT_TRUE(pumpUntil([&] {
                         return !s.controller->state().pendingPreviewKey &&
                                thumbnailsLoaded(panel->findChild<PlanPageExportPreview *>(), 3);
                       }));
                       if (grey)
                         s.controller->setColorMode(PlanExportColorMode::grayscale);
                       test::settleScreen();
                       ASSERT_TRUE(s.controller->state().previewRender);
                       auto *preview = panel->findChild<PlanPageExportPreview *>();
                       ASSERT_TRUE(preview && preview->card());
                       // The PDF's card for the rendered page's rows, where the PDF puts
                       // it: 18 pt from the page's corner.
                       const auto *content =
                           qobject_cast<PlanPdfCardFace *>(preview->card()->content());
                       ASSERT_TRUE(content);
                       EXPECT_EQ(content->card().rows.size(), 3u);
                       expectPdfCard(*preview, *s.controller);
                     });
  }
}

// Dragging the card past the page's corner and pulling its handle: the card stays on the page and
// the controller keeps where it was left, which the preview shows again when reopened.
TEST_F(PlanPdfExportPanelTest, TheCardIsDraggedAndScaledWithinThePage) {
  QWidget window;
  window.setLayout(new QVBoxLayout);
  window.resize(1280, 820);
  Screen &s = screen(threePages());
  PlanPdfExportPanel *panel = s.build(window);
  window.show();
  s.controller->setPreviewPage(page("p1", "Ground floor", 3));
  ASSERT_TRUE(pumpUntil([&] { return !s.controller->state().pendingPreviewKey; }));
  test::settleScreen();
  auto *preview = panel->findChild<PlanPageExportPreview *>();
  ASSERT_TRUE(preview && preview->card());
  DraggableResizableCard *card = preview->card();
  const QRectF pageRect = pageRectOf(*preview, *s.controller);

  const QPoint grip(40, 20);
  QTest::mousePress(card, Qt::LeftButton, {}, grip);
  QTest::mouseMove(card, grip - QPoint(3000, 3000));
  QTest::mouseRelease(card, Qt::LeftButton, {}, grip - QPoint(3000, 3000));
  test::settleScreen();
  // Pinned to the page's top-left corner, within the PDF's margin of 18 pt.
  const double margin =
      18 * pageRect.width() / s.controller->state().previewRender->pageSize.width();
  EXPECT_NEAR(card->x(), pageRect.left() + margin, 1);
  EXPECT_NEAR(card->y(), pageRect.top() + margin, 1);
  ASSERT_TRUE(s.controller->state().cardPlacements.count("p1"));
  expectPdfCard(*preview, *s.controller);

  // The corner handle: 100 to the right adds half to the scale.
  const double width = card->width();
  const QPoint handle = card->resizeHandleRect().center().toPoint();
  QTest::mousePress(card, Qt::LeftButton, {}, handle);
  QTest::mouseMove(card, handle + QPoint(100, 0));
  QTest::mouseRelease(card, Qt::LeftButton, {}, handle + QPoint(100, 0));
  test::settleScreen();
  EXPECT_NEAR(s.controller->state().cardPlacements.at("p1").scale, 1.5, 1e-6);
  EXPECT_NEAR(card->width(), width * 1.5, 1.5);
  EXPECT_TRUE(pageRect.adjusted(-1, -1, 1, 1).contains(QRectF(card->geometry())));
  expectPdfCard(*preview, *s.controller);

  // Back to the grid and into the preview again: the card is where it was left.
  const QRect left = card->geometry();
  s.controller->closePreview();
  s.controller->setPreviewPage(page("p1", "Ground floor", 3));
  ASSERT_TRUE(pumpUntil([&] { return !s.controller->state().pendingPreviewKey; }));
  test::settleScreen();
  ASSERT_TRUE(preview->card());
  EXPECT_EQ(preview->card()->geometry(), left);
}

// The rail puts the current page's item in the middle: at once when the preview opens, then, each
// time another page becomes current, gliding there from where it was over 260 ms, easing out.
TEST_F(PlanPdfExportPanelTest, TheRailGlidesTheCurrentPageToItsMiddle) {
  std::vector<ProjectPage> pages;
  for (int i = 1; i <= 9; ++i)
    pages.push_back(page(QString("p%1").arg(i), QString("Level %1").arg(i), 0));
  QWidget window;
  window.setLayout(new QVBoxLayout);
  window.resize(1280, 480); // the rail shows four of the nine items
  Screen &s = screen(pages);
  PlanPdfExportPanel *panel = s.build(window);
  window.show();
  s.controller->setPreviewPage(pages[4]);
  ASSERT_TRUE(pumpUntil([&] { return !s.controller->state().pendingPreviewKey; }));
  test::settleScreen();
  auto *preview = panel->findChild<PlanPageExportPreview *>();
  ASSERT_NE(preview, nullptr);
  QScrollBar *bar = preview->rail()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Where an item's middle meets the rail's.
  const auto middleOf = [&](int index) {
    QWidget *item = nullptr;
    for (QWidget *child :
         preview->rail()->widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (child->accessibleName() == QString("Page %1").arg(index + 1))
        item = child;
    EXPECT_NE(item, nullptr);
    return item ? std::clamp(item->y() + item->height() / 2 -
                                 preview->rail()->viewport()->height() / 2,
                             0, bar->maximum())
                : -1;
  };
  EXPECT_EQ(bar->value(), middleOf(4));

  const int from = bar->value();
  QToolButton *previous = nullptr;
  for (QToolButton *button : preview->findChildren<QToolButton *>())
    if (button->accessibleName() == "Previous page")
      previous = button;
  ASSERT_NE(previous, nullptr);
  QTest::mouseClick(previous, Qt::LeftButton);
  // The glide has begun; held there (no event loop has run since the tap) and stepped by hand.
  QVariantAnimation *glide = preview->railAnimation();
  ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
  glide->pause();
  ASSERT_EQ(s.controller->state().previewPage->uid, "p4");
  EXPECT_EQ(glide->duration(), 260);
  EXPECT_EQ(glide->easingCurve(), QEasingCurve(QEasingCurve::OutCubic));
  const int to = middleOf(3);
  ASSERT_NE(from, to);
  glide->setCurrentTime(0);
  EXPECT_EQ(bar->value(), from);
  glide->setCurrentTime(130); // halfway in time, seven eighths of the way
  EXPECT_NEAR(bar->value(), from + (to - from) * 0.875, 1);
  glide->setCurrentTime(260);
  EXPECT_EQ(bar->value(), to);
}

TEST_F(PlanPdfExportPanelLook, SinglePagePreviewHasNoRailOrPager) {
  test::walkScreen("plan_pdf_export_single_page", [this](QWidget &window) {
    Screen &s = screen({page("p1", "Ground floor", 2)});
    PlanPdfExportPanel *panel = s.build(window);
    s.controller->setPreviewPage(page("p1", "Ground floor", 2));
    ASSERT_TRUE(pumpUntil([&] { return !s.controller->state().pendingPreviewKey; }));
    test::settleScreen();
    for (QWidget *w : panel->findChildren<QWidget *>())
      if (w->accessibleName() == "Page rail" || w->accessibleName() == "Next page")
        EXPECT_FALSE(w->isVisibleTo(panel)) << w->accessibleName().toStdString();
  });
}

} // namespace

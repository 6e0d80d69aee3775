// The export panel on a fake canvas: the grid, the progress of a running export and the preview,
// each grabbed in both themes and checked for contrast and accessible names.
#include "export/ui/plan_pdf_export_panel.h"

#include "../model/export_test_support.h"
#include "../model/fake_canvas_borrow.h"
#include "export/ui/plan_pdf_export_header.h"
#include "screen_checks.h"
#include "widget_grab.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin;
using tavrin::test::FakeCanvasBorrow;
using tavrin::test::FakeSaveDialog;
using tavrin::test::pumpUntil;

namespace {

// A drawing-like sheet: a border and a few rooms.
ImageBackground sheet(const ProjectPage &) {
  ImageBackground background = FakeCanvasBorrow::pictureOf({1296, 864});
  QPainter painter(&background.image);
  painter.setPen(QPen(QColor(60, 60, 60), 3));
  painter.drawRect(20, 20, 1256, 824);
  painter.setPen(QPen(QColor(90, 90, 90), 2));
  painter.drawRect(120, 120, 500, 320);
  painter.drawRect(620, 120, 420, 320);
  painter.drawRect(120, 440, 920, 300);
  return background;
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
    p.measurements.push_back(m);
  }
  p.measurementsCount = measurements;
  return p;
}

// One panel over a fake canvas; lives as long as the window it is built into.
struct Screen {
  explicit Screen(std::vector<ProjectPage> pages) : dialog(std::nullopt) {
    canvas.pictureFor = sheet;
    Project project;
    project.uid = QStringLiteral("proj");
    project.name = QStringLiteral("Harbour Street Offices");
    controller = new PlanPdfExportController(
        {.canvas = queue, .saveDialog = dialog, .showMessage = [](const QString &) {}}, project,
        std::nullopt);
    controller->setPageList(std::move(pages), false);
  }
  PlanPdfExportPanel *build(QWidget &window) {
    auto *panel = new PlanPdfExportPanel(
        controller, {}, [] {}, [] {}, &window);
    window.layout()->addWidget(panel);
    return panel;
  }

  FakeCanvasBorrow canvas;
  CanvasBorrowQueue queue{canvas};
  FakeSaveDialog dialog;
  PlanPdfExportController *controller;
};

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

TEST_F(PlanPdfExportPanelTest, GridShowsEveryPageSelected) {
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
  });
}

TEST_F(PlanPdfExportPanelTest, ProgressOverlayAtTwoOfThree) {
  test::walkScreen("plan_pdf_export_progress", [this](QWidget &window) {
    Screen &s = screen(threePages());
    auto *gate = new CanvasBorrowTurn();
    gate->setParent(&window);
    s.canvas.gates["p3"] = gate;
    s.build(window);
    s.controller->exportPdf();
    ASSERT_TRUE(pumpUntil([&] { return s.controller->state().renderedPageCount == 2; }));
    test::settleScreen();
    EXPECT_EQ(s.controller->state().totalPageCount, 3);
    QObject::connect(&window, &QObject::destroyed, [&s, gate] { test::openGate(*gate); });
  });
}

TEST_F(PlanPdfExportPanelTest, PreviewWithCardAndInGrey) {
  for (const bool grey : {false, true}) {
    test::walkScreen(grey ? "plan_pdf_export_preview_grey" : "plan_pdf_export_preview",
                     [this, grey](QWidget &window) {
                       Screen &s = screen(threePages());
                       s.build(window);
                       s.controller->setPreviewPage(page("p1", "Ground floor", 3));
                       ASSERT_TRUE(pumpUntil([&] {
                         return !s.controller->state().pendingPreviewKey && !s.queue.isBusy();
                       }));
                       if (grey)
                         s.controller->setColorMode(PlanExportColorMode::grayscale);
                       test::settleScreen();
                       ASSERT_TRUE(s.controller->state().previewRender);
                     });
  }
}

TEST_F(PlanPdfExportPanelTest, SinglePagePreviewHasNoRailOrPager) {
  test::walkScreen("plan_pdf_export_single_page", [this](QWidget &window) {
    Screen &s = screen({page("p1", "Ground floor", 2)});
    PlanPdfExportPanel *panel = s.build(window);
    s.controller->setPreviewPage(page("p1", "Ground floor", 2));
    ASSERT_TRUE(
        pumpUntil([&] { return !s.controller->state().pendingPreviewKey && !s.queue.isBusy(); }));
    test::settleScreen();
    for (QWidget *w : panel->findChildren<QWidget *>())
      if (w->accessibleName() == "Page rail" || w->accessibleName() == "Next page")
        EXPECT_FALSE(w->isVisibleTo(panel)) << w->accessibleName().toStdString();
  });
}

} // namespace

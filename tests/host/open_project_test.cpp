// Opening a project through the real start-up: every way in (its card, a search result, the
// section tabs) reaches the canvas section, and every screen a route names builds for a
// signed-in user.
#include "app_walk.h"
#include "plan_projects.h"
#include "real_app.h"

#include "../export/model/export_test_support.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/canvas_project_gate_model.h"
#include "app/model/route_table.h"
#include "app/model/router_names.h"
#include "app/ui/app_screens.h"
#include "app/ui/desktop_search_field.h"
#include "app/ui/desktop_shell.h"
#include "app/ui/desktop_toolbars.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/nav_tabs_bar.h"
#include "app/ui/router_view.h"
#include "app/ui/screen_registry.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/ui/volume_calculator_screen.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "cloud/cloud_app.h"
#include "cloud/cloud_document_store.h"
#include "domain/canvas_screen_args.h"
#include "export/ui/page_thumbnail.h"
#include "export/ui/plan_pdf_export_panel.h"
#include "export/ui/share_bottom_sheet.h"
#include "export/ui/share_preview_screen.h"
#include "host/root_window.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "shared/ui/share_sheet_request.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace tavrin::test {
namespace {

const QString kPlanSet = QString(TAVRIN_PLANS_DIR) + "/plan-set-3.pdf";

class OpenProjectTest : public ::testing::Test {
protected:
  // Creates a project from `file` through the create-project sheet, picking the file in the
  // file dialog; answers its card once the grid shows it.
  ProjectGridItemDesktop *createProject(const QString &name, const QString &file) {
    RealApp::clickShown([&] { return app.find("newProjectButton"); });
    EXPECT_TRUE(RealApp::pumpUntil([&] { return app.find("createProjectSheet") != nullptr; }));
    QWidget *nameField = app.find("projectNameField");
    if (!nameField)
      return nullptr;
    QTest::keyClicks(nameField->findChild<QLineEdit *>(), name);
    RealApp::click(app.find("uploadPdfOption"));
    EXPECT_TRUE(answerFileDialog(app, file));
    EXPECT_TRUE(RealApp::pumpUntil([&] { return app.find("pickedFileName") != nullptr; }));
    QWidget *sheet = app.find("createProjectSheet");
    if (!sheet)
      return nullptr;
    // The button hides once creating starts.
    QPointer<QPushButton> create = sheet->findChild<QPushButton *>("progressButtonAction");
    if (!create || !RealApp::pumpUntil([&] { return create && create->isEnabled(); }))
      return nullptr;
    RealApp::click(create);
    EXPECT_TRUE(RealApp::pumpUntil([&] { return !create || !create->isVisible(); }));
    ProjectGridItemDesktop *card = nullptr;
    EXPECT_TRUE(RealApp::pumpUntil([&] {
      card = nullptr;
      for (auto *shown : app.window().findChildren<ProjectGridItemDesktop *>())
        if (!shown->visibleRegion().isEmpty() && shown->project().name == name) // the shown tab's
          card = shown;
      return card && !app.findShown<ModalOverlay>();
    }));
    return card;
  }

  // Waits until the canvas section of `projectId` shows the canvas, and no error page.
  void expectCanvasSection(const QString &projectId, DesktopSection section) {
    const auto shown = [&] {
      const auto *shell = app.findShown<DesktopShell>();
      return shell && shell->section() == section &&
             app.router().current().location.startsWith("/project/" + projectId + "/canvas") &&
             app.find("canvasScreenDesktop");
    };
    EXPECT_TRUE(RealApp::pumpUntil(shown)) << app.router().current().location.toStdString();
    const RouteErrorView *error = app.findShown<RouteErrorView>();
    EXPECT_EQ(error, nullptr) << (error ? (error->message() + " " + error->detail()).toStdString()
                                        : std::string());
  }

  // Signs up, creates "Warehouse" from plan-set-3 and opens it on its first page; none when a
  // step fails (the failure is recorded).
  std::optional<Project> openPlanSet() {
    app.signUp();
    ProjectGridItemDesktop *card = createProject("Warehouse", kPlanSet);
    EXPECT_NE(card, nullptr);
    if (!card)
      return std::nullopt;
    const Project project = card->project();
    RealApp::click(card);
    expectCanvasSection(project.uid, DesktopSection::home);
    const ActiveSelection &selection = app.container().userScope()->get<ActiveSelection>();
    EXPECT_TRUE(RealApp::pumpUntil([&] { return selection.activePage().has_value(); }));
    return project;
  }

  RealApp app;
};

TEST_F(OpenProjectTest, TheCardASearchResultAndTheTabsOpenTheProjectsCanvas) {
  app.signUp();
  ProjectGridItemDesktop *card = createProject("Warehouse", kPlanSet);
  ASSERT_NE(card, nullptr);
  const Project project = card->project();
  EXPECT_EQ(project.totalPages, 3);

  // Opening the project opens its first page without the user choosing one.
  RealApp::click(card);
  expectCanvasSection(project.uid, DesktopSection::home);
  ActiveSelection &selection = app.container().userScope()->get<ActiveSelection>();
  EXPECT_TRUE(RealApp::pumpUntil([&] { return selection.activePage().has_value(); }));
  const auto open = selection.activePage();
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(open->projectUID, project.uid);
  EXPECT_EQ(open->pdfPageIndex, 1);
  // Its plan is drawn and fitted in.
  const auto &drawn = app.container().userScope()->get<CanvasProviders>().isInitialTransformed;
  EXPECT_TRUE(RealApp::pumpUntil([&] { return drawn.value(); }));
  grabToPng(app.window(), "open_project_canvas_home");

  // The Page tab.
  auto *shell = app.findShown<DesktopShell>();
  ASSERT_NE(shell, nullptr);
  NavItem *pageTab = shell->tabs()->item("Page");
  ASSERT_NE(pageTab, nullptr);
  RealApp::click(pageTab);
  expectCanvasSection(project.uid, DesktopSection::page);

  // Back to the projects, then a search result.
  RealApp::click(shell->tabs()->item("Project"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return app.router().current().location == "/project"; }));
  DesktopSearchField *search = shell->searchField();
  search->lineEdit()->setFocus();
  QTest::keyClicks(search->lineEdit(), "Ware");
  QPushButton *result = nullptr;
  // The account's sample project may be listed too, demo projects first.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    result = nullptr;
    if (search->card())
      for (QPushButton *row : search->card()->findChildren<QPushButton *>("resultRow"))
        if (row->isVisible() && row->text() == "Warehouse")
          result = row;
    return result != nullptr;
  }));
  RealApp::click(result);
  expectCanvasSection(project.uid, DesktopSection::home);

  // The Home tab from the page section.
  RealApp::click(shell->tabs()->item("Page"));
  expectCanvasSection(project.uid, DesktopSection::page);
  RealApp::click(shell->tabs()->item("Home"));
  expectCanvasSection(project.uid, DesktopSection::home);
}

// The calculator section of an opened project: the build-item panel beside the calculator, and
// the toolbar's export opening the export dialog for the project.
TEST_F(OpenProjectTest, CalculatorSectionShowsTheBuildItemPanelAndExports) {
  ASSERT_TRUE(openPlanSet());
  auto *shell = app.findShown<DesktopShell>();
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return shell->tabs()->item("Calculator")->isEnabled(); }));
  RealApp::click(shell->tabs()->item("Calculator"));
  ASSERT_TRUE(RealApp::pumpUntil([&] { return shell->section() == DesktopSection::calculator; }));

  QWidget *panel = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    panel = app.find("calculatorBuildItemPanel");
    return panel && panel->isVisible();
  }));
  EXPECT_EQ(qobject_cast<RouteErrorView *>(panel), nullptr);
  EXPECT_EQ(panel->width(), 360);
  EXPECT_TRUE(RealApp::pumpUntil([&] { return app.find("CalculatorScreenDesktop") != nullptr; }));

  DesktopToolbarButton *exportButton = nullptr;
  for (auto *button : shell->toolbar()->findChildren<DesktopToolbarButton *>())
    if (button->text() == "Export\nto Excel")
      exportButton = button;
  ASSERT_NE(exportButton, nullptr);
  ASSERT_TRUE(exportButton->hasAction());
  RealApp::click(exportButton);
  QWidget *dialog = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    dialog = app.find("ExportToExcelView");
    return dialog && dialog->isVisible();
  }));
  auto *title = dialog->findChild<QLabel *>("exportTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Export sheet to MS Excel");
  grabToPng(app.window(), "open_project_calculator_export");
  ModalOverlay::pop(dialog);

  // The volume calculator of a project without measurements has nothing to show yet.
  CalculatorProviders *providers = app.container().userScope()->get<CalculatorScope>().providers();
  ASSERT_NE(providers, nullptr);
  VolumeCalculatorScreenDesktop volume(*providers, nullptr);
  volume.resize(1000, 700);
  volume.show();
  RealApp::settle();
  EXPECT_TRUE(volume.showsEmptyState());
}

struct ExportPanel {
  PlanPdfExportPanel *panel = nullptr; // none when it did not show the three pages
  FakeSaveDialog *dialog = nullptr;
};

// The export panel of the open plan set, saving to `pdf`, once it shows a card for each of its
// three pages.
ExportPanel openExportPanel(RealApp &app, const QString &pdf) {
  AppContainer &scope = *app.container().userScope();
  auto &dialog = scope.add(std::make_unique<FakeSaveDialog>(pdf));
  scope.expose<SaveFileDialog>(dialog);
  QWidget *share = nullptr;
  EXPECT_TRUE(RealApp::pumpUntil([&] {
    share = app.find("shareButton");
    return share && share->isEnabled();
  }));
  if (!share)
    return {};
  RealApp::click(share);
  PlanPdfExportPanel *panel = nullptr;
  if (!RealApp::pumpUntil([&] { return (panel = app.findShown<PlanPdfExportPanel>()); }))
    return {};
  const auto cards = [&] {
    int count = 0;
    for (const QWidget *w : panel->findChildren<QWidget *>())
      count += w->isVisible() && w->accessibleName().startsWith("Page card ") ? 1 : 0;
    return count;
  };
  EXPECT_TRUE(RealApp::pumpUntil([&] { return cards() == 3; })) << cards();
  return {cards() == 3 ? panel : nullptr, &dialog};
}

// The shell's Share: the export panel shows every page as a card with its thumbnail, and exports
// them all as one PDF through the save dialog.
TEST_F(OpenProjectTest, ShareExportsEveryPageAsOnePdf) {
  ASSERT_TRUE(openPlanSet());
  QTemporaryDir out;
  const QString pdf = out.filePath("warehouse.pdf");
  const ExportPanel opened = openExportPanel(app, pdf);
  PlanPdfExportPanel *panel = opened.panel;
  const FakeSaveDialog *dialog = opened.dialog;
  ASSERT_NE(panel, nullptr);
  // Each card shows its page's thumbnail once it has settled.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto thumbnails = panel->findChildren<PageThumbnail *>();
    return thumbnails.size() == 3 &&
           std::none_of(thumbnails.begin(), thumbnails.end(), [](const PageThumbnail *t) {
             return t->status() == PageThumbnail::Status::loading;
           });
  }));
  grabToPng(app.window(), "share_export_panel");
  EXPECT_EQ(panel->controller()->selectedCount(), 3);

  RealApp::click(app.find("Export PDF"));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return !dialog->requests.empty() && !panel->controller()->state().isExporting &&
           QFileInfo::exists(pdf);
  })) << dialog->requests.size()
      << " " << panel->controller()->state().isExporting << " "
      << panel->controller()->state().renderedPageCount;
  EXPECT_EQ(dialog->requests.front().suggestedName, "Warehouse_plan_export.pdf");
  const ToolResult check = runTool("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
  const ToolResult pages = runTool("qpdf", {"--show-npages", pdf});
  EXPECT_EQ(pages.output.trimmed(), "3");
}

// A plan export paints the stored pages: it reads a page's calculator documents once at most, not
// once for every page it paints.
TEST_F(OpenProjectTest, PlanExportReadsEachPagesCalculatorAtMostOnce) {
  const std::optional<Project> project = openPlanSet();
  ASSERT_TRUE(project);
  // The calculator reads the pages again as their uploads change them.
  AppContainer &scope = *app.container().userScope();
  LocalDatabase &db = *runTask(app.container().get<LocalDatabaseProvider>().database());
  waitUntilSynced(*scope.get<ProjectsScope>().session(), db, project->uid);
  QTemporaryDir out;
  const QString pdf = out.filePath("warehouse.pdf");
  PlanPdfExportPanel *panel = openExportPanel(app, pdf).panel;
  ASSERT_NE(panel, nullptr);

  std::map<QString, int> reads; // calculator document reads by page
  QObject counting;
  QObject::connect(&app.container().get<CloudApp>().documents(), &CloudDocumentStore::readStarted,
                   &counting, [&reads](const QString &path) {
                     const QStringList parts = path.split('/');
                     const qsizetype files = parts.indexOf("files");
                     if (parts.contains("calculator") && files >= 0 && files + 1 < parts.size())
                       ++reads[parts[files + 1]];
                   });
  RealApp::click(app.find("Export PDF"));
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return !panel->controller()->state().isExporting && QFileInfo::exists(pdf); }));
  EXPECT_EQ(runTool("qpdf", {"--show-npages", pdf}).output.trimmed(), "3");
  for (const auto &[page, count] : reads)
    EXPECT_LE(count, 1) << page.toStdString();
}

// The current view leaves as the user saw it: a page of the canvas's size on screen, showing the
// whole view, not the part left to the canvas while the export panel took its place.
TEST_F(OpenProjectTest, CurrentViewExportIsThePlanAsShown) {
  ASSERT_TRUE(openPlanSet());
  const auto &drawn = app.container().userScope()->get<CanvasProviders>().isInitialTransformed;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return drawn.value(); }));
  auto *canvas = app.findShown<CanvasWidgetDesktop>();
  ASSERT_NE(canvas, nullptr);
  const QSize view = canvas->size();
  const QImage shown = canvas->grab().toImage();
  AppContainer &scope = *app.container().userScope();
  QTemporaryDir out;
  const QString pdf = out.filePath("view.pdf");
  auto &dialog = scope.add(std::make_unique<FakeSaveDialog>(pdf));
  scope.expose<SaveFileDialog>(dialog);

  RealApp::click(app.find("shareButton"));
  PlanPdfExportPanel *panel = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (panel = app.findShown<PlanPdfExportPanel>()); }));
  panel->controller()->setExportMode(PlanExportMode::currentView);
  RealApp::click(app.find("Export PDF"));
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return !panel->controller()->state().isExporting && QFileInfo::exists(pdf); }));

  const ToolResult info = runTool("pdfinfo", {pdf});
  EXPECT_TRUE(info.output.contains(
      QStringLiteral("Page size:       %1 x %2 pts").arg(view.width()).arg(view.height())))
      << info.output.toStdString() << " for a view of " << view.width() << "x" << view.height();
  // At 72 dpi a point is a pixel: the page is the view, compared in coarse cells above the
  // footer band where the export adds its badge.
  const std::vector<QImage> pages = renderPages(out, pdf, 72);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages.front().size(), view);
  const QSize cells(16, 12);
  const QImage exported = pages.front()
                              .scaled(cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);
  const QImage onScreen = shown.scaled(cells, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_Grayscale8);
  double difference = 0;
  int compared = 0;
  for (int y = 0; y < cells.height() * 3 / 4; ++y)
    for (int x = 0; x < cells.width(); ++x, ++compared)
      difference += std::abs(qGray(exported.pixel(x, y)) - qGray(onScreen.pixel(x, y)));
  EXPECT_LT(difference / compared, 24.0);
}

// Every screen a route names builds for a signed-in user with a project, given what the
// application's own navigations pass.
TEST_F(OpenProjectTest, EveryRoutedScreenBuilds) {
  app.signUp();
  ProjectGridItemDesktop *card = createProject("Warehouse", kPlanSet);
  ASSERT_NE(card, nullptr);
  const Project project = card->project();
  const auto &screens = app.container().get<ScreenRegistry>();
  const RouteContext base{"", {}, {}, &app.container(), &app.router()};
  for (const RouteRow &row : appRouteTable()) {
    RouteContext context = base;
    context.location = row.pattern;
    if (row.pattern.contains(":projectId")) {
      context.params["projectId"] = project.uid;
      context.extra = project;
    }
    if (row.screen == "ProjectDetailScreen")
      context.extra = project;
    if (row.screen == "CanvasScreen")
      context.extra = CanvasScreenArgs{project.name, ProjectPage{}};
    if (row.screen == "SharePreviewScreen") {
      QImage captured(40, 30, QImage::Format_RGB32);
      captured.fill(Qt::white);
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      captured.save(&buffer, "PNG");
      context.extra = png;
    }
    std::unique_ptr<QWidget> built(screens.build(row.screen, context, {}));
    ASSERT_NE(built, nullptr) << row.pattern.toStdString();
    const auto *error = qobject_cast<RouteErrorView *>(built.get());
    EXPECT_EQ(error, nullptr) << row.pattern.toStdString() << ": "
                              << (error ? error->detail().toStdString() : std::string());
    RealApp::settle(); // a gate resolves its project on a queued call
    EXPECT_EQ(built->findChild<RouteErrorView *>(), nullptr) << row.pattern.toStdString();
  }
}

// A touch canvas's share sheet builds from the registry; its Screenshot opens "/sharePreview",
// whose touch form shows under the tablet and phone override.
TEST_F(OpenProjectTest, TheShareSheetOpensTheSharePreview) {
  app.signUp();
  ASSERT_NE(createProject("Warehouse", kPlanSet), nullptr);
  const auto &screens = app.container().get<ScreenRegistry>();
  QWidget viewport;
  viewport.resize(400, 300);
  const RouteContext context{"", {}, ShareSheetRequest{&viewport}, &app.container(), &app.router()};
  auto *sheet = qobject_cast<ShareBottomSheet *>(screens.build("ShareBottomSheet", context, {}));
  ASSERT_NE(sheet, nullptr);
  Methods::openAdaptiveModal(&app.window(), sheet);
  const QPointer<ModalOverlay> overlay = ModalOverlay::of(sheet);
  ASSERT_TRUE(overlay && overlay->isVisible());
  runTask(sheet->captureScreenshot());
  const RouteEntry &preview = app.router().current();
  EXPECT_EQ(preview.location, "/sharePreview");
  const auto png = std::any_cast<QByteArray>(preview.extra);
  EXPECT_FALSE(QImage::fromData(png).isNull());
  // The sheet steps aside for the preview and is there again once the user comes back.
  EXPECT_FALSE(overlay->isVisible());
  app.router().pop();
  EXPECT_TRUE(overlay->isVisible());
  ModalOverlay::pop(sheet);

  const MobileTarget mobile;
  RouteContext touch{"/sharePreview", {}, png, &app.container(), &app.router()};
  std::unique_ptr<QWidget> screen(screens.build("SharePreviewScreen", touch, {}));
  auto *layout = qobject_cast<ResponsiveLayout *>(screen.get());
  ASSERT_NE(layout, nullptr);
  EXPECT_NE(qobject_cast<SharePreviewScreen *>(layout->shown()), nullptr);
}

} // namespace
} // namespace tavrin::test

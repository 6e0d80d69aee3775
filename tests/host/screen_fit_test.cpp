// Every text shows whole and every control has its own place inside the window, on each form the
// application runs as (desktop, phone, tablet upright and on its side) and in both themes: the
// canvas with its list, the save editor with Save in view and its colour picker, the tools'
// panels, the page chooser, the Scale tool's options and its points form, the calculator over the
// page, the canvas again with a wall raised on its run (the list shows the wall on every form) and
// the create-project sheet, through the real start-up. The narrowest phone (320 × 568) and a phone
// on its side walk the canvas screens. On the touch forms the sheets that hold fields (the
// project's edit form, the help sheet) scroll to each field and button, whole.
#include "app_forms.h"
#include "real_app.h"
#include "screen_checks.h"
#include "warehouse_project.h"

#include "app/model/app_container.h"
#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"
#include "calculator/model/calculator_providers.h"
#include "calculator/model/calculator_scope.h"
#include "calculator/model/pricing_actions.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/canvas_session.h"
#include "canvas/model/measure_tool_panel_state.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/measurement_editor_host.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "domain/canvas_screen_args.h"
#include "host/root_window.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_detail_screen.h"
#include "widget_grab.h"

#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace tavrin::test {
namespace {

struct ScreenTheme {
  const char *name;
  AppTheme (*theme)();
};

const ScreenTheme kScreenThemes[] = {{"light", &AppTheme::light}, {"dark", &AppTheme::dark}};

class ScreenFitLook : public ::testing::TestWithParam<const Form *> {
protected:
  // Checks what `shown` shows in each theme, writing screen_fit_<form>_<what>_<theme>.png of
  // `shot` (the window when null), and leaves the light theme applied.
  void checkInThemes(const QString &what, QWidget *shot = nullptr) {
    for (const ScreenTheme &theme : kScreenThemes) {
      theme.theme().apply();
      RealApp::settle();
      const QString name = QString("screen_fit_%1_%2_%3").arg(GetParam()->name, what, theme.name);
      // Slides and sheets move into place first.
      RealApp::pumpUntil(
          [&] {
            auto *sheet = app->findShown<PhoneBottomSheet>();
            return !(sheet && sheet->isAnimating()) && layoutFaults(app->window()).isEmpty();
          },
          std::chrono::seconds(3));
      grabToPng(shot ? *shot : app->window(), name);
      for (const QString &fault : layoutFaults(app->window()))
        ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString();
    }
    AppTheme::light().apply();
    RealApp::settle();
  }

  CanvasTouchScreenCore *touchCore() const {
    if (auto *phone = app->findShown<CanvasScreenMobile>())
      return &phone->core();
    if (auto *tablet = app->findShown<CanvasScreenTablet>())
      return &tablet->core();
    return nullptr;
  }
  CanvasHeaderTopBar *touchHeader() const {
    if (auto *phone = app->findShown<CanvasScreenMobile>())
      return phone->header();
    if (auto *tablet = app->findShown<CanvasScreenTablet>())
      return tablet->header();
    return nullptr;
  }
  bool canvasShown() const {
    return touchCore() != nullptr || app->findShown<CanvasScreenDesktop>() != nullptr;
  }

  std::optional<MobileTarget> target{GetParam()->touch ? std::make_optional<MobileTarget>()
                                                       : std::nullopt};
  std::unique_ptr<RealApp> app = std::make_unique<RealApp>();
};

TEST_P(ScreenFitLook, EveryTextShowsWholeAndEveryControlHasItsPlace) {
  const Form &form = *GetParam();
  // The narrowest phone and the turned one walk the canvas screens only.
  const bool canvasOnly = &form == &kPhoneNarrow || &form == &kPhoneLandscape;
  const auto [projects, project] = signUpWithWarehouse(*app, form.size);
  ASSERT_FALSE(project.uid.isEmpty());
  const auto pages = [&] { return projects->pageLists().of(project.uid).state().pages; };
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !pages().front().measurements.empty(); }));
  const ProjectPage page = pages().front();

  // The canvas over the page with its run.
  CanvasProviders &providers = app->container().userScope()->get<CanvasProviders>();
  providers.openPage.open(page);
  app->router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, page});
  CanvasSession &session = *app->container().userScope()->get<CanvasScope>().session();
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return canvasShown() && providers.isInitialTransformed.value() &&
           session.canvas().state().allLinearLines.size() == 1;
  })) << app->router().current().location.toStdString();
  checkInThemes("canvas");

  // The save editor, opened as the list's edit opens it, shows Save in the window; its border
  // colour picker fits the window.
  providers.editingMeasurement.set(page.measurements.front());
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);
  MeasurementEditorHost *editor = nullptr;
  const auto saveShown = [&] {
    editor = app->findShown<MeasurementEditorHost>();
    if (!editor || !editor->saveButton()->isVisible())
      return false;
    QWidget *save = editor->saveButton();
    const QRect inWindow(save->mapTo(&app->window(), QPoint(0, 0)), save->size());
    return app->window().rect().contains(inWindow) &&
           save->visibleRegion().boundingRect() == save->rect();
  };
  auto *sheet = app->findShown<PhoneBottomSheet>();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return saveShown() && !(sheet && sheet->isAnimating()); }))
      << (editor ? editor->saveButton()->mapTo(&app->window(), QPoint(0, 0)).y() : -1);
  checkInThemes("editor");
  auto *border = editor->findChild<MeasurementOptionRow *>();
  ASSERT_NE(border, nullptr);
  RealApp::click(border->swatch());
  QWidget *picker = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (picker = app->find("colorPicker")); }));
  checkInThemes("color_picker");
  ModalOverlay::pop(picker);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->find("colorPicker"); }));
  providers.draggableSheetMode.set(MeasurementSheetMode::viewing);
  providers.editingMeasurement.set(std::nullopt);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->findShown<MeasurementEditorHost>(); }));

  if (form.touch) {
    // A tool's panel with "Add Point" and "Done", its description whole: the longest, then the
    // count's.
    for (const CanvasMeasurmentType tool :
         {CanvasMeasurmentType::setScale, CanvasMeasurmentType::countMarker}) {
      session.canvas().setMode(tool);
      ASSERT_TRUE(RealApp::pumpUntil([&] {
        auto *panel = app->findShown<CanvasMeasureToolPanel>();
        return panel && panel->shownState() &&
               panel->shownState()->description == kCanvasMeasureModeConfigs.at(tool).description;
      }));
      checkInThemes(tool == CanvasMeasurmentType::setScale ? "scale_panel" : "tool_panel");
      session.canvas().setMode(CanvasMeasurmentType::idle);
      ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->findShown<CanvasMeasureToolPanel>(); }));
    }

    // The page chooser: a menu on the phone (checked while it runs), a dialog on a tablet.
    CanvasHeaderTopBar *header = touchHeader();
    ASSERT_NE(header, nullptr);
    bool checked = false;
    QTimer::singleShot(0, header, [&] {
      QMenu *menu = header->pageMenu();
      if (menu)
        RealApp::pumpUntil([&] { return menu->isVisible(); });
      QWidget *dialog = menu ? nullptr : app->find("tabletPageSelectorDialog");
      checkInThemes("page_chooser", menu);
      checked = true;
      if (menu)
        menu->close();
      else if (dialog)
        ModalOverlay::pop(dialog);
    });
    header->openPageChooser();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return checked; }));
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->find("tabletPageSelectorDialog"); }));

    // The Scale tool's two ways to set a scale, the page having none.
    touchCore()->selectTool(CanvasMeasurmentType::setScale);
    QWidget *options = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] { return (options = app->find("setScaleOptionSheet")); }));
    checkInThemes("scale_options");
    // Its points form, which scrolls where the window is short for it.
    RealApp::click(app->find("scale_points_option"));
    QWidget *scaleForm = nullptr;
    ASSERT_TRUE(
        RealApp::pumpUntil([&] { return (scaleForm = app->find("setCanvasScaleFormView")); }));
    checkInThemes("scale_form");
    ModalOverlay::pop(scaleForm);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->find("setCanvasScaleFormView"); }));
    if (QWidget *still = app->find("setScaleOptionSheet"))
      ModalOverlay::pop(still);
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !app->find("setScaleOptionSheet"); }));
  }

  // The calculator over the page; a wall raised on the run there.
  app->router().push(calculatorNativePath(project.uid, page.uid));
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return app->findShown<CalculatorScreenTouch>() || app->findShown<CalculatorScreenDesktop>();
  })) << app->router().current().location.toStdString();
  RealApp::settle();
  if (!canvasOnly)
    checkInThemes("calculator");
  CalculatorProviders &calculator =
      *app->container().userScope()->get<CalculatorScope>().providers();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return calculator.pagePricingDoc(page).has_value(); }));
  runTask(calculator.pricingActions().setWallHeight("run-1", 8));

  // Back on the canvas the run's list row carries its wall, on every form.
  app->router().pop();
  ASSERT_TRUE(RealApp::pumpUntil([&] { return canvasShown(); }));
  if (auto *phone = app->findShown<CanvasScreenMobile>())
    phone->sheet()->jumpTo(0.65);
  const auto wallRowShown = [&] {
    for (const QWidget *row : app->window().findChildren<QWidget *>())
      if (row->isVisible() && row->toolTip() == "Doors and windows are not deducted.")
        return true;
    return false;
  };
  ASSERT_TRUE(RealApp::pumpUntil(wallRowShown));
  checkInThemes("canvas_walls");
  if (canvasOnly)
    return;

  // The create-project sheet over the projects.
  app->router().go("/project");
  QWidget *create = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    create = app->find(form.touch ? "fab-projects" : "newProjectButton");
    return create != nullptr;
  }));
  RealApp::settle();
  RealApp::click(create);
  ASSERT_TRUE(RealApp::pumpUntil([&] { return app->find("createProjectSheet") != nullptr; }));
  RealApp::settle();
  checkInThemes("create_project");
}

// The sheets that hold fields on the touch forms, however short the window (a phone on its side):
// scrolled to, each field and button shows whole and as high as it asks. The project's edit form,
// from the project's screen and from its actions, and the help sheet over the canvas.
class FieldSheetLook : public ScreenFitLook {};

TEST_P(FieldSheetLook, EachFieldAndButtonOfASheetShowsWholeOnceScrolledTo) {
  const Form &form = *GetParam();
  const auto [projects, project] = signUpWithWarehouse(*app, form.size);
  ASSERT_FALSE(project.uid.isEmpty());
  const auto expectInReach = [&](const char *name) {
    QWidget *sheet = nullptr;
    ASSERT_TRUE(RealApp::pumpUntil([&] { return (sheet = app->find(name)); })) << name;
    for (const QString &fault : controlsOutOfReach(sheet))
      ADD_FAILURE() << name << ": " << fault.toStdString();
  };

  const bool phone = form.size.width() < 600 || form.size.height() < 600;
  if (phone)
    app->router().pushNamed("/project_detail", {}, project);
  else
    app->router().go("/project/detail", project);
  ProjectDetailScreenView *detail = nullptr;
  ASSERT_TRUE(
      RealApp::pumpUntil([&] { return (detail = app->findShown<ProjectDetailScreenView>()); }));
  RealApp::click(detail->editButton());
  expectInReach("editProjectView");
  checkInThemes("edit_project");
  ModalOverlay::pop(app->find("editProjectView"));
  RealApp::click(detail->moreButton());
  auto *actions = app->await<ProjectActionsSheet>("projectActionsSheet");
  ASSERT_NE(actions, nullptr);
  RealApp::click(actions->editTile());
  expectInReach("editProjectView");
  while (auto *modal = app->findShown<ModalOverlay>())
    modal->finish({});

  const ProjectPage page = projects->pageLists().of(project.uid).state().pages.front();
  app->container().userScope()->get<CanvasProviders>().openPage.open(page);
  app->router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, page});
  ASSERT_TRUE(RealApp::pumpUntil([&] { return touchCore() != nullptr; }));
  touchCore()->openHelp();
  expectInReach("helpCenterSheet");
  checkInThemes("help");
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldSheetLook,
                         ::testing::Values(&kPhone, &kPhoneNarrow, &kPhoneLandscape,
                                           &kTabletPortrait, &kTabletLandscape),
                         [](const auto &info) { return std::string(info.param->name); });

INSTANTIATE_TEST_SUITE_P(Forms, ScreenFitLook,
                         ::testing::Values(&kDesktop, &kPhone, &kPhoneNarrow, &kPhoneLandscape,
                                           &kTabletPortrait, &kTabletLandscape),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
} // namespace tavrin::test

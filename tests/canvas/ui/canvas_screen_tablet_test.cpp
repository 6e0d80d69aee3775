// The tablet canvas screen over the canvas session: the rail's tools, the editor card, the page
// chooser of the header and switching pages with editors open.
#include "accounts/model/onboarding.h"
#include "app/model/app_container.h"
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/screen_registry.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/model/file_measurements_local_notifier.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/canvas_tool_tour.h"
#include "canvas/ui/canvas_widget_mobile.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/scale_sheets.h"
#include "canvas_fakes.h"
#include "measurement_fixtures.h"
#include "shared/ui/onboarding_overlay.h"
#include "shared/ui/share_sheet_request.h"
#include "shared/ui/toolbar_button.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

constexpr QSize kTablet{1024, 1366};

// The result of the wait itself is dropped. The condition is asked again after three more event
// passes, so one that held only briefly counts as false. Since it runs many times, a condition
// that assigns a pointer, as several below do, leaves the pointer from its last call.
bool pumpTabletUntil(const std::function<bool()> &done) {
  test::waitUntil(done);
  for (int pass = 0; pass < 3; ++pass)
    QCoreApplication::processEvents();
  return done();
}

// Two calls with the same arguments give equal notes, which lets a session below start with a
// draft that matches its original.
CanvasMeasurement note(const QString &uid, const QString &text) {
  return {.uid = uid,
          .measurementType = CanvasMeasurmentType::note,
          .points = {QPointF(300, 300)},
          .pointCount = 1,
          .noteConfig = {.content = text}};
}

// Each test gets its own started session from the constructor, but the window stays empty until a
// test calls open() or fills it itself.
struct TabletScreenTest : public ::testing::Test, protected SessionRig {
  TabletScreenTest() {
    scope->start(CanvasSessionServices{
        *rows.db, renderer, providers, pageStore, snackbar, connectivity,
        MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, clock, random});
  }
  // The tablet screen over `page` in a tablet-sized window, its page loaded.
  CanvasScreenTablet &open(ProjectPage page, const ScreenRegistry *screens = nullptr) {
    // Cleared first so that the wait below is met by this screen fitting its page, not by a value
    // left from before.
    providers.isInitialTransformed.set(false);
    auto *screen = new CanvasScreenTablet(
        CanvasTouchServices{.canvas = *scope, .snackbar = snackbar, .screens = screens}, Project{},
        std::move(page));
    // The window takes the raw screen pointer and nothing here deletes it, so the returned
    // reference is good only while `window` stands.
    window = std::make_unique<LayoutSpecScope>(screen);
    window->resize(kTablet);
    window->show();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed wait the test therefore carries on with a screen that may
    // not be ready.
    EXPECT_TRUE(pumpTabletUntil([this] { return providers.isInitialTransformed.value(); }));
    return *screen;
  }

  MobileTarget mobile;
  std::unique_ptr<CanvasScope> scope = std::make_unique<CanvasScope>();
  // Declared last so that it is destroyed first: the screen in it works on `scope` and on the
  // rig's providers, which must still be there while it closes.
  std::unique_ptr<LayoutSpecScope> window;
};

} // namespace

TEST_F(TabletScreenTest, TheRailNamesTheTourAnchorsAndTheHeaderItsShareButton) {
  CanvasScreenTablet &screen = open(planPage("g1", {}));
  for (const char *name :
       {"canvas_scale", "canvas_linear", "canvas_area", "canvas_count", "canvas_calculator_pill"})
    EXPECT_NE(screen.rail()->findChild<ToolbarButton *>(name), nullptr) << name;
  EXPECT_EQ(screen.rail()->calculatorButton()->objectName(), "canvas_calculator_pill");
  EXPECT_EQ(screen.header()->shareButton()->objectName(), "canvas_share_button");
  // The five names above plus one further button. A tool added to the rail changes this count.
  EXPECT_EQ(screen.rail()->findChildren<ToolbarButton *>().size(), 6);
}

TEST_F(TabletScreenTest, LinearBeforeAScaleAsksForOneWhileCountStartsAtOnce) {
  CanvasScreenTablet &screen = open(planPage("g1", {}));
  screen.rail()->button(CanvasMeasurmentType::linearMeasurement)->click();
  EXPECT_TRUE(
      pumpTabletUntil([&] { return window->findChild<CanvasScaleNotSetView *>() != nullptr; }));
  // Checked after the wait, when the tap has had its full effect: the question came up in place of
  // the tool, not on top of a started one.
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::idle);
  ModalOverlay::pop(window->findChild<CanvasScaleNotSetView *>());
  screen.rail()->button(CanvasMeasurmentType::countMarker)->click();
  // No pumping between the tap and this check, so the mode has to change within the click itself.
  EXPECT_EQ(scope->session()->canvas().state().mode, CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(screen.rail()->button(CanvasMeasurmentType::countMarker)->isSelected());
}

// Both sessions are open at once, and the single card has to choose: the label editor wins over
// the note, although the note session was set first and is still there.
TEST_F(TabletScreenTest, LabelAndNoteSessionsShowTheLabelEditorUnderTheNoteCap) {
  const CanvasMeasurement line = linearRun({{400, 400}, {1400, 900}});
  CanvasScreenTablet &screen = open(planPage("g1", {line, note("n1", "Door")}));
  providers.measurementNoteEditor.set(
      MeasurementNoteEditorSession{note("n1", "Door"), note("n1", "Door"), false});
  providers.measurementLabelEditor.set(MeasurementLabelEditorSession{line, line});
  ASSERT_TRUE(pumpTabletUntil([&] { return screen.editorCard() != nullptr; }));
  EXPECT_EQ(screen.editorKind(), FloatingPanelKind::labelEditor);
  EXPECT_LE(screen.editorCard()->width(), 330);
  EXPECT_LE(screen.editorCard()->height(), 560);
}

TEST_F(TabletScreenTest, TheEditorCardKeepsItsDraggedPlace) {
  const CanvasMeasurement line = linearRun({{400, 400}, {1400, 900}});
  CanvasScreenTablet &screen = open(planPage("g1", {line}));
  providers.measurementLabelEditor.set(MeasurementLabelEditorSession{line, line});
  // Waits for a visible card, not just an existing one, so that the position read next is the one
  // it was laid out at.
  ASSERT_TRUE(
      pumpTabletUntil([&] { return screen.editorCard() && screen.editorCard()->isVisible(); }));
  const QPoint before = screen.editorCard()->pos();
  // The drag goes straight to the placement instead of through mouse events. The accessor hands
  // out a const reference, hence the cast.
  FloatingPanelPlacement &placement =
      const_cast<FloatingPanelPlacement &>(screen.editorPlacement());
  placement.dragStart(QPointF(500, 500), QSizeF(kTablet));
  placement.dragUpdate(QPointF(300, 400), QSizeF(kTablet));
  placement.dragEnd();
  providers.measurementLabelEditor.set(std::nullopt);
  // The first card must be gone before the session is set again. Otherwise the next wait would be
  // met by the old card and prove nothing about a reopened one.
  ASSERT_TRUE(pumpTabletUntil([&] { return screen.editorCard() == nullptr; }));
  providers.measurementLabelEditor.set(MeasurementLabelEditorSession{line, line});
  ASSERT_TRUE(pumpTabletUntil([&] { return screen.editorCard() != nullptr; }));
  // The pointer went from (500, 500) to (300, 400), a move of (-200, -100), so the new card opens
  // 200 to the left of and 100 above the first. The placement belongs to the screen and outlives
  // the card.
  EXPECT_EQ(screen.editorCard()->pos(), before - QPoint(200, 100));
}

TEST_F(TabletScreenTest, SwitchingPagesDropsTheOpenEditorsUnwrittenAndLeavesTheOtherPage) {
  const CanvasMeasurement line = linearRun({{400, 400}, {1400, 900}});
  CanvasScreenTablet &screen = open(planPage("g1", {line, note("n1", "Door")}));
  ProjectPage other = planPage("g2", {note("n2", "Stair")});
  pageStore.pages.push_back(other);
  CanvasMeasurement edited = note("n1", "Door moved");
  // The session opens with equal notes, and the draft update then makes it differ, so there is an
  // unsaved text that the switch could wrongly write.
  providers.measurementNoteEditor.set(
      MeasurementNoteEditorSession{note("n1", "Door"), note("n1", "Door"), false});
  screen.core().handlers().updateNoteEditorDraft(edited);
  CanvasMeasurement renamed = line;
  renamed.label = "Wall A";
  providers.measurementLabelEditor.set(MeasurementLabelEditorSession{line, renamed});
  providers.editingMeasurement.set(line);
  providers.draggableSheetMode.set(MeasurementSheetMode::editing);

  // At this point a changed note, a renamed line, an edited measurement and the editing sheet mode
  // are all pending on g1.
  runTask(screen.core().goToPage(other));

  EXPECT_FALSE(providers.measurementNoteEditor.value());
  EXPECT_FALSE(providers.measurementLabelEditor.value());
  EXPECT_FALSE(providers.editingMeasurement.value());
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::viewing);
  // Dropping the editors is not enough: neither "Door moved" nor "Wall A" may have reached the
  // store on the way out.
  EXPECT_TRUE(pageStore.measurementWrites.empty());
  ASSERT_TRUE(providers.activePage.value());
  EXPECT_EQ(providers.activePage.value()->uid, "g2");
  const CanvasState &state = scope->session()->canvas().state();
  // Fatal on a wrong size, because front() on an empty list is undefined. The one note has to be
  // g2's own, with its text untouched by the draft from g1.
  ASSERT_EQ(state.allNotes.size(), 1u);
  EXPECT_EQ(state.allNotes.front().uid, "n2");
  EXPECT_EQ(state.allNotes.front().noteConfig.content, "Stair");
  EXPECT_TRUE(state.allLinearLines.empty());
}

TEST_F(TabletScreenTest, TheTabletChooserHandsTheChosenPageOrNothing) {
  const std::vector<ProjectPage> pages{planPage("g3", {}), planPage("g2", {}), planPage("g1", {})};
  std::vector<QString> selected;
  int canceled = 0;
  CanvasHeaderCallbacks callbacks;
  callbacks.onPageSelected = [&](const ProjectPage &page) { selected.push_back(page.uid); };
  callbacks.onPageMenuCanceled = [&] { ++canceled; };
  auto *header = new CanvasHeaderTopBar(callbacks, nullptr);
  // The header is tested alone, without a screen. The host is declared after the callbacks'
  // captured variables, so it is destroyed before them.
  LayoutSpecScope host(header);
  host.resize(kTablet);
  host.show();
  header->setPages(pages, pages[2]);
  header->setTitle("Sheet 1");

  header->pageChip()->click();
  TabletPageSelectorDialog *dialog = nullptr;
  ASSERT_TRUE(
      pumpTabletUntil([&] { return (dialog = host.findChild<TabletPageSelectorDialog *>()); }));
  // Rows follow the order of `pages`, counted from zero: row 1 is g2, while the open page g1 is at
  // index 2.
  dialog->row(1)->click();
  ASSERT_TRUE(pumpTabletUntil([&] { return !selected.empty(); }));
  EXPECT_EQ(selected, std::vector<QString>{"g2"});

  // A dialog that has closed may still be a child of the host for a while, so a plain findChild
  // could return the old one. Only a visible dialog counts here.
  const auto shownDialog = [&]() -> TabletPageSelectorDialog * {
    for (auto *shown : host.findChildren<TabletPageSelectorDialog *>())
      if (shown->isVisible())
        return shown;
    return nullptr;
  };
  ASSERT_TRUE(pumpTabletUntil([&] { return shownDialog() == nullptr; }));
  header->pageChip()->click();
  ASSERT_TRUE(pumpTabletUntil([&] { return (dialog = shownDialog()) != nullptr; }));
  dialog->closeButton()->click();
  ASSERT_TRUE(pumpTabletUntil([&] { return canceled == 1; }));
  // Closing reports a cancel and no page: the list still holds just the g2 chosen before.
  EXPECT_EQ(selected.size(), 1u);
  EXPECT_FALSE(header->undoButton()->isEnabled());
}

TEST_F(TabletScreenTest, TheTourAtStepEightPointsAtTheRailsCalculatorAndHidesWithATool) {
  MemoryOnboardingStorage storage;
  OnboardingController onboarding(storage);
  runTask(onboarding.maybeStart());
  runTask(onboarding.goTo(8));
  AppContainer container;
  // The builder is registered before switchUser, so that the scope set up for u1 exposes the
  // controller to the screen.
  container.addUserScopeBuilder(
      [&](AppContainer &user, const QString &) { user.expose<OnboardingController>(onboarding); });
  container.switchUser(QString("u1"));
  providers.isInitialTransformed.set(false);
  // Built by hand because open() passes no container, and the tour's controller is reached through
  // it.
  auto *screen = new CanvasScreenTablet(
      CanvasTouchServices{.canvas = *scope, .snackbar = snackbar, .container = &container},
      Project{}, planPage("g1", {}));
  window = std::make_unique<LayoutSpecScope>(screen);
  window->resize(kTablet);
  window->show();
  ASSERT_NE(screen->tour(), nullptr);
  OnboardingOverlay *overlay = screen->tour()->overlay();
  ASSERT_TRUE(pumpTabletUntil([&] { return overlay->isTourVisible(); }));
  // The index and the counter differ: the overlay stands at its own index 5 while the bubble below
  // shows step 8 of 12.
  EXPECT_EQ(overlay->currentIndex(), 5);
  QWidget *calculator = screen->rail()->calculatorButton();
  // The button's corner is taken to global coordinates and back into the overlay's, since the two
  // widgets have different origins. The hole must match the button exactly, with no margin.
  EXPECT_EQ(overlay->holeRect(),
            QRectF(overlay->mapFromGlobal(calculator->mapToGlobal(QPoint(0, 0))),
                   QSizeF(calculator->size())));
  EXPECT_EQ(overlay->bubble()->findChild<QLabel *>("onboardingCounter")->text(), "8/12");
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    // The condition is true from the start; the call is made for its event passes, which let the
    // new theme reach the widgets before the grab.
    pumpTabletUntil([] { return true; });
    EXPECT_FALSE(
        grabToPng(*window, QString("canvas_tour_tablet_calculator_") + (dark ? "dark" : "light"))
            .path.isEmpty());
  }
  // The theme applies to the whole application, so it is put back for whatever runs next.
  AppTheme::light().apply();
  // A tool's add-point panel takes the tools away from the tour.
  overlay->dismiss();
  runTask(onboarding.goTo(7));
  ASSERT_TRUE(pumpTabletUntil([&] { return overlay->isTourVisible(); }));
  screen->rail()->button(CanvasMeasurmentType::countMarker)->click();
  EXPECT_TRUE(pumpTabletUntil([&] { return !overlay->isTourVisible(); }));
  // The storage, controller and container are locals and would be destroyed before the fixture's
  // window. The screen uses them, so it has to go first.
  window.reset();
}

TEST_F(TabletScreenTest, ShareShowsTheRegisteredSheetForTheCanvasAndOnlyItsOwnCloseEndsIt) {
  ShareSheetRequest asked;
  ScreenRegistry screens;
  screens.add(CanvasTouchScreenCore::kShareSheet, [&](const RouteContext &context) {
    // The any_cast throws if the screen passes any other type as the route's extra, so this line
    // also checks what is handed over.
    asked = std::any_cast<ShareSheetRequest>(context.extra);
    auto *sheet = new QWidget;
    sheet->setObjectName("shareSheet");
    sheet->setMinimumSize(300, 200);
    return sheet;
  });
  CanvasScreenTablet &screen = open(planPage("g1", {}), &screens);
  screen.header()->shareButton()->click();
  QWidget *sheet = nullptr;
  ASSERT_TRUE(
      pumpTabletUntil([&] { return (sheet = window->findChild<QWidget *>("shareSheet")); }));
  auto *canvas = qobject_cast<CanvasWidgetMobile *>(screen.canvasWidget());
  ASSERT_NE(canvas, nullptr);
  // The boundary is the inner drawing canvas, not the widget around it or the whole screen.
  EXPECT_EQ(asked.boundary.data(), static_cast<QWidget *>(canvas->canvas()));
  ModalOverlay *overlay = ModalOverlay::of(sheet);
  ASSERT_NE(overlay, nullptr);
  // The point lies in the corner of the overlay, away from the sheet. A tap there must leave the
  // sheet in the same overlay, as the check after it shows.
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5)); // the barrier
  QCoreApplication::processEvents();
  EXPECT_EQ(ModalOverlay::of(sheet), overlay);
  // Popping may delete the sheet or merely hide it. The QPointer turns null on deletion, so the
  // wait can accept either without touching a dead widget.
  const QPointer<QWidget> shown(sheet);
  ModalOverlay::pop(sheet);
  EXPECT_TRUE(pumpTabletUntil([&] { return !shown || !shown->isVisible(); }));
}

TEST_F(TabletScreenTest, ShareDoesNothingWithoutARegisteredSheet) {
  CanvasScreenTablet &screen = open(planPage("g1", {}));
  screen.header()->shareButton()->click();
  QCoreApplication::processEvents();
  // Looks for any overlay at all, so an empty modal opened without a sheet would fail too.
  EXPECT_EQ(window->findChild<ModalOverlay *>(), nullptr);
}

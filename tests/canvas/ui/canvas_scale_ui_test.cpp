/*
 * Drives the scale dialogs and the measuring tool panel through real widgets over a canvas session
 * built from fakes. A choice made in the toolbar opens a sheet, the sheet leads to a form, and the
 * form either sets the factor from a ratio or puts the canvas into a mode that waits for two
 * clicks. The tests then read the result from the canvas state, the toolbar badge and the shared
 * providers. Closed dialogs are deleted through the event loop, so the loop has to run before a
 * test looks for what is still open. The theme belongs to the application, so tests that change it
 * put the light one back.
 */
#include "app/model/layout_spec.h"
#include "app/ui/app_theme.h"
#include "app/ui/modals.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_scope.h"
#include "canvas/ui/canvas_bottom_toolbar_desktop.h"
#include "canvas/ui/canvas_measure_tool_panel_desktop.h"
#include "canvas/ui/canvas_screen_desktop.h"
#include "canvas/ui/canvas_widget_desktop.h"
#include "canvas/ui/directional_pad.h"
#include "canvas/ui/interactive_canvas.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/scale_sheets.h"
#include "canvas/ui/suffix_input.h"
#include "canvas_fakes.h"
#include "geometry/measurement_utils.h"
#include "measurement_fixtures.h"
#include "screen_checks.h"
#include "shared/ui/toolbar_button.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

const QString kShots = "canvas-scale/";

bool pumpUntil(const std::function<bool()> &done) { return test::waitUntil(done); }

// Closed dialogs are deleted with deferred delete events, which processEvents alone may leave in
// the queue, so they are sent explicitly. Several passes are made because handling one event can
// post another.
void settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Looks through each top-level window for its first descendant of type T and returns it if it is
// visible. A hidden first match ends the search in that window, and a window that is itself a T is
// not matched. Returns null when nothing is open, which the tests also use to prove that a dialog
// has closed.
template <typename T> T *findOpen() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *found = top->findChild<T *>(); found && found->isVisible())
      return found;
  return nullptr;
}

// A PDF page without stored geometry or scale. The file has to be in the plans directory given at
// build time.
ProjectPage pdfPage() {
  ProjectPage page;
  page.uid = "pdf1";
  page.projectUID = "p1";
  page.localPath = QDir(TAVRIN_PLANS_DIR).filePath("plan-set-3.pdf");
  page.type = ProjectFileType::pdf;
  page.pdfPageIndex = 1;
  return page;
}

// A page whose stored geometry offers the direct ratio, in `system`.
ProjectPage geometryPage(MeasurementSystem system) {
  // At 72 points to the inch, 2592 × 1728 points is a 36 × 24 inch sheet. With one pixel per
  // point, one pixel is 1/72 of a drawing inch.
  ProjectPage page = pdfPage();
  page.pxPerPdfPoint = 1.0;
  page.pdfPageWidthPts = 2592;
  page.pdfPageHeightPts = 1728;
  page.measurementSystem = system;
  return page;
}

// The rig is a base class and the scope a member, so the scope is destroyed before the fakes its
// session refers to.
struct ScaleUiTest : public ::testing::Test, protected SessionRig {
  ScaleUiTest() {
    // The screenshots go into a subfolder, which has to exist before the first one is written.
    QDir(QCoreApplication::applicationDirPath() + "/screenshots").mkpath("canvas-scale");
    scope->start(CanvasSessionServices{
        *rows.db, renderer, providers, pageStore, snackbar, connectivity,
        MeasurementSystem::imperial,
        FileProcessingNotifier::Options{.cacheDirectory = cache.path()}, clock, random});
  }
  // Runs before the scope is destroyed, so widgets waiting for deletion still find their session
  // while they go.
  ~ScaleUiTest() override { settle(); }

  std::unique_ptr<CanvasScreenDesktop> open(ProjectPage page) {
    // Cleared first, because a true value left by an earlier page would end the wait below before
    // this page is ready.
    providers.isInitialTransformed.set(false);
    auto screen = std::make_unique<CanvasScreenDesktop>(*scope, nullptr, nullptr, nullptr, snackbar,
                                                        Project{}, std::move(page));
    screen->resize(1280, 820);
    screen->show();
    // Waits for the picture as well as the fit, since a ratio cannot be set without a loaded
    // picture. A timeout is recorded as a failure but the screen is still returned.
    EXPECT_TRUE(pumpUntil([&] {
      return providers.isInitialTransformed.value() &&
             scope->session()->fileProcessing().state().background.has_value();
    }));
    return screen;
  }
  CanvasSession &canvasSession() { return *scope->session(); }
  CanvasLocalNotifier &canvas() { return scope->session()->canvas(); }
  ScaleServices services() { return {*scope->session(), snackbar}; }

  // Clicks at a point given in canvas coordinates. The current transformation maps it to the view,
  // so the same point is hit whatever the zoom and pan. The held buttons differ between the two
  // events: left during the press, none on release.
  void clickCanvas(CanvasScreenDesktop &screen, QPointF canvasPoint) {
    QWidget *view = screen.canvasWidget()->canvas();
    const QPointF at = canvas().transformationController().value().map(canvasPoint);
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(view, &event);
    }
  }
  // Types through key events so that the field's filter and validation run as they do for a user.
  // An empty text just clears the field.
  void type(SetCanvasScaleFormView &form, ScaleField field, const QString &text) {
    QLineEdit *edit = form.field(field)->lineEdit();
    if (!edit->text().isEmpty()) { // cleared as a user would
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
    }
    QTest::keyClicks(edit, text);
  }

  std::unique_ptr<CanvasScope> scope = std::make_unique<CanvasScope>();
};

} // namespace

// Typing brings one character at a time while a paste brings the whole text in one change, so both
// ways in are checked against the same table.
TEST_F(ScaleUiTest, SuffixInputDropsWhatItDoesNotTake) {
  const struct {
    // With neither flag the point is dropped and its digits close up, so "1.5" becomes "15".
    bool decimal, fraction;
    const char *typed;
    const char *kept;
  } cases[] = {{false, false, "a1.5b", "15"},
               {true, false, "a1.5b/", "1.5"},
               {false, true, "x1.½/8", "1½/8"},
               {true, true, "x0.25½/8", "0.25½/8"}};
  for (const auto &c : cases) {
    SuffixInput typedInto("", "", "in", c.decimal, c.fraction, {}, "Field");
    QTest::keyClicks(typedInto.lineEdit(), QString::fromUtf8(c.typed));
    EXPECT_EQ(typedInto.text(), QString::fromUtf8(c.kept)) << c.typed;
    SuffixInput pastedInto("", "", "in", c.decimal, c.fraction, {}, "Field");
    pastedInto.lineEdit()->insert(QString::fromUtf8(c.typed)); // what a paste does
    EXPECT_EQ(pastedInto.text(), QString::fromUtf8(c.kept)) << c.typed;
  }
  SuffixInput required(
      "", "", "ft", true, false, [](const QString &text) { return requiredNumber(text); }, "Feet");
  AppTheme::light().apply(); // under the application's field style the box keeps its height
  required.show();
  EXPECT_EQ(required.lineEdit()->height(), SuffixInput::kHeight);
  EXPECT_EQ(required.errorText(), ""); // nothing shows before the user typed
  QTest::keyClicks(required.lineEdit(), "3");
  // Deleting the one character leaves the text empty again, but the field has now been edited, so
  // the error appears.
  QTest::keyClick(required.lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(required.errorText(), "Required");
}

// One form is kept through the whole test, so each step starts from what the step before left in
// the fields.
TEST_F(ScaleUiTest, TheByPointsFormValidatesPreviewsAndWarns) {
  // The form needs an open page before its button can be enabled, as the last part of this test
  // shows.
  providers.openPage.open(geometryPage(MeasurementSystem::imperial));
  SetCanvasScaleFormView form(ScaleFormMode::calibrateByPoints, services(), nullptr);
  form.show();
  // The feet field is still empty, and it is a required one.
  EXPECT_FALSE(form.setScaleButton()->isEnabled());
  type(form, ScaleField::major, "36");
  type(form, ScaleField::minor, "6");
  type(form, ScaleField::fraction, "1/8");
  EXPECT_TRUE(form.setScaleButton()->isEnabled());
  // 36 + 6/12 + 0.125/12 = 36.5104 ft, shown with two decimals.
  EXPECT_EQ(form.preview()->text(), QString::fromUtf8("36′ 6 1/8″  ·  36.51 ft"));
  EXPECT_FALSE(form.warning()->isVisibleTo(&form));

  // 3 ft 15 in would be taken as 4 ft 3 in, which is the reading the warning is there to point
  // out.
  type(form, ScaleField::major, "3");
  type(form, ScaleField::minor, "15");
  type(form, ScaleField::fraction, "");
  EXPECT_TRUE(form.warning()->isVisibleTo(&form));
  EXPECT_TRUE(form.warning()->text().endsWith("If the plan says 3.15 ft, enter that in Feet."));

  // The inches still hold 15, yet the warning goes: without feet there is no number to join them
  // to, and the required error takes over.
  type(form, ScaleField::major, "");
  EXPECT_FALSE(form.setScaleButton()->isEnabled());
  EXPECT_EQ(form.field(ScaleField::major)->errorText(), "Required");
  EXPECT_FALSE(form.warning()->isVisibleTo(&form));
  // A disabled button ignores the click, so the canvas must not enter the scale mode.
  QTest::mouseClick(form.setScaleButton(), Qt::LeftButton);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);

  providers.openPage.open(std::nullopt); // no open page: nothing to set a scale on
  SetCanvasScaleFormView without(ScaleFormMode::calibrateByPoints, services(), nullptr);
  QTest::keyClicks(without.field(ScaleField::major)->lineEdit(), "14");
  EXPECT_FALSE(without.setScaleButton()->isEnabled());
}

// Follows the whole by-points path: toolbar, option sheet, form, then two clicks on the canvas
// that give the typed length its pixel distance.
TEST_F(ScaleUiTest, ByPointsThenTwoClicksCalibrateAndCloseBothDialogs) {
  const auto screen = open(pdfPage());
  ToolbarButton *scaleButton = screen->toolbar()->button(CanvasMeasurmentType::setScale);
  EXPECT_FALSE(screen->toolbar()->scaleIcon()->hasBadge());
  QTest::mouseClick(scaleButton, Qt::LeftButton);
  auto *sheet = findOpen<SetScaleOptionSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->ratioTile(), nullptr); // the loaded PDF page knows its geometry
  sheet->pointsTile()->click();
  auto *form = findOpen<SetCanvasScaleFormView>();
  ASSERT_NE(form, nullptr);
  type(*form, ScaleField::major, "14");
  QTest::mouseClick(form->setScaleButton(), Qt::LeftButton);
  // Both dialogs must be deleted, not just closed, before the searches below can tell that they
  // are gone.
  settle();
  EXPECT_EQ(findOpen<SetCanvasScaleFormView>(), nullptr);
  EXPECT_EQ(findOpen<SetScaleOptionSheet>(), nullptr);
  // No factor exists yet at this point; the form has passed on the 14 ft and the canvas waits for
  // the two points.
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::setScale);
  ASSERT_NE(screen->toolPanel(), nullptr);
  EXPECT_TRUE(screen->toolPanel()->isVisible());

  // The points are 252 px apart on a level line, so 14 ft / 252 px = 1/18 ft per pixel.
  clickCanvas(*screen, {400, 400});
  clickCanvas(*screen, {652, 400});
  ASSERT_TRUE(canvas().state().scale && canvas().state().scale->uniformFactor);
  EXPECT_NEAR(*canvas().state().scale->uniformFactor, 14.0 / 252, 1e-6);
  EXPECT_TRUE(screen->toolbar()->scaleIcon()->hasBadge());
  // The panel may be gone or merely hidden; both count.
  EXPECT_TRUE(!screen->toolPanel() || !screen->toolPanel()->isVisible()); // the panel goes
}

TEST_F(ScaleUiTest, DirectRatioSetsAQuarterInchToTheFootAndResetClearsIt) {
  const auto screen = open(pdfPage());
  // A quarter inch as a fraction or as a decimal: the point is kept, never dropped.
  for (const char *drawing : {"0.25", "1/4"}) {
    // In the second round a scale is already set, so the same button opens the current scale sheet
    // and not the options. Resetting it brings the options back, and the tool has to be chosen
    // again to reach them.
    screen->toolbar()->handleSelect(CanvasMeasurmentType::setScale);
    if (auto *current = findOpen<CurrentSetScaleSheet>()) {
      QTest::mouseClick(current->resetButton(), Qt::LeftButton);
      ASSERT_TRUE(pumpUntil([&] { return findOpen<CurrentSetScaleSheet>() == nullptr; }));
      screen->toolbar()->handleSelect(CanvasMeasurmentType::setScale);
    }
    auto *sheet = findOpen<SetScaleOptionSheet>();
    ASSERT_TRUE(sheet && sheet->ratioTile());
    sheet->ratioTile()->click();
    auto *form = findOpen<SetCanvasScaleFormView>();
    ASSERT_NE(form, nullptr);
    type(*form, ScaleField::drawing, drawing);
    // Checked before the button is pressed, so a dropped point shows up here and not just as a
    // wrong factor.
    EXPECT_EQ(form->field(ScaleField::drawing)->text(), drawing);
    type(*form, ScaleField::realMajor, "1");
    QTest::mouseClick(form->setScaleButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(canvas().state().scale);
    // A quarter inch to the foot is 4 ft per drawing inch; at 72 px per inch that is 4 / 72 = 1/18
    // ft per pixel.
    EXPECT_NEAR(*canvas().state().scale->uniformFactor, 1.0 / 18, 1e-9) << drawing;
  }
  EXPECT_EQ(findOpen<SetCanvasScaleFormView>(), nullptr);
  EXPECT_EQ(findOpen<SetScaleOptionSheet>(), nullptr);
  ASSERT_TRUE(canvas().state().scale);
  EXPECT_NEAR(*canvas().state().scale->uniformFactor, 1.0 / 18, 1e-9);
  // 252 px × 1/18 ft = 14 ft, so the factor is also proved through the distance a user would read.
  EXPECT_EQ(MeasurementUtils::formatDistance(MeasurementSystem::imperial,
                                             MeasurementUtils::calculateDistanceInFeet(
                                                 {0, 0}, {252, 0}, canvas().state().scale)),
            QString::fromUtf8("14’0’’"));
  EXPECT_TRUE(screen->toolbar()->scaleIcon()->hasBadge());

  screen->toolbar()->handleSelect(CanvasMeasurmentType::setScale);
  auto *current = findOpen<CurrentSetScaleSheet>();
  ASSERT_NE(current, nullptr);
  // The ratio comes back as 0.25″ although the last round typed it as 1/4: it is worked out from
  // the factor, not remembered as text. 1/18 rounds to 0.0556.
  EXPECT_EQ(current->pillTexts(),
            (QStringList{QString::fromUtf8("Ratio 0.25″ = 1 ft"), "Uniform 1px = 0.0556 ft"}));
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    settle();
    // More than 8 colours rules out an empty or single-colour picture; it does not judge the
    // layout.
    EXPECT_GT(grabToPng(*current->window(),
                        kShots + "current_scale_direct_ratio_" + (dark ? "dark" : "light"))
                  .colours,
              8);
  }
  AppTheme::light().apply();
  QTest::mouseClick(current->resetButton(), Qt::LeftButton);
  EXPECT_TRUE(pumpUntil([&] { return findOpen<CurrentSetScaleSheet>() == nullptr; }));
  // The reset has to reach the canvas state, the active page and the toolbar badge; a scale left
  // in one of them would disagree with the others.
  EXPECT_FALSE(canvas().state().scale);
  EXPECT_FALSE(providers.activePage.value()->scale);
  EXPECT_FALSE(screen->toolbar()->scaleIcon()->hasBadge());

  // With the scale gone the linear tool does not start: the mode stays idle and the prompt opens.
  QTest::mouseClick(screen->toolbar()->button(CanvasMeasurmentType::linearMeasurement),
                    Qt::LeftButton);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  auto *prompt = findOpen<CanvasScaleNotSetView>();
  ASSERT_NE(prompt, nullptr);
  prompt->setScaleButton()->click(); // the prompt leads to the by-points form
  auto *promptForm = findOpen<SetCanvasScaleFormView>();
  ASSERT_NE(promptForm, nullptr);
  EXPECT_EQ(promptForm->mode(), ScaleFormMode::calibrateByPoints);
  type(*promptForm, ScaleField::major, "10");
  QTest::mouseClick(promptForm->setScaleButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(findOpen<CanvasScaleNotSetView>(), nullptr);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::setScale);

  // Pressed as a screen reader presses it: the tool is chosen, not just drawn as chosen.
  QAccessibleInterface *count = QAccessible::queryAccessibleInterface(
      screen->toolbar()->button(CanvasMeasurmentType::countMarker));
  // The action interface is checked first because the press below goes through it and not through
  // a mouse event.
  ASSERT_TRUE(count && count->actionInterface());
  EXPECT_EQ(count->role(), QAccessible::Button);
  EXPECT_EQ(count->text(QAccessible::Name), "Count");
  // The checked state has to follow the canvas mode: false while the scale mode is on, true once
  // the press has chosen the count tool.
  EXPECT_FALSE(count->state().checked);
  count->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::countMarker);
  EXPECT_TRUE(screen->toolbar()->button(CanvasMeasurmentType::countMarker)->isSelected());
  EXPECT_TRUE(count->state().checked);
}

// Covers the two ways a direct ratio can be unavailable: the page has no geometry, so the tile is
// missing, or the geometry is there but no picture is loaded, so the form refuses.
TEST_F(ScaleUiTest, AnImagePageOffersNoRatioAndARatioNeedsAPicture) {
  const auto screen = open(planPage("g1", {}));
  screen->toolbar()->handleSelect(CanvasMeasurmentType::setScale);
  auto *sheet = findOpen<SetScaleOptionSheet>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->ratioTile(), nullptr);
  // Popped and settled so that the first sheet is out of the way before the page is changed.
  ModalOverlay::pop(sheet);
  settle();

  // Drops the loaded picture while the page opened next still has stored geometry. That
  // combination lets the form be filled in and fail on submit.
  canvasSession().fileProcessing().clearState();
  providers.openPage.open(geometryPage(MeasurementSystem::imperial));
  SetCanvasScaleFormView form(ScaleFormMode::directRatio, services(), nullptr);
  // The drawing length stays as the form opens it; the real feet alone are enough for the button
  // to act.
  type(form, ScaleField::realMajor, "20");
  QTest::mouseClick(form.setScaleButton(), Qt::LeftButton);
  ASSERT_EQ(snackbar.shown.size(), 1u);
  EXPECT_EQ(snackbar.shown[0], "No raster image loaded.");
  EXPECT_FALSE(isScaleSet(canvas().state().scale));
}

// A single panel object serves every tool in this test, so each block has to leave the canvas
// ready for the next one.
TEST_F(ScaleUiTest, TheToolPanelFollowsTheToolAndItsButtonsAct) {
  const auto screen = open(planPage("g1", {}));
  // A scale is set first, as the linear tool would otherwise stop at the prompt.
  canvas().applyProjectMeasurements({}, uniformScale(0.05), MeasurementSystem::imperial);
  CanvasMeasureToolPanelDesktop *panel = screen->toolPanel();
  QTest::mouseClick(screen->toolbar()->button(CanvasMeasurmentType::linearMeasurement),
                    Qt::LeftButton);
  ASSERT_TRUE(panel->isVisible());
  // A line cannot be finished before it has points.
  EXPECT_FALSE(panel->doneButton()->isEnabled());
  QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
  // The primary button adds a point at the canvas's current aim, so the canvas is moved between
  // presses to keep the two points apart.
  canvas().panCanvas(DpadDirection::right, 100, true);
  QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
  EXPECT_EQ(canvas().state().currentLinePoints.size(), 2u);
  EXPECT_TRUE(panel->doneButton()->isEnabled());
  EXPECT_TRUE(panel->chip()->isVisible());
  EXPECT_TRUE(panel->pad()->isVisible());
  QTest::mouseClick(panel->doneButton(), Qt::LeftButton);
  EXPECT_TRUE(providers.editingMeasurement.value().has_value());
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::editing);
  EXPECT_FALSE(panel->isVisible()); // the save editor takes its place

  // Ends the editing by hand: the measurement is cleared and the sheet goes back to viewing, so
  // the panel can show again for the next tool.
  providers.editingMeasurement.set(std::nullopt);
  canvasSession().pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);
  canvas().setMode(CanvasMeasurmentType::countMarker);
  ASSERT_TRUE(panel->isVisible());
  // Counting works without the directional pad, unlike the line above.
  EXPECT_FALSE(panel->pad()->isVisible());
  EXPECT_EQ(panel->primaryButton()->text(), "Add Count");

  canvas().setMode(CanvasMeasurmentType::areaMeasurement);
  // Three points are placed with a move after each: right, down, up. The up undoes the down, so
  // together with the left move that follows, the moves add up to zero and the aim is back on the
  // first point.
  for (const auto direction : {DpadDirection::right, DpadDirection::down, DpadDirection::up}) {
    QTest::mouseClick(panel->primaryButton(), Qt::LeftButton);
    canvas().panCanvas(direction, 160, true);
  }
  canvas().panCanvas(DpadDirection::left, 160, true); // back over the first point
  // The button's meaning depends on the aim: over the first point it closes the outline and no
  // longer adds a point.
  ASSERT_EQ(panel->primaryButton()->text(), "Close Shape");
  QTest::mouseClick(panel->primaryButton(), Qt::LeftButton); // the outline goes to the editor
  ASSERT_TRUE(providers.editingMeasurement.value().has_value());
  EXPECT_EQ(providers.editingMeasurement.value()->measurementType,
            CanvasMeasurmentType::areaMeasurement);
  EXPECT_EQ(providers.draggableSheetMode.value(), MeasurementSheetMode::editing);
  providers.editingMeasurement.set(std::nullopt);
  canvasSession().pageMeasurements().setMeasurementSheetMode(MeasurementSheetMode::viewing);

  // Enters the two-click calibration for 14 ft directly, without the form. No point is placed yet,
  // so Done stays disabled and Close has to lead back to idle.
  canvas().startUniformScaleMode(14, std::nullopt, 0, std::nullopt);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::setScale);
  EXPECT_FALSE(panel->doneButton()->isEnabled());
  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  EXPECT_EQ(canvas().state().mode, CanvasMeasurmentType::idle);
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(ScaleUiTest, ChipCollapsesToTheTotalWhenNarrow) {
  MeasurementValueChip chip({.fontSize = 13, .borderRadius = 999, .collapseToSecondary = true});
  chip.setTexts("12’6’’", std::optional<QString>("148’11’’"));
  chip.resize(chip.sizeHint());
  EXPECT_FALSE(chip.showsSecondaryOnly());
  // 30 px under the wished width is too narrow for both texts, so the chip gives up the first and
  // keeps the total.
  chip.resize(chip.sizeHint().width() - 30, chip.height());
  EXPECT_TRUE(chip.showsSecondaryOnly());
  // A second text of nothing but spaces counts as none.
  chip.setTexts("12’6’’", std::optional<QString>("   "));
  EXPECT_FALSE(chip.secondaryText());
}

// A layout that rounds the chip a pixel under its wish still shows both texts whole.
TEST_F(ScaleUiTest, ChipAPixelNarrowerThanItsWishElidesNothing) {
  MeasurementValueChip chip({.fontSize = 13, .borderRadius = 999, .collapseToSecondary = true});
  chip.setTexts("8’0’’", std::optional<QString>("8’0’’"));
  const QSize wish = chip.sizeHint();
  // Renders the chip at a given width and returns the left half of its wished size. If the first
  // text were elided, its pixels there would differ from those of the roomy chip, while the right
  // end, which moves with the width, stays out of the comparison.
  const auto firstHalf = [&](int width) {
    chip.resize(width, wish.height());
    QImage image(chip.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared; otherwise leftover pixels could make
    // equal renderings differ.
    image.fill(Qt::transparent);
    chip.render(&image);
    return image.copy(0, 0, wish.width() / 2, wish.height());
  };
  EXPECT_EQ(firstHalf(wish.width() - 1), firstHalf(wish.width() + 40));
}

// Screenshots of every sheet, form, panel and the toolbar, in both themes.
using ScaleUiLook = ScaleUiTest;

TEST_F(ScaleUiLook, ScreenshotsReadInBothThemes) {
  // Puts a widget into the test window with wide margins, and a stretch below keeps it at the top.
  // Adding it to the layout makes the window its owner, so the widgets created with new are not
  // deleted here.
  const auto inWindow = [](QWidget &window, QWidget *child) {
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(400, 40, 400, 40);
    layout->addWidget(child);
    layout->addStretch();
    window.layout()->addWidget(holder);
  };
  // The open page decides whether the ratio tile appears, so it has to be set before the sheet is
  // built.
  providers.openPage.open(geometryPage(MeasurementSystem::imperial));
  walkScreen(kShots + "option_sheet_with_ratio",
             [&](QWidget &window) { inWindow(window, new SetScaleOptionSheet(services())); });
  providers.openPage.open(planPage("g1", {}));
  walkScreen(kShots + "option_sheet_points_only",
             [&](QWidget &window) { inWindow(window, new SetScaleOptionSheet(services())); });
  for (const auto system : {MeasurementSystem::imperial, MeasurementSystem::metric}) {
    const bool imperial = system == MeasurementSystem::imperial;
    providers.openPage.open(geometryPage(system));
    walkScreen(
        kShots + (imperial ? "points_form_imperial" : "points_form_metric"), [&](QWidget &window) {
          auto *form =
              new SetCanvasScaleFormView(ScaleFormMode::calibrateByPoints, services(), nullptr);
          inWindow(window, form);
          type(*form, ScaleField::major, imperial ? "36" : "2");
          // 85 in brings up the warning in the imperial picture; the metric form gets a plain 2 m
          // 50 cm.
          type(*form, ScaleField::minor, imperial ? "85" : "50");
        });
    walkScreen(
        kShots + (imperial ? "ratio_form_imperial" : "ratio_form_metric"), [&](QWidget &window) {
          inWindow(window,
                   new SetCanvasScaleFormView(ScaleFormMode::directRatio, services(), nullptr));
        });
  }
  // A uniform scale gives one pill, a scale per axis gives two.
  for (const auto &[name, scale] : {std::pair{"current_scale_one_pill", uniformScale(0.0521)},
                                    std::pair{"current_scale_two_pills", axisScale(0.05, 0.1)}}) {
    canvas().applyProjectMeasurements({}, scale, MeasurementSystem::imperial);
    walkScreen(kShots + name,
               [&](QWidget &window) { inWindow(window, new CurrentSetScaleSheet(services())); });
  }
  walkScreen(kShots + "scale_not_set",
             [&](QWidget &window) { inWindow(window, new CanvasScaleNotSetView(services())); });
  AppTheme::light().apply();
}

TEST_F(ScaleUiLook, ToolPanelAndToolbarScreenshots) {
  // Builds a screen inside the given window, waits until its page is fitted, and gives it a scale
  // so that the measuring tools start without the prompt. The window owns the screen through its
  // layout; the returned reference lasts as long as the window does.
  const auto place = [this](QWidget &window) -> CanvasScreenDesktop & {
    providers.isInitialTransformed.set(false);
    auto *screen = new CanvasScreenDesktop(*scope, nullptr, nullptr, nullptr, snackbar, Project{},
                                           planPage("g1", {}));
    window.layout()->addWidget(screen);
    // The page loads once the screen is shown, so waiting before this would time out.
    window.show();
    EXPECT_TRUE(pumpUntil([&] { return providers.isInitialTransformed.value(); }));
    canvas().applyProjectMeasurements({}, uniformScale(0.05), MeasurementSystem::imperial);
    return *screen;
  };
  walkScreen(kShots + "tool_panel_linear", [&](QWidget &window) {
    CanvasScreenDesktop &screen = place(window);
    screen.toolbar()->handleSelect(CanvasMeasurmentType::linearMeasurement);
    canvas().onFabPressed();
    canvas().panCanvas(DpadDirection::right, 160, true);
  });
  walkScreen(kShots + "tool_panel_closable_area", [&](QWidget &window) {
    CanvasScreenDesktop &screen = place(window);
    screen.toolbar()->handleSelect(CanvasMeasurmentType::areaMeasurement);
    // Places three corners, 160 right and then 160 down, and returns to the first by going up and
    // left, which puts the panel into its closing state for the picture.
    canvas().onFabPressed();
    canvas().panCanvas(DpadDirection::right, 160, true);
    canvas().onFabPressed();
    canvas().panCanvas(DpadDirection::down, 160, true);
    canvas().onFabPressed();
    canvas().panCanvas(DpadDirection::up, 160, true);
    canvas().panCanvas(DpadDirection::left, 160, true);
    EXPECT_EQ(screen.toolPanel()->primaryButton()->text(), "Close Shape");
  });
  walkScreen(kShots + "tool_panel_count", [&](QWidget &window) {
    place(window).toolbar()->handleSelect(CanvasMeasurmentType::countMarker);
  });
  walkScreen(kShots + "toolbar_with_badge", [&](QWidget &window) {
    // The badge comes from the scale applied while placing the screen; no tool is chosen.
    EXPECT_TRUE(place(window).toolbar()->scaleIcon()->hasBadge());
  });
}

// The touch canvas whole, touch-sized and uncovered on every phone and tablet form, through the
// real start-up and a person's taps and drags: the header's controls are at least 44 px and the
// page chip shows its page (on a 280-px phone it moves under the bar, clear of undo and redo); the
// resting phone sheet holds the measurements header and the tools with their labels; a row's
// swatch and menu are touch targets; the last row shows above the Calculator pill; the help button
// keeps off the tall save editor, whose colour picker offers swatches; the Area panel's live value
// reads whole.
#include "app_forms.h"
#include "app_walk.h"
#include "real_app.h"
#include "warehouse_project.h"

#include "app/model/app_router.h"
#include "app/model/router_names.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_providers.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/canvas_measure_tool_panel.h"
#include "canvas/ui/canvas_screen_mobile.h"
#include "canvas/ui/canvas_screen_tablet.h"
#include "canvas/ui/canvas_tool_buttons.h"
#include "canvas/ui/canvas_widget_mobile.h"
#include "canvas/ui/canvas_touch_screen_core.h"
#include "canvas/ui/measurement_editor_host.h"
#include "canvas/ui/measurement_panel_parts.h"
#include "canvas/ui/measurement_value_chip.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas/ui/save_measurement_view.h"
#include "canvas/ui/scale_toolbar_row.h"
#include "domain/canvas_screen_args.h"
#include "host/root_window.h"
#include "shared/ui/toolbar_button.h"
#include "widget_grab.h"

#include <QColorDialog>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// `widget`'s body (its contents: margins hold a shadow) in the window's coordinates.
QRect bodyOf(const QWidget *widget) {
  // The contents rect is in the widget's own coordinates, so its corner is mapped to the window
  // and bodies of unrelated widgets can be compared. A widget 60 px wide with 8-px side margins
  // counts as 44, so a shadow never helps a control pass the touch-size checks.
  return QRect(widget->mapTo(widget->window(), widget->contentsRect().topLeft()),
               widget->contentsRect().size());
}

// `widget` shows whole: nothing that holds it cuts it.
bool whole(const QWidget *widget) {
  // The visible region is clipped by the ancestors, so a 100x44 label whose lower 10 px are cut
  // gives a 100x34 box and fails. A hidden widget fails at once.
  return widget->isVisible() && widget->visibleRegion().boundingRect() == widget->rect();
}

// The page chip's title as it shows.
QString shownTitle(const CanvasHeaderTopBar &header) {
  for (const QLabel *label : header.pageChip()->findChildren<QLabel *>())
    if (!label->text().isEmpty())
      return label->text();
  return {};
}

// The parameter is the form's address, not a copy, so the test can tell one form from the others
// by comparing pointers.
class TouchCanvasFit : public ::testing::TestWithParam<const Form *> {
protected:
  // The header's controls are touch-sized, the chip's page shows whole and clear of the others.
  void expectHeaderFits(const CanvasHeaderTopBar &header) {
    // The box comes from the undo button's parent, so the chip and Share must keep clear of that
    // container's whole body, gaps between its buttons included.
    const QRect history = bodyOf(header.undoButton()->parentWidget());
    // The casts give the braced list a single element type; getters that return different widget
    // classes would not let it be deduced.
    for (const QWidget *control :
         {static_cast<const QWidget *>(header.closeButton()), static_cast<const QWidget *>(header.shareButton()),
          static_cast<const QWidget *>(header.pageChip()), static_cast<const QWidget *>(header.undoButton()),
          static_cast<const QWidget *>(header.redoButton())}) {
      SCOPED_TRACE(control->accessibleName().toStdString());
      EXPECT_GE(bodyOf(control).width(), kMinTouchTarget);
      EXPECT_GE(bodyOf(control).height(), kMinTouchTarget);
    }
    // Help may be null or hidden, and then it has no size or overlap to check.
    if (QWidget *help = header.helpButton(); help && help->isVisible()) {
      EXPECT_GE(std::min(bodyOf(help).width(), bodyOf(help).height()), kMinTouchTarget);
      EXPECT_FALSE(bodyOf(header.pageChip()).intersects(bodyOf(help)));
    }
    EXPECT_EQ(shownTitle(header), header.title());
    EXPECT_FALSE(bodyOf(header.pageChip()).intersects(history));
    EXPECT_FALSE(bodyOf(header.shareButton()).intersects(history));
  }

  // Declared before the app and built in place, the mobile target is set when the app starts and,
  // as members go in reverse order, outlives it.
  std::optional<MobileTarget> target{std::in_place};
  RealApp app;
};

TEST_P(TouchCanvasFit, EveryControlIsWholeTouchSizedAndUncovered) {
  const Form &form = *GetParam();
  const auto [projects, project] = signUpWithWarehouse(app, form.size);
  ASSERT_FALSE(project.uid.isEmpty());
  // The first page gets a scale and runs enough to fill a sheet.
  const auto pages = [&] { return projects->pageLists().of(project.uid).state().pages; };
  // Writes to the repository reach the page list later, so the test polls; the lambda reads the
  // state afresh on each call.
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !pages().front().measurements.empty(); }));
  ProjectPage page = pages().front();
  Scale scale;
  scale.uniformFactor = 0.05;
  runTask(projects->repo().setProjectPageScale(page.uid, project.uid, scale, std::nullopt));
  // Eight copies join the stored run to make nine. Run 2 lies at y = 380 and run 9 at y = 660, 40
  // apart, each from x = 300 to 900. Copying the first run keeps its other fields valid, while the
  // uid must be unique for each.
  for (int i = 2; i <= 9; ++i) {
    CanvasMeasurement run = page.measurements.front();
    run.uid = QString("run-%1").arg(i);
    run.label = QString("Run %1").arg(i);
    run.points = {{300, 300.0 + 40 * i}, {900, 300.0 + 40 * i}};
    page.measurements.push_back(run);
  }
  // The stored count is a separate field and has to be kept in step with the list by hand.
  page.measurementsCount = int(page.measurements.size());
  runTask(projects->repo().updateProjectPageMeasurements(page));
  // The scale and the runs are two separate writes. Both must have arrived before the page is read
  // again, or the canvas would be opened with a page that lacks one of them.
  ASSERT_TRUE(RealApp::pumpUntil(
      [&] { return pages().front().measurements.size() == 9 && pages().front().scale; }));
  page = pages().front();

  CanvasProviders &providers = app.container().userScope()->get<CanvasProviders>();
  providers.openPage.open(page);
  app.router().go(projectCanvasHomePath(project.uid), CanvasScreenArgs{project.name, page});
  CanvasSession &session = canvasSessionOf(app);
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    // Waiting for the first transform and for the nine lines keeps later taps and drags from
    // meeting a canvas that is still being set up.
    return shownTouchCanvas(app) && providers.isInitialTransformed.value() &&
           session.canvas().state().allLinearLines.size() == 9;
  }));
  // Held weakly: a tap that lands on the header's Close instead of what it meant closes them.
  QPointer<CanvasScreenMobile> phone = app.findShown<CanvasScreenMobile>();
  QPointer<CanvasScreenTablet> tablet = app.findShown<CanvasScreenTablet>();
  ASSERT_TRUE(phone || tablet);
  CanvasHeaderTopBar *header = phone ? phone->header() : tablet->header();
  RealApp::settle();
  const QString shot = QString("touch_canvas_fit_%1").arg(form.name);
  grabToPng(app.window(), shot + "_resting");

  {
    SCOPED_TRACE("header and tools at rest");
    expectHeaderFits(*header);
    if (phone) {
      for (CanvasMeasurmentType tool : CanvasToolButtons::kTools) {
        ToolbarButton *button = phone->toolRow()->button(tool);
        EXPECT_TRUE(whole(button)) << button->label().toStdString();
        // An unclipped button can still be squeezed by its layout, so its height is also held
        // against its size hint, which leaves room for the label.
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->label().toStdString();
      }
      // The sheet swaps its content widget with its height; this cast succeeds only while it rests
      // collapsed.
      auto *collapsed = qobject_cast<CollapsedMeasurementsHeader *>(phone->sheetContentWidget());
      ASSERT_NE(collapsed, nullptr);
      for (const QLabel *label : collapsed->findChildren<QLabel *>()) {
        EXPECT_TRUE(whole(label)) << label->text().toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
      }
      // The pill may lie over a blank part of the collapsed header; the check fails only when it
      // reaches the header's first label too.
      EXPECT_FALSE(bodyOf(phone->calculatorPill()).intersects(bodyOf(collapsed)) &&
                   bodyOf(phone->calculatorPill()).intersects(bodyOf(collapsed->findChild<QLabel *>())));
    }
  }

  // The list: the phone's sheet dragged up by its handle; the tablet's card shows it.
  MeasurementsListView *list = nullptr;
  if (phone) {
    PhoneBottomSheet *sheet = phone->sheet();
    // The sheet's shown part is at the bottom of its widget, so its top edge is the height less
    // the shown pixels, and 4 more lands inside the handle. With a height of 800 and 200 shown,
    // the press is at y = 604.
    const QPoint handle(sheet->width() / 2, sheet->height() - sheet->span().pixels(sheet->extent()) + 4);
    drag(sheet, handle, handle - QPoint(0, sheet->parentWidget()->height() / 5));
    // The content changes to the list during the drag, and positions read while the sheet still
    // moves would soon be out of date.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      list = qobject_cast<MeasurementsListView *>(phone->sheetContentWidget());
      return list && !sheet->isAnimating();
    }));
  } else {
    ASSERT_TRUE(RealApp::pumpUntil([&] { return (list = app.findShown<MeasurementsListView>()); }));
  }
  RealApp::settle();
  MeasurementListItem *first = list->itemAt(0);
  ASSERT_NE(first, nullptr);
  {
    SCOPED_TRACE("a row's touch targets");
    for (const QWidget *control : {first->swatch(), static_cast<QWidget *>(first->menuButton())}) {
      EXPECT_GE(control->width(), kMinTouchTarget);
      EXPECT_GE(control->height(), kMinTouchTarget);
    }
    EXPECT_FALSE(bodyOf(first->swatch()).intersects(bodyOf(first->menuButton())));
  }
  if (phone) {
    SCOPED_TRACE("the last row above the pill");
    // A scroll area puts its widget inside its viewport, so the area itself is two parents up from
    // the content.
    auto *scroll = phone->sheetContentWidget()->parentWidget()->parentWidget();
    auto *area = qobject_cast<QScrollArea *>(scroll);
    ASSERT_NE(area, nullptr);
    // Scrolled to its end by the wheel, as a person would.
    for (int turn = 0; turn < 40 && area->verticalScrollBar()->value() <
                                        area->verticalScrollBar()->maximum();
         ++turn) {
      // One wheel notch down is an angle delta of -120. The loop stops at the end of the scroll
      // range, or after 40 notches so that a list that does not scroll cannot hang the test.
      QWheelEvent wheel(QPointF(10, 10), area->viewport()->mapToGlobal(QPointF(10, 10)),
                        QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(area->viewport(), &wheel);
      RealApp::settle();
    }
    MeasurementListItem *last = list->itemAt(8);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(phone->calculatorPill()->isVisible());
    // Cut to the viewport, the row counts only where it can be seen. It must not be empty, since
    // an empty rectangle intersects nothing and the pill check would then prove nothing.
    const QRect lastRow = bodyOf(last) & bodyOf(area->viewport());
    EXPECT_FALSE(lastRow.isEmpty());
    EXPECT_FALSE(lastRow.intersects(bodyOf(phone->calculatorPill())));
    grabToPng(app.window(), shot + "_list_end");
  }

  // The save editor, opened by the swatch of a row in view, in its tallest sheet.
  MeasurementListItem *inView = list->itemAt(phone ? 8 : 0);
  // The phone's list is still scrolled to its end, so its ninth row is the one to tap; the
  // tablet's list was not scrolled and offers its first.
  ASSERT_NE(inView, nullptr);
  RealApp::click(inView->swatch());
  MeasurementEditorHost *editor = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (editor = app.findShown<MeasurementEditorHost>()); }));
  if (phone) {
    PhoneBottomSheet *sheet = phone->sheet();
    ASSERT_TRUE(RealApp::pumpUntil([&] { return !sheet->isAnimating(); }));
    const QPoint handle(sheet->width() / 2, sheet->height() - sheet->span().pixels(sheet->extent()) + 4);
    // The drag works in the sheet's coordinates, where -y() is the top of its parent: for a sheet
    // at y = 44, local -44 is the parent's 0. The handle was worked out again because the editor
    // may have changed the extent.
    drag(sheet, handle, QPoint(handle.x(), -sheet->y())); // to the window's top
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      return !sheet->isAnimating() && sheet->extent() == sheet->bounds().max;
    }));
    SCOPED_TRACE("the header over the tallest sheet");
    // What the sheet shows under its handle.
    const int shown = sheet->span().pixels(sheet->extent()) - sheet->chromeHeight();
    const QRect content(sheet->mapTo(sheet->window(), QPoint(0, sheet->height() - shown)),
                        QSize(sheet->width(), shown));
    for (const QWidget *control : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
      if (control->isVisible())
        EXPECT_FALSE(bodyOf(control).intersects(content))
            << control->accessibleName().toStdString();
    if (editor->valueChip()->isVisible() && header->helpButton()->isVisible())
      EXPECT_FALSE(bodyOf(header->helpButton()).intersects(bodyOf(editor->valueChip())));
    grabToPng(app.window(), shot + "_editor_tall");
  }
  {
    SCOPED_TRACE("the colour picker");
    auto *border = editor->findChild<MeasurementOptionRow *>();
    ASSERT_NE(border, nullptr);
    RealApp::click(border->swatch());
    QWidget *picker = app.await("colorPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(app.findShown<QColorDialog>(), nullptr);
    grabToPng(app.window(), shot + "_color_picker");
    QAbstractButton *blue = nullptr, *select = nullptr;
    // The swatch is found by its accessible name and the confirming button by its text; both must
    // exist before their sizes are read.
    for (QAbstractButton *button : picker->findChildren<QAbstractButton *>()) {
      if (button->accessibleName() == "Blue")
        blue = button;
      if (button->text() == "Select")
        select = button;
    }
    ASSERT_TRUE(blue && select);
    EXPECT_GE(std::min(blue->width(), blue->height()), kMinTouchTarget);
    EXPECT_GE(select->height(), kMinTouchTarget);
    RealApp::click(blue);
    RealApp::click(select);
    // Success needs the picker gone and the edited measurement's outline at RGB 33, 150, 243, so a
    // picker that merely closes does not pass.
    ASSERT_TRUE(RealApp::pumpUntil([&] {
      const auto &editing = providers.editingMeasurement.value();
      return !app.find("colorPicker") && editing && editing->outlineColor == QColor(0xFF2196F3);
    }));
  }
  // The editor closed: the Area tool, three points placed with the plan dragged between them.
  auto *sheetEditor = qobject_cast<SaveMeasurementView *>(editor);
  ASSERT_NE(sheetEditor, nullptr);
  RealApp::click(sheetEditor->closeButton());
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<MeasurementEditorHost>(); }));
  // Both weak pointers are null if the canvas was destroyed, so this stops the test before either
  // is dereferenced.
  ASSERT_TRUE(phone || tablet) << "the canvas closed";
  ToolbarButton *area = phone ? phone->toolRow()->button(CanvasMeasurmentType::areaMeasurement)
                              : tablet->rail()->button(CanvasMeasurmentType::areaMeasurement);
  // A click aimed at a button on a moving sheet could miss, so the sheet must be still first.
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    return area->isVisible() && !(phone && phone->sheet()->isAnimating());
  }));
  RealApp::click(area);
  CanvasMeasureToolPanel *panel = nullptr;
  ASSERT_TRUE(RealApp::pumpUntil([&] { return (panel = app.findShown<CanvasMeasureToolPanel>()); }));
  QWidget *canvas = phone ? static_cast<QWidget *>(phone->canvasWidget()) : tablet->canvasWidget();
  const QPoint middle(canvas->width() / 2, canvas->height() / 3);
  // The plan moves 120 px left after the first point and 90 px up after the second; the null
  // offset places the third without a drag.
  for (const QPoint moved : {QPoint(-120, 0), QPoint(0, -90), QPoint()}) {
    RealApp::click(panel->primaryButton());
    if (!moved.isNull())
      drag(canvas, middle, middle + moved);
  }
  ASSERT_TRUE(RealApp::pumpUntil([&] {
    const auto &state = panel->shownState();
    return state && state->chip.visible && state->chip.secondaryText &&
           !(phone && phone->sheet()->isAnimating());
  }));
  RealApp::settle();
  {
    SCOPED_TRACE("the Area panel's live value");
    MeasurementValueChip *chip = panel->chip();
    EXPECT_TRUE(whole(chip));
    // Being unclipped is not enough: a chip narrower than its whole width would shorten its own
    // text.
    EXPECT_GE(chip->width(), chip->wholeWidth());
    for (const QWidget *control : {static_cast<QWidget *>(panel->title()),
                                   static_cast<QWidget *>(panel->primaryButton()),
                                   static_cast<QWidget *>(panel->doneButton())})
      EXPECT_TRUE(whole(control));
    grabToPng(app.window(), shot + "_area_panel");
  }
  RealApp::click(panel->closeButton());
  ASSERT_TRUE(RealApp::pumpUntil([&] { return !app.findShown<CanvasMeasureToolPanel>(); }));

  if (&form == &kPhoneNarrow) {
    SCOPED_TRACE("a phone 280 wide");
    app.window().resize(280, form.size.height());
    RealApp::settle();
    // The header takes its new width only once the layout has run; measuring earlier would test
    // the old arrangement.
    ASSERT_TRUE(RealApp::pumpUntil([&] { return header->width() < 280; }));
    EXPECT_FALSE(header->chipOnBar());
    expectHeaderFits(*header);
    grabToPng(app.window(), shot + "_280");
  }
}

// Each form runs as a test of its own with a fresh app, and its name becomes the test's suffix, so
// names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, TouchCanvasFit,
                         ::testing::Values(&kPhone, &kPhoneNarrow, &kPhoneLandscape,
                                           &kTabletPortrait, &kTabletLandscape),
                         [](const auto &info) { return std::string(info.param->name); });

} // namespace
} // namespace tavrin::test

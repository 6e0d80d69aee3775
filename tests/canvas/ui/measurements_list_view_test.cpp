/*
 * Exercises the measurements list, its collapsed header and the label dialog in their phone,
 * tablet and desktop forms. ListRig opens a page with given measurements and supplies the session,
 * handlers and preferences; Shown puts a list built from them in a visible window. Tests act on
 * the list or its rows, then read the result from the rig: the order on the active page, the
 * writes recorded by the page store, or the snackbar messages. Since some results arrive later,
 * they wait with waitUntil or settleScreen before checking. The rig has to outlive the window, so
 * it is declared first.
 */
#include "accounts/model/preferences_local_notifier.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_local_notifier.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/ui/measurement_label_adjust_dialog.h"
#include "canvas/ui/measurements_list_view.h"
#include "canvas_fakes.h"
#include "measurement_samples.h"
#include "measurement_screenshots.h"
#include "screen_checks.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The default red is also the colour the swatch test looks for in the grabbed pixels, so the two
// have to change together.
CanvasMeasurement line(const QString &uid, const QString &label, QColor color = QColor(0xFF3B30)) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = CanvasMeasurmentType::linearMeasurement,
                                    .pointCount = 2,
                                    .points = {{0, 0}, {120, 0}},
                                    .outlineColor = color,
                                    .linearDistance = 12});
}

// An area between two lines, with uids in alphabetical order, so a changed order is easy to read
// in the expected lists.
std::vector<CanvasMeasurement> threeRows() {
  return {line("a", "Skirting"), sampleRoom("b", "Kitchen"),
          line("c", "Dado rail", QColor(0x00B51E))};
}

// Reduces measurements to their uids, so that order can be compared without comparing whole
// measurements.
QStringList uidsOf(const std::vector<CanvasMeasurement> &measurements) {
  QStringList uids;
  for (const auto &measurement : measurements)
    uids << measurement.uid;
  return uids;
}

// The open page, its session and the handlers and preferences a host hands the list.
struct ListRig : SessionRig {
  PreferencesLoadedFlag loaded;
  // Takes `loaded` in its initializer, so that member has to stay declared above this one: members
  // are built in the order of declaration.
  PreferencesLocalNotifier preferences{nullptr, std::nullopt, loaded};
  CanvasEditorHandlers handlers{session};

  // Puts the same page in the store and opens it, so that the list and the recorded writes start
  // from equal measurements.
  explicit ListRig(std::vector<CanvasMeasurement> measurements) {
    ProjectPage page = planPage("P", std::move(measurements));
    pageStore.pages.push_back(page);
    providers.openPage.open(page);
  }
  // The result points into this rig, to `preferences` and `handlers` among others, so a list built
  // from it must not outlive the rig.
  MeasurementsListServices services() {
    return {measurementRowServices(session, snackbar), session.pageMeasurements(), handlers,
            &preferences};
  }
  // Reads the active page and not the list's rows, so it shows what an action did to the model. A
  // page must be open.
  QStringList shownOrder() const { return uidsOf(providers.activePage.value()->measurements); }
};

// A window holding the list at `width`.
struct Shown {
  QWidget window;
  MeasurementsListView *list;
  // Both actions are empty by default; an empty close action means a list without a close button.
  Shown(ListRig &rig, DeviceFormFactor form, MeasurementsListView::EditAction edit = {},
        MeasurementsListView::CloseAction close = {}, int width = 390) {
    auto *layout = new QVBoxLayout(&window);
    list = new MeasurementsListView(rig.services(), form, std::move(edit), std::move(close));
    // The layout hands the list to `window`, so `list` is a plain pointer that stays valid as long
    // as the window does.
    layout->addWidget(list);
    window.resize(width, 600);
    // A widget in a window that isn't shown reports `isVisible()` as false, so the visibility
    // checks depend on this call.
    window.show();
    settleScreen();
  }
};

// Returns null after a timeout and records a failure that doesn't stop the test, so callers have
// to assert the pointer before using it.
ConfirmationDialog *awaitDialog(QWidget &window) {
  ConfirmationDialog *dialog = nullptr;
  EXPECT_TRUE(test::waitUntil(
      [&] { return (dialog = window.findChild<ConfirmationDialog *>()) != nullptr; }));
  return dialog;
}

TEST(MeasurementsListView, HeaderFollowsTheFormAndTheCount) {
  struct Case {
    DeviceFormFactor form;
    bool withMeasurements;
    bool header, toggle, clearAll;
  };
  // Only a filled phone or tablet list shows all three controls. An empty one keeps the header
  // with its close button but drops the toggle and "clear all", and the desktop form hides all
  // three even with rows.
  const Case cases[] = {
      {DeviceFormFactor::phone, true, true, true, true},
      {DeviceFormFactor::phone, false, true, false, false},
      {DeviceFormFactor::tablet, true, true, true, true},
      {DeviceFormFactor::tablet, false, true, false, false},
      {DeviceFormFactor::desktop, true, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.form));
    SCOPED_TRACE(c.withMeasurements);
    ListRig rig(c.withMeasurements ? threeRows() : std::vector<CanvasMeasurement>{});
    int closes = 0;
    // A close action is passed for every form, so the button exists on desktop too and only its
    // visibility differs.
    Shown shown(rig, c.form, {}, [&] { ++closes; });
    MeasurementsListView &list = *shown.list;
    ASSERT_NE(list.closeButton(), nullptr);
    EXPECT_EQ(list.closeButton()->isVisible(), c.header);
    EXPECT_EQ(list.valuesToggle()->isVisible(), c.toggle);
    EXPECT_EQ(list.clearAllButton()->isVisible(), c.clearAll);
    EXPECT_EQ(list.isPlainList(), c.form != DeviceFormFactor::desktop);
    EXPECT_EQ(list.measurements().size(), c.withMeasurements ? 3u : 0u);
    if (c.header) {
      list.closeButton()->click();
      EXPECT_EQ(closes, 1);
    }
  }
}

TEST(MeasurementsListView, NoCloseButtonWithoutACloseAction) {
  ListRig rig(threeRows());
  Shown shown(rig, DeviceFormFactor::tablet);
  EXPECT_EQ(shown.list->closeButton(), nullptr);
}

TEST(MeasurementsListView, ValuesToggleSwitchesThePreference) {
  ListRig rig(threeRows());
  Shown shown(rig, DeviceFormFactor::phone);
  QToolButton *toggle = shown.list->valuesToggle();
  const bool before = rig.preferences.state().showMeasurementText;
  // Switches away from the starting value and back again, so the test holds whichever value is the
  // default.
  for (const bool shownAfter : {!before, before}) {
    toggle->click();
    ASSERT_TRUE(
        test::waitUntil([&] { return rig.preferences.state().showMeasurementText == shownAfter; }));
    // The tooltip names what the next click will do: once values are shown it offers to hide them.
    EXPECT_EQ(toggle->toolTip(), shownAfter ? "Hide measurement values on the plan"
                                            : "Show measurement values on the plan");
  }
}

TEST(MeasurementsListView, ReorderStoresTheNewOrder) {
  struct Case {
    // `to` is a gap between rows, counted before the row is taken out. Three rows have gaps 0 to
    // 3, so moving row 0 to gap 3 puts it last, while gap 2 lies directly below row 1 and leaves
    // that row in place.
    int from, to;
    QStringList order;
  };
  const Case cases[] = {
      {0, 3, {"b", "c", "a"}}, // below the last row: last
      {2, 0, {"c", "a", "b"}}, // the last to the top
      {1, 2, {"a", "b", "c"}}, // before the row after it: unchanged
      {0, 7, {"a", "b", "c"}}, // out of the list
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.from);
    SCOPED_TRACE(c.to);
    ListRig rig(threeRows());
    Shown shown(rig, DeviceFormFactor::tablet);
    shown.list->reorder(c.from, c.to);
    settleScreen();
    EXPECT_EQ(rig.shownOrder(), c.order);
    // An unchanged order must not reach the store at all, so the expected number of writes follows
    // from this flag.
    const bool moved = c.order != QStringList({"a", "b", "c"});
    if (moved)
      EXPECT_EQ(uidsOf(rig.session.pageMeasurements().state()), c.order);
    // Asserted, not just expected, because `back()` below needs at least one write.
    ASSERT_EQ(rig.pageStore.measurementWrites.size(), moved ? 1u : 0u);
    if (moved) {
      EXPECT_EQ(rig.pageStore.measurementWrites.back().reason, "reorderMeasurements");
      EXPECT_EQ(uidsOf(rig.pageStore.measurementWrites.back().page.measurements), c.order);
    }
  }
}

TEST(MeasurementsListView, AFailedReorderSaysWhy) {
  ListRig rig(threeRows());
  // The text of the exception is expected at the end of the snackbar message.
  rig.pageStore.onMeasurementsWrite = [](const ProjectPage &, const QString &) {
    throw std::runtime_error("offline");
  };
  Shown shown(rig, DeviceFormFactor::tablet);
  // This has to be a real move, here to b, a, c; a reorder that changes nothing writes nothing and
  // so couldn't fail.
  shown.list->reorder(0, 2);
  ASSERT_TRUE(test::waitUntil([&] { return !rig.snackbar.shown.empty(); }));
  EXPECT_EQ(rig.snackbar.messages().back(), "Error updating order: offline");
}

TEST(MeasurementsListView, DesktopRowsAreDraggedByTheirHandle) {
  ListRig rig(threeRows());
  Shown shown(rig, DeviceFormFactor::desktop, {}, {}, 420);
  MeasurementListItem *first = shown.list->itemAt(0);
  MeasurementListItem *last = shown.list->itemAt(2);
  ASSERT_TRUE(first && last);
  QWidget *handle = first->dragHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->isVisible());
  const QPoint grip = handle->rect().center();
  // Two pixels above the bottom edge of the last row, so the drop counts as below it. The point is
  // converted to the handle's coordinates because the handle receives the whole drag.
  const QPoint below = handle->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
  // Turns null if the row is destroyed. A press that rebuilt the rows then stops the test before
  // more events go to widgets that may be gone.
  QPointer<QWidget> guard(last);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  ASSERT_TRUE(guard);
  // A move has no button of its own, hence NoButton, but must report the left button as held or it
  // wouldn't look like a drag.
  QMouseEvent move(QEvent::MouseMove, below, handle->mapToGlobal(below), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, below);
  settleScreen();
  EXPECT_EQ(rig.shownOrder(), QStringList({"b", "c", "a"}));
}

TEST(MeasurementsListView, TouchRowsHaveNoHandle) {
  for (const auto form : {DeviceFormFactor::phone, DeviceFormFactor::tablet}) {
    ListRig rig(threeRows());
    Shown shown(rig, form);
    // Makes sure there is a row, so that the null handle below says something about the form and
    // not about an empty list.
    ASSERT_NE(shown.list->itemAt(0), nullptr);
    EXPECT_EQ(shown.list->itemAt(0)->dragHandle(), nullptr);
  }
}

// On phones and tablets a row's colour swatch and options menu are touch targets of 44 × 44, side
// by side, the swatch drawn 20 wide and the menu's icon 20 inside them: a tap off the drawn square
// still opens the editor. Desktop rows keep their 18-pixel swatch and small menu.
TEST(MeasurementsListView, TouchRowsTapTheirSwatchAndMenuOnTouchTargets) {
  const struct {
    DeviceFormFactor form;
    bool touch;
    int drawn;
  } cases[] = {{DeviceFormFactor::phone, true, 20},
               {DeviceFormFactor::tablet, true, 20},
               {DeviceFormFactor::desktop, false, 18}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.form));
    ListRig rig(threeRows());
    QStringList edited;
    Shown shown(rig, c.form, [&](const CanvasMeasurement &m) { edited << m.uid; });
    MeasurementListItem *row = shown.list->itemAt(0);
    ASSERT_NE(row, nullptr);
    QWidget *swatch = row->swatch();
    QToolButton *menu = row->menuButton();
    ASSERT_TRUE(swatch && menu);
    // Both boxes are mapped to the row's coordinates, since positions relative to different
    // parents can't be compared.
    const QRect swatchBox(swatch->mapTo(row, QPoint()), swatch->size());
    const QRect menuBox(menu->mapTo(row, QPoint()), menu->size());
    if (c.touch) {
      EXPECT_GE(std::min(swatch->width(), swatch->height()), kMinTouchTarget);
      EXPECT_GE(std::min(menu->width(), menu->height()), kMinTouchTarget);
    } else {
      EXPECT_EQ(swatch->size(), QSize(18, 18));
      EXPECT_LT(menu->height(), kMinTouchTarget);
    }
    // Rectangles that merely touch don't intersect, so the two targets may lie directly side by
    // side.
    EXPECT_FALSE(swatchBox.intersects(menuBox));
    EXPECT_TRUE(row->rect().contains(swatchBox));
    EXPECT_TRUE(row->rect().contains(menuBox));
    EXPECT_EQ(menu->iconSize(), QSize(20, 20));
    // The square as drawn: the columns holding the line's red.
    const QImage image = swatch->grab().toImage();
    // These starting values make a miss fail: with no red pixel found the span is -1 - width + 1,
    // a negative number far from the expected size.
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x)
      for (int y = 0; y < image.height(); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        // Adds up the differences per channel to let slightly blended edge pixels through. A pixel
        // of (250, 70, 60) is 5 + 11 + 12 = 28 away and counts; white is 403 away and doesn't.
        if (std::abs(pixel.red() - 0xFF) + std::abs(pixel.green() - 0x3B) +
                std::abs(pixel.blue() - 0x30) <
            40) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    // The margin of 2 allows for soft or rounded edges: a square drawn 20 wide may measure 18 to
    // 22.
    EXPECT_NEAR(right - left + 1, c.drawn, 2);
    // Close to the corner of the widget, which on touch rows lies outside the drawn square.
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(edited, QStringList({"a"}));
  }
}

TEST(MeasurementsListView, ClearAllAndDeleteAskFirst) {
  ListRig rig(threeRows());
  Shown shown(rig, DeviceFormFactor::phone);
  // Row 1 is the kitchen, "b", so "a" and "c" remain once the dialog is confirmed.
  shown.list->confirmDelete(1);
  ConfirmationDialog *dialog = awaitDialog(shown.window);
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return rig.shownOrder() == QStringList({"a", "c"}); }));
  // The first dialog has to be gone before the next is opened, or awaitDialog could find the old
  // one again.
  ASSERT_TRUE(test::waitUntil([&] { return !shown.window.findChild<ConfirmationDialog *>(); }));

  shown.list->clearAllButton()->click();
  dialog = awaitDialog(shown.window);
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return rig.shownOrder().isEmpty(); }));
  settleScreen();
  EXPECT_TRUE(shown.list->measurements().empty());
  // The list was emptied while on screen, so the controls have to hide by themselves, as they do
  // for a list that starts empty.
  EXPECT_FALSE(shown.list->clearAllButton()->isVisible());
  EXPECT_FALSE(shown.list->valuesToggle()->isVisible());
}

TEST(MeasurementsListView, RowsEditThroughTheHost) {
  ListRig rig(threeRows());
  QStringList edited;
  Shown shown(rig, DeviceFormFactor::tablet,
              [&](const CanvasMeasurement &measurement) { edited << measurement.uid; });
  MeasurementListItem *row = shown.list->itemAt(1);
  ASSERT_NE(row, nullptr);
  // Emits the row's signal directly, so this covers the path from row to host whatever control
  // starts the edit.
  emit row->editRequested(row->measurement());
  EXPECT_EQ(edited, QStringList({"b"}));
}

TEST(CollapsedMeasurementsHeader, ShowsTheCount) {
  CollapsedMeasurementsHeader header(3);
  EXPECT_EQ(header.count(), 3);
  header.setCount(12);
  EXPECT_EQ(header.count(), 12);
  // The accessible description has to follow `setCount` too, or screen readers would still be told
  // 3.
  EXPECT_EQ(header.accessibleDescription(), "12");
}

TEST(MeasurementLabelAdjustDialog, SaveBuildsTheLabelAndCancelGivesNothing) {
  struct Case {
    const char *typed;
    double fontSize;
  };
  // Sizes are held within 8 to 72 here as well, but text that is no number gives 16, where the
  // side panel ignores it.
  const Case cases[] = {{"20", 20}, {"100", 72}, {"4", 8}, {"big", 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    auto area = sampleRoom("b", "Kitchen");
    MeasurementLabelAdjustDialog dialog(area);
    ASSERT_NE(dialog.perimeterSwitch(), nullptr);
    // The spaces around the text are expected to be trimmed on saving.
    dialog.labelField()->setText("  Kitchen floor ");
    dialog.fontSizeField()->setText(c.typed);
    // The slider sets transparency while the label stores opacity: 40 percent transparent is 1 -
    // 0.4 = 0.6.
    dialog.transparencySlider()->setValue(40);
    // The outer optional tells whether `finished` was emitted, the inner one whether it carried a
    // measurement. Cancelling must set the outer and leave the inner empty, which a single
    // optional couldn't tell from no signal at all.
    std::optional<std::optional<CanvasMeasurement>> finished;
    QObject::connect(&dialog, &MeasurementLabelAdjustDialog::finished,
                     [&](const std::optional<CanvasMeasurement> &result) { finished = result; });
    dialog.saveButton()->click();
    ASSERT_TRUE(finished && *finished);
    const CanvasMeasurement &result = **finished;
    EXPECT_EQ(result.label, "Kitchen floor");
    EXPECT_TRUE(result.labelConfig.show);
    EXPECT_TRUE(result.labelConfig.position.has_value());
    EXPECT_EQ(result.labelConfig.fontSize, c.fontSize);
    EXPECT_NEAR(*result.labelConfig.backgroundOpacity, 0.6, 1e-9);
    // QColor ignores the alpha byte of such a number, so this compares an opaque colour; the
    // opacity is held in its own field.
    EXPECT_EQ(result.labelConfig.backgroundColor, QColor(0xFFE8F879));
  }
  MeasurementLabelAdjustDialog dialog(line("a", "Skirting"));
  EXPECT_EQ(dialog.perimeterSwitch(), nullptr); // only areas
  std::optional<std::optional<CanvasMeasurement>> finished;
  QObject::connect(&dialog, &MeasurementLabelAdjustDialog::finished,
                   [&](const std::optional<CanvasMeasurement> &result) { finished = result; });
  dialog.cancelButton()->click();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(finished->has_value());
}

TEST(MeasurementLabelAdjustDialog, PhoneRowStoresTheDialogsLabel) {
  ListRig rig(threeRows());
  Shown shown(rig, DeviceFormFactor::phone);
  MeasurementListItem *row = shown.list->itemAt(0);
  ASSERT_NE(row, nullptr);
  QAction *adjust = nullptr;
  // Finds the entry by its visible text, so renaming it in the menu makes the assertion below
  // fail.
  for (QAction *action : row->menuButton()->entries()->actions())
    if (action->text() == "Adjust Label")
      adjust = action;
  ASSERT_NE(adjust, nullptr);
  adjust->trigger();
  MeasurementLabelAdjustDialog *dialog = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    return (dialog = shown.window.findChild<MeasurementLabelAdjustDialog *>()) != nullptr;
  }));
  // On a phone the dialog takes the place of the label editor in the providers, which has to stay
  // unset while the dialog is open.
  EXPECT_FALSE(rig.providers.measurementLabelEditor.value().has_value());
  dialog->labelField()->setText("Skirting board");
  dialog->saveButton()->click();
  // Saving goes through to the active page, and the new label may arrive there after the click,
  // hence the wait.
  ASSERT_TRUE(test::waitUntil(
      [&] { return rig.providers.activePage.value()->measurements[0].label == "Skirting board"; }));
  EXPECT_TRUE(rig.providers.activePage.value()->measurements[0].labelConfig.show);
}

TEST(MeasurementsListViewLook, Screens) {
  struct Case {
    const char *name;
    DeviceFormFactor form;
    int width;
  };
  const Case cases[] = {{"list_phone", DeviceFormFactor::phone, 390},
                        {"list_tablet_card", DeviceFormFactor::tablet, 720},
                        {"list_desktop_handles", DeviceFormFactor::desktop, 420}};
  for (const Case &c : cases) {
    // Declared outside the walkScreen call, so the services the list uses live through the whole
    // walk.
    ListRig rig(threeRows());
    walkScreen(measurementShot(c.name),
               [&](QWidget &window) {
                 // The empty lambdas still count as actions, so the close button is created as it
                 // would be in a real host.
                 auto *list = new MeasurementsListView(
                     rig.services(), c.form, [](const CanvasMeasurement &) {}, [] {});
                 // Leaves 24 pixels of the window's width free, so the 390 wide phone list is 366
                 // wide.
                 list->setFixedWidth(c.width - 24);
                 window.layout()->addWidget(list);
               },
               {c.width, c.form == DeviceFormFactor::tablet ? 260 : 420});
  }
  ListRig rig(threeRows());
  walkScreen(measurementShot("collapsed_header_phone"),
             [&](QWidget &window) {
               window.layout()->addWidget(new CollapsedMeasurementsHeader(3));
               // The cast relies on walkScreen giving the window a QVBoxLayout. The stretch takes
               // up the spare height, so the header stays at the top at its own size.
               static_cast<QVBoxLayout *>(window.layout())->addStretch();
             },
             {390, 120});
  walkScreen(measurementShot("label_dialog_phone"),
             [&](QWidget &window) {
               auto *dialog = new MeasurementLabelAdjustDialog(sampleRoom("b", "Kitchen"));
               window.layout()->addWidget(dialog);
               static_cast<QVBoxLayout *>(window.layout())->addStretch();
             },
             {390, 760});
}

} // namespace

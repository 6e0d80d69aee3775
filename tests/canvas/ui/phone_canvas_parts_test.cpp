/*
 * Tests the canvas widgets made for the phone: a draggable bottom sheet, a calculator pill, a note
 * editor overlay and a page chooser. The sheet tests share a fixture that sends hand-made mouse
 * events to the sheet and then reads its extent, which is a fraction of the host's height. The
 * overlay tests put an editing session into the providers before they build the overlay. The
 * chooser test queues its clicks before it opens the menu, because the checks right after the
 * opening call need the choice to have been made during it.
 */
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "canvas/model/canvas_editor_handlers.h"
#include "canvas/model/canvas_session.h"
#include "canvas/ui/calculator_pill.h"
#include "canvas/ui/canvas_header_top_bar.h"
#include "canvas/ui/mobile_note_editor_overlay.h"
#include "canvas/ui/note_side_panel.h"
#include "canvas/ui/phone_bottom_sheet.h"
#include "canvas_fakes.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// The fixture's host takes this size and dragTo uses its height to turn an extent into pixels, so
// the two must stay the same.
constexpr QSize kPhone{390, 844};

// A phone-sized host with the sheet along its bottom; animations jump.
struct PhoneSheetTest : public ::testing::Test {
  PhoneSheetTest() {
    host.resize(kPhone);
    sheet->setAnimationDuration(0);
    sheet->body()->addWidget(new QLabel("Measurements"));
    // A release by itself leaves the sheet where it is; the snap is wired here, so a test can
    // disconnect it and look at the bare result of a drag.
    QObject::connect(sheet, &PhoneBottomSheet::released, sheet, &PhoneBottomSheet::snapToNearest);
    host.show();
  }
  // Presses the sheet just under its top edge, moves by `dy` (up is negative), releases.
  void drag(double dy) {
    // The local point stays the same for the whole drag although the sheet's edge moves; only the
    // global position tells how far the pointer went.
    const QPointF local(sheet->width() / 2.0, 30);
    const QPointF start = sheet->mapToGlobal(local);
    send(QEvent::MouseButtonPress, local, start, Qt::LeftButton);
    const QPointF end = start + QPointF(0, dy);
    // Moving halfway first and then the full way gives a drag at least two changes of extent,
    // which the dragging test counts.
    send(QEvent::MouseMove, local, (start + end) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, local, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, local, end, Qt::NoButton);
  }
  // sendEvent delivers before it returns, so the sheet has dealt with the event by the time the
  // local object goes and a test can read the extent at once.
  void send(QEvent::Type type, QPointF local, QPointF global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(sheet, &event);
  }
  // Drags the sheet from where it is to `extent` of the host's height.
  void dragTo(double extent) { drag((sheet->extent() - extent) * kPhone.height()); }

  QWidget host;
  // The host owns the sheet as its child, so host has to be declared first.
  PhoneBottomSheet *sheet = new PhoneBottomSheet(&host);
};

TEST_F(PhoneSheetTest, ReleasedSheetSnapsToTheNearestSize) {
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.2);
  // QRect::bottom() is top + height - 1, hence the host's height less one for a sheet that touches
  // the lower edge.
  EXPECT_EQ(sheet->geometry().bottom(), host.height() - 1);
  // 0.525 lies halfway between 0.4 and 0.65 and goes to the larger. 0.81 is 0.16 from 0.65 but
  // 0.11 from 0.92, so it goes up. 0.95 and 0.05 lie outside the outermost sizes and come back to
  // them.
  const struct {
    double released, expected;
  } cases[] = {{0.525, 0.65}, {0.95, 0.92}, {0.33, 0.4}, {0.05, 0.1}, {0.81, 0.92}};
  for (const auto &row : cases) {
    sheet->jumpTo(row.released); // as a drag left it
    // A press and a release without any travel are enough to fire the snap.
    drag(0);
    EXPECT_NEAR(sheet->extent(), row.expected, 1e-9) << row.released;
  }
}

TEST_F(PhoneSheetTest, DraggingFollowsThePointerWithinTheBounds) {
  QSignalSpy moves(sheet, &PhoneBottomSheet::extentChanged);
  // With the snap still connected, a sheet let go at 0.5 would move on to 0.4, the nearest size,
  // and hide what the drag did.
  QObject::disconnect(sheet, &PhoneBottomSheet::released, sheet, nullptr);
  dragTo(0.5);
  EXPECT_NEAR(sheet->extent(), 0.5, 1.0 / kPhone.height()); // to the pixel
  EXPECT_GE(moves.count(), 2);
  EXPECT_EQ(sheet->geometry().bottom(), host.height() - 1);
  // From 0.5 this is an upward drag of 0.7 * 844, about 591 pixels; the extent stops at 0.92
  // instead of following it all the way.
  dragTo(1.2);
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.92);
  dragTo(0.0);
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.1);
}

// Locking moves the sheet from 0.92 to 0.24 and drags no longer change it. Unlocking goes to 0.2,
// not back to the 0.92 it had before the lock, and drags work again.
TEST_F(PhoneSheetTest, ALockedSheetHoldsTheToolPanelSizeAndReturnsCollapsed) {
  dragTo(0.92);
  sheet->setLocked(true);
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.24);
  dragTo(0.7);
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.24);
  sheet->setLocked(false);
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.2);
  dragTo(0.4);
  EXPECT_NEAR(sheet->extent(), 0.4, 1.0 / kPhone.height());
}

TEST_F(PhoneSheetTest, TheAnimationArrivesUnlessAPressCatchesTheSheet) {
  // The fixture's zero duration would leave no animation to catch, so a real one is set before the
  // first animateTo.
  sheet->setAnimationDuration(PhoneSheetRules::kAnimationMs);
  sheet->animateTo(0.65);
  EXPECT_TRUE(sheet->isAnimating());
  // A press takes the sheet from the animation where it is.
  drag(0);
  EXPECT_FALSE(sheet->isAnimating());
  // The press follows the start with no wait between them, so the sheet has hardly left its
  // starting 0.2.
  EXPECT_LT(sheet->extent(), 0.65);
  // Left alone, it arrives.
  sheet->animateTo(0.4);
  // The wait keeps the event loop going, which the animation needs to advance; five seconds is
  // just the upper bound.
  ASSERT_TRUE(test::waitUntil([&] { return !sheet->isAnimating(); }, std::chrono::seconds(5)));
  EXPECT_DOUBLE_EQ(sheet->extent(), 0.4);
}

TEST(CalculatorPill, NamedForTheTourAndTappable) {
  CalculatorPill pill;
  EXPECT_EQ(pill.objectName(), "canvas_calculator_pill");
  EXPECT_EQ(pill.accessibleName(), "Calculator");
  QSignalSpy taps(&pill, &QAbstractButton::clicked);
  // No layout sizes the pill here, and QTest clicks the centre of the widget, so it gets its
  // preferred size first.
  pill.resize(pill.sizeHint());
  pill.show();
  QTest::mouseClick(&pill, Qt::LeftButton);
  EXPECT_EQ(taps.count(), 1);
  EXPECT_GT(pill.sizeHint().width(), pill.sizeHint().height());
}

CanvasMeasurement stickyNote() {
  return CanvasMeasurement::create({.uid = "n1",
                                    .label = "Note",
                                    .measurementType = CanvasMeasurmentType::note,
                                    .pointCount = 1,
                                    .points = {{10, 10}}});
}

TEST(MobileNoteEditorOverlay, PanelSitsBottomCentredWithinItsLimits) {
  SessionRig rig;
  CanvasEditorHandlers handlers(rig.session);
  rig.providers.measurementNoteEditor.set(
      MeasurementNoteEditorSession{stickyNote(), stickyNote(), false});
  // The two screens test different limits. At 390 wide the 520 limit cannot be reached, while at
  // 800 it can. The height limit is 624 on the phone and 370 on the low, wide screen.
  for (const QSize screen : {kPhone, QSize(800, 500)}) {
    QWidget host;
    host.resize(screen);
    auto *overlay = new MobileNoteEditorOverlay(rig.providers, handlers, &host);
    host.show();
    EXPECT_EQ(overlay->geometry(), host.rect());
    const QRect panel = overlay->panel()->geometry();
    EXPECT_LE(panel.width(), 520);
    EXPECT_LE(panel.height(), int(screen.height() * 0.74));
    EXPECT_EQ(panel.bottom(), screen.height() - 1 - MobileNoteEditorOverlay::kInset);
    // QRect::center() works in whole pixels, so the middle may be off by up to one.
    EXPECT_NEAR(panel.center().x(), screen.width() / 2.0, 1.0);
  }
}

TEST(MobileNoteEditorOverlay, CancelRestoresTheNotesAndClosesTheSession) {
  SessionRig rig;
  CanvasEditorHandlers handlers(rig.session);
  rig.providers.measurementNoteEditor.set(
      MeasurementNoteEditorSession{stickyNote(), stickyNote(), false});
  QWidget host;
  host.resize(kPhone);
  auto *overlay = new MobileNoteEditorOverlay(rig.providers, handlers, &host);
  // The signal is emitted directly in place of a tap, and the next line expects the session to be
  // gone without waiting for the event loop.
  emit overlay->panel()->cancelled();
  EXPECT_FALSE(rig.providers.measurementNoteEditor.value().has_value());
}

TEST(PhoneCanvasPartsLook, ScreenshotsInBothThemes) {
  SessionRig rig;
  CanvasEditorHandlers handlers(rig.session);
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    rig.providers.measurementNoteEditor.set(
        MeasurementNoteEditorSession{stickyNote(), stickyNote(), false});
    QWidget host;
    host.setAutoFillBackground(true);
    host.resize(kPhone);
    auto *sheet = new PhoneBottomSheet(&host);
    sheet->setAnimationDuration(0);
    sheet->jumpTo(0.4);
    auto *pill = new CalculatorPill(&host);
    pill->resize(pill->sizeHint());
    // int(0.4 * 844) is 337, so the pill's top is at 844 - 337 - 70 = 437, which is 70 pixels
    // above the sheet opened to 0.4.
    pill->move(host.width() - pill->width() - 20, host.height() - int(0.4 * 844) - 70);
    host.show();
    const QString theme = dark ? "dark" : "light";
    EXPECT_FALSE(grabToPng(host, "phone_sheet_pill_" + theme).path.isEmpty());
    (new MobileNoteEditorOverlay(rig.providers, handlers, &host))->show();
    // A child added to a window that is already shown stays hidden until its own show(), and it
    // stacks above its earlier siblings, so this picture has the overlay over the sheet and the
    // pill.
    EXPECT_FALSE(grabToPng(host, "phone_note_overlay_" + theme).path.isEmpty());
  }
  // The theme applies to the whole application, so it goes back to light for the tests that run
  // after this one.
  AppTheme::light().apply();
}

} // namespace

// The phone's chooser names its items after the pages, opens inside the window even from a chip
// near its right edge, and hands the chosen page on.
TEST(PhonePageMenu, NamesItsItemsAfterThePagesAndOpensInsideTheWindow) {
  MobileTarget mobile;
  std::vector<ProjectPage> pages;
  // Qt reads an ampersand in button and menu text as a shortcut mark, so the first name checks
  // that it reaches the accessible name unchanged.
  const std::vector<QString> names{"Roof & Eaves", "Ground floor", "Site plan"};
  for (const QString &name : names) {
    ProjectPage page;
    // The uids count down while the list grows: g3, g2, g1. The second item, "Ground floor", is
    // therefore g2.
    page.uid = QString("g%1").arg(3 - int(pages.size()));
    page.name = name;
    pages.push_back(page);
  }
  std::vector<QString> selected;
  CanvasHeaderCallbacks callbacks;
  callbacks.onPageSelected = [&](const ProjectPage &page) { selected.push_back(page.uid); };
  auto *header = new CanvasHeaderTopBar(callbacks, nullptr);
  LayoutSpecScope host(header);
  host.resize(kPhone);
  host.show();
  // The chip spans x 200 to 378 of a window 390 wide, so a menu that opened at the chip's left
  // edge would cross the window's edge if it were wider than 190.
  header->setGeometry(200, 12, 178, header->sizeHint().height()); // the chip near the right edge
  header->setPages(pages, pages[2]);
  header->setTitle("Sheet 1");

  std::vector<QString> itemNames;
  QRect menuPlace;
  // Queued before the menu opens, so that it runs while openPageChooser() is busy with the menu.
  QTimer::singleShot(0, header, [&] {
    QMenu *menu = header->pageMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menu);
    // If the menu has no accessible interface the list stays empty, and the comparison of names
    // fails instead of a null pointer being used.
    for (int i = 0; list && i < list->childCount(); ++i)
      itemNames.push_back(list->child(i)->text(QAccessible::Name));
    menuPlace = menu->geometry();
    // Both casts are unchecked: they hold only while each menu entry is a QWidgetAction whose
    // widget is a button.
    static_cast<QAbstractButton *>(
        static_cast<QWidgetAction *>(menu->actions()[1])->defaultWidget())
        ->click();
  });
  header->openPageChooser();
  EXPECT_EQ(itemNames, names);
  // A popup's geometry is in screen coordinates, so the window's rectangle is mapped to the screen
  // before the two are compared.
  EXPECT_TRUE(QRect(host.mapToGlobal(QPoint(0, 0)), host.size()).contains(menuPlace))
      << menuPlace.x() << "," << menuPlace.y() << " " << menuPlace.width() << "x"
      << menuPlace.height();
  EXPECT_EQ(selected, std::vector<QString>{"g2"});
}

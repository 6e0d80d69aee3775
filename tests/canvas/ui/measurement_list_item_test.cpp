/*
 * Tests a measurement's row in the list: its figure and parts, renaming, accessibility, swatch,
 * menu, swipe pane and part removal. Most tests build a page, wrap it in a rig of fakes and give
 * the rig's services to a row, then act on the row's controls and read the outcome from the page
 * store, the active page or the snackbar. Writes and dialogs arrive asynchronously, so those tests
 * wait for them before checking. The value font's digit widths and the dashed line are checked
 * without a row.
 */
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/primary_button.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas/ui/sidebar_measurement_row.h"
#include "canvas_fakes.h"
#include "measurement_screenshots.h"
#include "screen_checks.h"
#include "shared/ui/measurement_list_item.h"
#include "shared/ui/measurement_row_layout.h"
#include "test_support.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// At 0.1 ft per canvas unit the room is 10 × 10 ft, the bay 3 × 3 ft against its right edge, and
// the column 1 × 1 ft inside it. These give the metrics 100, 9 and 1 used for the parts.
const std::vector<QPointF> kRoom{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const std::vector<QPointF> kBay{{100, 0}, {130, 0}, {130, 30}, {100, 30}};
const std::vector<QPointF> kColumn{{10, 10}, {20, 10}, {20, 20}, {10, 20}};

// The parts come to 100 + 9 - 1 = 108, so a stored area of 108 agrees with them and other values
// make a mismatch. The order matters to the removal test: the column is last.
CanvasMeasurement threePartArea(const QString &uid, double storedArea) {
  return CanvasMeasurement::create(
      {.uid = uid,
       .label = "Open-plan kitchen and dining",
       .measurementType = CanvasMeasurmentType::areaMeasurement,
       .pointCount = 4,
       .points = kRoom,
       .parts =
           std::vector<MeasurementPart>{
               MeasurementPart::create(
                   {.points = kRoom, .metric = 100, .id = QStringLiteral("main")}),
               MeasurementPart::create({.points = kBay,
                                        .relation = MeasurementRelation::add,
                                        .metric = 9,
                                        .id = QStringLiteral("bay"),
                                        .name = "Bay"}),
               MeasurementPart::create({.points = kColumn,
                                        .relation = MeasurementRelation::subtract,
                                        .metric = 1,
                                        .id = QStringLiteral("column")})},
       .outlineColor = QColor(0x0F83FF),
       .fillColor = QColor(0x96E637),
       .area = storedArea});
}

// The two points are 120 units apart, which is 12 ft at 0.1 ft per unit, matching the stored
// distance. The same points and distance are used for every type, counts and notes included.
CanvasMeasurement simple(const QString &uid, CanvasMeasurmentType type, const QString &label,
                         QColor color) {
  return CanvasMeasurement::create({.uid = uid,
                                    .label = label,
                                    .measurementType = type,
                                    .pointCount = 2,
                                    .points = {{0, 0}, {120, 0}},
                                    .outlineColor = color,
                                    .linearDistance = 12});
}

ProjectPage rowsPage(std::vector<CanvasMeasurement> measurements) {
  ProjectPage page;
  page.uid = "P";
  page.projectUID = "p1";
  page.measurements = std::move(measurements);
  return page;
}

MeasurementRowServices services(PageListRig &rig, std::optional<PerimeterPricingDoc> doc = {}) {
  // The callback owns a copy of the document and returns a pointer into that copy. The pointer is
  // good only while that callback object lives, and is null when the caller gave no document.
  return measurementRowServices(rig.providers, rig.canvas, rig.pageList, rig.snackbar,
                                [doc](const ProjectPage &) { return doc ? &*doc : nullptr; });
}

TEST(MeasurementListItemLook, SixRowsWithPartsWallMismatchAndARename) {
  const std::vector<CanvasMeasurement> measurements{
      threePartArea("a1", 108),
      threePartArea("a2", 150), // parts do not add up
      simple("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", QColor(0xFF3B30)),
      simple("l2", CanvasMeasurmentType::linearMeasurement, "Hallway run being renamed",
             QColor(0x00B51E)),
      simple("c1", CanvasMeasurmentType::countMarker, "Sockets", QColor(0xFAB400)),
      simple("n1", CanvasMeasurmentType::note, "", QColor(0x96E637)),
  };
  PerimeterPricingDoc doc;
  OrderedMap<WallEntry> walls;
  // Walls are keyed by the measurement's uid. Only a1 has an entry, so a2, which has the same
  // outline, gets no wall row.
  walls.set("a1", WallEntry{.wallId = "w1", .heightFt = 8});
  doc = doc.copyWith({.walls = walls});
  auto page = rowsPage(measurements);
  Scale scale;
  scale.uniformFactor = 0.1; // feet per canvas unit
  page.scale = scale;
  PageListRig rig(page);
  walkScreen(measurementShot("rows"),
             [&](QWidget &window) {
               auto *column = new QWidget;
               column->setFixedWidth(340);
               auto *layout = new QVBoxLayout(column);
               for (int i = 0; i < int(measurements.size()); ++i) {
                 auto *item = new MeasurementListItem(services(rig, doc), measurements[i], i,
                                                      std::nullopt, {});
                 layout->addWidget(item);
                 // The editor is opened while the screen is being built, so the picture shows one
                 // row in the middle of a rename.
                 if (measurements[i].uid == "l2")
                   item->startLabelEdit();
               }
               // The wall raised on the first area shows as one row under it.
               const auto wallRows = column->findChildren<WallMeasurementRow *>();
               EXPECT_EQ(wallRows.size(), 1);
               for (const WallMeasurementRow *row : wallRows)
                 EXPECT_EQ(row->toolTip(), "Doors and windows are not deducted.");
               layout->addStretch();
               window.layout()->addWidget(column);
             },
             {420, 760});
}

TEST(MeasurementListItem, RenameCommitsOnlyANewName) {
  const auto line = simple("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", Qt::red);
  PageListRig rig(rowsPage({line}));
  MeasurementListItem item(services(rig), line, 0, std::nullopt, {});
  // The blank and unchanged names come before the new one on purpose: a write caused by either
  // would also be in the store by the final count, which must be one. The editor has to close in
  // all three cases, whether or not the name is kept.
  for (const char *typed : {"   ", "Skirting", "Dado rail"}) {
    item.startLabelEdit();
    ASSERT_TRUE(item.isEditingLabel());
    item.labelEditor()->setText(typed);
    // Emits the signal that the line edit gives on Return or loss of focus, so the test needs
    // neither key events nor window focus.
    emit item.labelEditor()->editingFinished();
    EXPECT_FALSE(item.isEditingLabel());
  }
  ASSERT_TRUE(test::waitUntil([&] { return !rig.pageStore.measurementWrites.empty(); }));
  ASSERT_EQ(rig.pageStore.measurementWrites.size(), 1u);
  EXPECT_EQ(rig.providers.activePage.value()->measurements[0].label, "Dado rail");
}

// A screen reader reads a row by its name with the figure shown beside it as its value, in the
// open page's list and in the sidebar's preview of another page alike.
TEST(MeasurementListItem, ARowReadsItsFigureAsItsValue) {
  const auto line = simple("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", Qt::red);
  PageListRig rig(rowsPage({line}));
  MeasurementListItem item(services(rig), line, 0, std::nullopt, {});
  QAccessibleInterface *row = QAccessible::queryAccessibleInterface(&item);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role(), QAccessible::ListItem);
  EXPECT_EQ(row->text(QAccessible::Name), "Skirting");
  // The expected text is taken from the row's own content widget, so the spoken value is compared
  // with what is shown and no number format is fixed here.
  const QString painted = item.findChild<MeasurementRowContent *>()->value();
  EXPECT_FALSE(painted.isEmpty());
  EXPECT_EQ(row->text(QAccessible::Value), painted);
  // A renamed measurement reads anew.
  item.setMeasurement(line.copyWith({.label = QString("Dado rail")}));
  EXPECT_EQ(row->text(QAccessible::Name), "Dado rail");
  EXPECT_EQ(row->text(QAccessible::Value), item.findChild<MeasurementRowContent *>()->value());

  std::unique_ptr<QWidget> preview(makeSidebarMeasurementRow(line, rowsPage({line})));
  QAccessibleInterface *other = QAccessible::queryAccessibleInterface(preview.get());
  EXPECT_EQ(other->role(), QAccessible::ListItem);
  EXPECT_EQ(other->text(QAccessible::Name), "Skirting");
  QStringList shown;
  for (const QLabel *label : preview->findChildren<QLabel *>())
    shown << label->text();
  // The preview paints its texts in labels, so the spoken value must be one of them. The name is a
  // label too, hence the further check that the value is not just the name repeated.
  EXPECT_TRUE(shown.contains(other->text(QAccessible::Value))) << shown.join('|').toStdString();
  EXPECT_NE(other->text(QAccessible::Value), "Skirting");
}

// A row's swatch shows on the list's surface whatever its colour: black on the dark theme and
// white on the light one get a ring that reads; a colour that shows keeps the theme's border.
TEST(MeasurementListItem, ASwatchShowsOnItsSurfaceInEitherTheme) {
  const struct {
    bool dark;
    QColor colour;
  } cases[] = {{true, Qt::black}, {false, Qt::white}, {true, QColor(0x0F83FF)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.colour.name().toStdString() + (c.dark ? " dark" : " light"));
    (c.dark ? AppTheme::dark() : AppTheme::light()).apply();
    const auto line = simple("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", c.colour);
    PageListRig rig(rowsPage({line}));
    MeasurementListItem item(services(rig), line, 0, std::nullopt, {});
    item.resize(340, 60);
    item.show();
    settleScreen();
    QAccessibleInterface *press = findAccessible(item, "Edit measurement", QAccessible::Button);
    ASSERT_NE(press, nullptr);
    auto *swatch = qobject_cast<QWidget *>(press->object());
    ASSERT_NE(swatch, nullptr);
    const QImage shot = item.grab().toImage();
    // The middle of the swatch's left side, in the row's coordinates: a point on the ring and
    // clear of any rounded corners.
    const QPoint edge = swatch->mapTo(&item, QPoint(0, swatch->height() / 2));
    const QColor surface = AppTheme::current().surface;
    const double ring = contrastRatio(shot.pixelColor(edge), surface);
    // Contrast is a ratio from 1, identical, to 21, black on white. A swatch colour at 3 or more
    // against the surface keeps the theme's border, and a ratio under 1.05 to that border means
    // practically the same colour. Below 3 the ring itself has to reach 3.
    if (contrastRatio(c.colour, surface) >= 3)
      EXPECT_LT(contrastRatio(shot.pixelColor(edge), AppTheme::current().border), 1.05);
    else
      EXPECT_GE(ring, 3.0);
  }
  // The theme applies to the whole process, so the light one is put back for the tests that
  // follow.
  AppTheme::light().apply();
}

TEST(MeasurementListItem, LabelActionsOfCountsAndNotesAreNotOffered) {
  PageListRig rig(rowsPage({}));
  for (const auto type : {CanvasMeasurmentType::countMarker, CanvasMeasurmentType::note}) {
    MeasurementListItem item(services(rig), simple("x", type, "X", Qt::red), 0, std::nullopt, {});
    QStringList labels;
    for (auto *action : item.menuButton()->entries()->actions())
      labels << action->text();
    // Comparing the whole list fixes the order as well as the content, so any extra entry fails
    // the test, not just one about labels.
    EXPECT_EQ(labels, QStringList({"Delete", "Edit"}));
  }
}

TEST(MeasurementListItem, SwipePaneDeletesTheRow) {
  const auto line = simple("l1", CanvasMeasurmentType::linearMeasurement, "Skirting", Qt::red);
  PageListRig rig(rowsPage({line}));
  MeasurementListItem item(services(rig), line, 3, std::nullopt, {});
  item.resize(300, 40);
  // Starts at a value that no row has, so a missing signal cannot pass for a deletion. The row is
  // built with index 3, and the signal must carry that same index.
  int deleted = -1;
  QObject::connect(&item, &MeasurementListItem::deleteRequested,
                   [&](int index) { deleted = index; });
  item.openSwipePane();
  // The delete button takes a fixed share of the row's width, cut down to whole pixels, so it
  // depends on the resize to 300 above.
  EXPECT_EQ(item.swipeDelete()->width(), int(300 * MeasurementListItem::kSwipeExtent));
  item.swipeDelete()->click();
  EXPECT_EQ(deleted, 3);
  EXPECT_FALSE(item.swipeDelete()->isVisible());
}

// The row's copy still holds a part the page has lost: the removal is refused.
TEST(MeasurementListItem, PartRemovalReportsItsOutcome) {
  struct Case {
    bool pageLostThePart;
    bool online;
    QString message;
    bool focusBack;
  };
  const Case cases[] = {
      {true, true, "That part has already been removed.", false},
      {false, false, "Saved on this device. It will sync when you are back online.", true},
  };
  for (const Case &c : cases) {
    auto shown = threePartArea("a1", 108);
    auto stored = shown;
    if (c.pageLostThePart)
      stored.parts.pop_back();
    PageListRig rig(rowsPage({stored}));
    rig.connectivity.online = c.online;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *item = new MeasurementListItem(services(rig), shown, 0, rowsPage({stored}), {});
    layout->addWidget(item);
    window.resize(400, 400);
    window.show();
    auto menus = item->findChildren<MeasurementComponentMenu *>();
    // Three parts give two menus, as the main outline has none. The last belongs to the column,
    // the part that the first case has taken from the page, and its second action asks for the
    // removal.
    ASSERT_EQ(menus.size(), 2);
    menus.back()->entries()->actions().at(1)->trigger();
    ConfirmationDialog *dialog = nullptr;
    // The dialog opens asynchronously as a descendant of the window, so it is searched for until
    // it appears. Nothing is removed before it is confirmed.
    ASSERT_TRUE(test::waitUntil(
        [&] { return (dialog = window.findChild<ConfirmationDialog *>()) != nullptr; }));
    ASSERT_TRUE(dialog);
    dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !rig.snackbar.shown.empty(); }));
    EXPECT_EQ(rig.snackbar.messages(), std::vector<QString>{c.message});
    // After a successful removal the focus moves to the breakdown, possibly later than the
    // message, so this case waits for it. A refused removal must leave the focus elsewhere.
    if (c.focusBack)
      ASSERT_TRUE(test::waitUntil([&] { return item->group()->breakdown()->hasFocus(); }));
    EXPECT_EQ(item->group()->breakdown()->hasFocus(), c.focusBack);
  }
}

// Values in a column line up: every digit of the value font has one width.
TEST(MeasurementRowStyles, ValueDigitsAllHaveOneWidth) {
  for (const double size : {12.0, 14.0}) {
    const QFontMetricsF metrics(MeasurementRowStyles::value(size));
    const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
      EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
  }
}

TEST(TreeConnector, DashesAreFourWithGapsOfThree) {
  QImage image(1, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Flat caps end each dash exactly at its length; square or round ones would add half a pen width
  // at both ends and narrow the gaps. The pen is solid, so the dashes come from the function under
  // test. An x of 0.5 centres the 1 px line on the image's only column.
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
  paintDashedLine(painter, {0.5, 0}, {0.5, 20});
  painter.end();
  QString pattern;
  for (int y = 0; y < 20; ++y)
    pattern += qAlpha(image.pixel(0, y)) > 128 ? '#' : '.';
  // The pattern repeats every 4 + 3 = 7 px. Twenty pixels hold two full repeats, a third dash at
  // 14 to 17 and the first two pixels of its gap.
  EXPECT_EQ(pattern, "####...####...####..");
}

} // namespace

// A page's swipe row on the project screens: its measurements, its swipe actions and a page
// without a source.
#include "sheets_fixture.h"

#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "geometry/measurement_utils.h"
#include "projects/model/project_local_controller.h"
#include "projects/ui/page_list_tile.h"
#include "projects/ui/page_sheets.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Every shape gets the same length of 12.5 and area of 40 whatever its type, so a test that reads
// a value also proves that the tile picked the right one for the type. The points all lie at (1,
// 1), because only their number matters here.
CanvasMeasurement measurement(CanvasMeasurmentType type, int points = 0) {
  CanvasMeasurement shape = CanvasMeasurement::create({.measurementType = type});
  shape.points.assign(size_t(points), QPointF(1, 1));
  shape.linearDistance = 12.5;
  shape.area = 40;
  shape.outlineColor = QColor(0x2B, 0xAA, 0x54);
  shape.fillColor = QColor(0x0F, 0x83, 0xFF, 0x55);
  return shape;
}

// Builds a page of project p1 whose stored count agrees with its list of shapes. The default path
// makes a page that has a source; a test passes a null QString to get one without.
ProjectPage page(const QString &uid, std::vector<CanvasMeasurement> shapes,
                 QString serverPath = "pages/" + QString("plan.png")) {
  ProjectPage shown;
  shown.uid = uid;
  shown.projectUID = "p1";
  shown.name = "Ground floor plan";
  shown.serverPath = std::move(serverPath);
  // Taken before the move on the next line, since a moved-from vector no longer has a size to rely
  // on.
  shown.measurementsCount = int64_t(shapes.size());
  shown.measurements = std::move(shapes);
  return shown;
}

// Holds a window with one column of rows, the project they belong to and a record of the pages
// they asked to open. The tests build a row with tile(), act on it through mouse events or its
// setters, then read the row, the opened list and what the base fixture recorded.
class PageListTileTest : public SheetsFixture {
protected:
  PageListTileTest() {
    // Comes before any row is built, as tile() dereferences the controller.
    makeController();
    project.uid = "p1";
    project.name = "Warehouse";
    project.measurementSystem = MeasurementSystem::metric;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // The stretch takes up the spare height, so the rows keep to the top. It has to remain the
    // last item, because tile() counts on it.
    column->addStretch(1);
  }
  // Puts a new row under the earlier ones and returns it. The window owns the row through its
  // layout, so the reference lasts until the row or the window is deleted.
  PageListTile &tile(const ProjectPage &shown) {
    // The callback's parameter hides the member of the same name, hence the explicit this when the
    // uid is recorded.
    auto *row = new PageListTile(
        {*controller, canvas,
         [this](const ProjectPage &opened) { this->opened.push_back(opened.uid); }},
        project, shown);
    auto *column = static_cast<QVBoxLayout *>(window.layout());
    // Index count() - 1 is the place of the trailing stretch. With the stretch alone the count is
    // 1 and the row goes in at 0; the next row finds a count of 2 and goes in at 1, below the
    // first.
    column->insertWidget(column->count() - 1, row);
    // Lets the layout give the row its size, since the tests work out where to press from the
    // card's width and height.
    QCoreApplication::processEvents();
    return *row;
  }
  // Reads the texts in the order of actions(), so a comparison checks the order as well as the
  // set.
  static QStringList labels(const PageListTile &row) {
    QStringList texts;
    for (QAbstractButton *action : row.actions())
      texts << action->text();
    return texts;
  }
  // A horizontal drag right to left across most of the card, as a mouse or a touch gives.
  static void swipe(PageListTile &row) {
    QWidget *card = row.findChild<QWidget *>("pageCard");
    // Starts 20 pixels inside the right edge, which leaves room to drag left.
    const QPoint from(card->width() - 20, card->height() / 2);
    QTest::mousePress(card, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) {
      // Built by hand so that the event carries the left button as held, which makes the move part
      // of a drag. The ten steps go from 30 to 300 pixels left of the start.
      QMouseEvent move(QEvent::MouseMove, from - QPoint(step * 30, 0),
                       card->mapToGlobal(from - QPoint(step * 30, 0)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(card, &move);
    }
    // Lifts where the last move ended, 300 pixels from the start, so the release adds no movement
    // of its own.
    QTest::mouseRelease(card, Qt::LeftButton, {}, from - QPoint(300, 0));
  }

  Project project;
  // The uids of opened pages in order. An empty list shows that a gesture was not taken for a tap
  // on the page.
  std::vector<QString> opened;
};

// The expected length and area come from the same formatter and numbers as the shapes, so this
// checks which value and unit a type shows, not the wording of the format. A marker shows its
// number of points and a note shows nothing.
TEST_F(PageListTileTest, AMeasurementShowsItsValueInTheProjectsSystem) {
  const struct {
    CanvasMeasurmentType type;
    int points;
    QString value;
  } cases[] = {
      {CanvasMeasurmentType::countMarker, 3, "3 dots"},
      {CanvasMeasurmentType::note, 1, ""},
      {CanvasMeasurmentType::linearMeasurement, 2,
       MeasurementUtils::formatDistance(MeasurementSystem::metric, 12.5)},
      {CanvasMeasurmentType::removeAreaMeasurement, 4,
       MeasurementUtils::formatArea(MeasurementSystem::metric, 40)},
  };
  for (const auto &shape : cases) {
    MeasurementTile tile(measurement(shape.type, shape.points), MeasurementSystem::metric, {});
    // The type's name goes into the message because the cases share this one line.
    EXPECT_EQ(tile.valueText(), shape.value) << canvasOperationModeName(shape.type).toStdString();
  }
}

TEST_F(PageListTileTest, AHorizontalDragOpensTheActionsAndStraightensTheCorners) {
  PageListTile &row = tile(page("g1", {measurement(CanvasMeasurmentType::countMarker, 3)}));
  EXPECT_EQ(labels(row), (QStringList{"Edit", "Clear", "Delete"}));
  // The end radius shrinks as the row slides open: 8 at half way and 0 when fully open.
  row.setSlideRatio(0.5);
  EXPECT_DOUBLE_EQ(row.endRadius(), 8);
  // Closed again, so that the swipe itself has to open the row.
  row.setSlideRatio(0);
  swipe(row);
  // The row may still be moving after the release, so the ratio is polled. The exact comparison
  // needs the slide to finish on 1.0, not merely near it.
  EXPECT_TRUE(waitUntil([&] { return row.slideRatio() == 1.0; }));
  EXPECT_DOUBLE_EQ(row.endRadius(), 0);
  for (QAbstractButton *action : row.actions())
    EXPECT_TRUE(action->isVisible()) << action->text().toStdString();
  // Each action is a coloured tile inside its transparent slot.
  const QImage shown = window.grab().toImage();
  // Listed in the order of actions(), as the loop pairs them by index.
  const QRgb colours[] = {PageListTile::kEditColor, PageListTile::kClearColor,
                          PageListTile::kDeleteColor};
  for (int i = 0; i < 3; ++i) {
    const QAbstractButton *action = row.actions()[i];
    SCOPED_TRACE(action->text().toStdString());
    // The slot's corner must not have the action's colour, while a point 4 pixels inside the inset
    // at mid height must. mapTo() gives window coordinates, which match the image's pixels at a
    // device pixel ratio of 1.
    EXPECT_NE(shown.pixel(action->mapTo(&window, QPoint(1, 1))), colours[i]);
    EXPECT_EQ(shown.pixel(action->mapTo(
                  &window, QPoint(PageListTile::kActionInset + 4, action->height() / 2))),
              colours[i]);
  }
  EXPECT_TRUE(opened.empty()); // a swipe is not a tap
}

// With nothing to clear or list, the row drops Clear and ignores a request to expand. No value for
// the arrow means there is no arrow, unlike 0.0, which is an arrow at rest.
TEST_F(PageListTileTest, APageWithoutMeasurementsHasNoClearActionAndDoesNotExpand) {
  PageListTile &row = tile(page("g1", {}));
  EXPECT_EQ(labels(row), (QStringList{"Edit", "Delete"}));
  row.setExpanded(true);
  EXPECT_FALSE(row.isExpanded());
  EXPECT_EQ(row.arrowTurn(), std::nullopt);
}

TEST_F(PageListTileTest, ClearAsksThenClearsThePagesMeasurements) {
  PageListTile &row = tile(page("g1", {measurement(CanvasMeasurmentType::countMarker, 3)}));
  row.setSlideRatio(1);
  // Index 1 is Clear only because the page has a measurement; without one, Delete would be there.
  row.actions()[1]->click();
  ConfirmationDialog *dialog = nullptr;
  // The assignment inside the condition keeps the dialog for the lines below, and the assertion
  // ends the test before a null one is used.
  ASSERT_TRUE(waitUntil([&] { return (dialog = shown<ConfirmationDialog>()) != nullptr; }));
  // Opening the dialog must not clear anything yet; only the confirm button does.
  EXPECT_TRUE(canvas.cleared.empty());
  dialog->findChild<QAbstractButton *>("confirmButton")->click();
  EXPECT_TRUE(waitUntil([&] { return canvas.cleared == std::vector<QString>{"g1"}; }));
  EXPECT_TRUE(waitUntil([&] { return openModal() == nullptr; })); // the spinner went too
}

TEST_F(PageListTileTest, ExpandingListsTheMeasurementsAndATapOnOneOpensTheRename) {
  PageListTile &row = tile(page("g1", {measurement(CanvasMeasurmentType::countMarker, 3),
                                       measurement(CanvasMeasurmentType::note, 1)}));
  QWidget *toggle = row.findChild<QWidget *>("measurementsToggle");
  EXPECT_EQ(row.arrowTurn(), 0.0);
  QTest::mouseClick(toggle, Qt::LeftButton);
  // The state flips with the click, while the arrow follows over time, so the arrow is first seen
  // short of 0.5 and then polled.
  ASSERT_TRUE(row.isExpanded());
  // The arrow turns over to point up, evenly, and back when tapped again.
  EXPECT_LT(*row.arrowTurn(), 0.5);
  EXPECT_TRUE(waitUntil([&] { return row.arrowTurn() == 0.5; }));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(row.isExpanded());
  EXPECT_TRUE(waitUntil([&] { return row.arrowTurn() == 0.0; }));
  // The third click leaves the list open again, as the tiles are needed below.
  QTest::mouseClick(toggle, Qt::LeftButton);
  const QList<MeasurementTile *> tiles = row.measurementTiles();
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_EQ(tiles[0]->valueText(), "3 dots");
  QTest::mouseClick(tiles[1], Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return shown<EditPageView>() != nullptr; }));
  // The tap belongs to the measurement and must not also open the page beneath it.
  EXPECT_TRUE(opened.empty());
}

TEST_F(PageListTileTest, APageWithoutASourceOnlySaysSo) {
  // The page does have a measurement, so the refusal to expand below comes from the missing source
  // and not from an empty list.
  PageListTile &row =
      tile(page("g1", {measurement(CanvasMeasurmentType::countMarker, 3)}, QString()));
  EXPECT_TRUE(row.isMissingSource());
  EXPECT_NE(row.findChild<QLabel *>("needsSourceChip"), nullptr);
  row.setExpanded(true);
  EXPECT_FALSE(row.isExpanded());
  QWidget *card = row.findChild<QWidget *>("pageCard");
  // The same spot opens a page that has a source; here it must give the message instead.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
  EXPECT_TRUE(waitUntil([&] { return !snackbar().isEmpty(); }));
  EXPECT_EQ(snackbar(), "Source file missing. Recover or reattach the original to open this page.");
  EXPECT_TRUE(opened.empty());
  EXPECT_GE(printedAt("[PageTile] Block open → missing source (uid=g1)"), 0);
}

TEST_F(PageListTileTest, ATapOpensAPageWithAServerCopy) {
  PageListTile &row = tile(page("g1", {}));
  QWidget *card = row.findChild<QWidget *>("pageCard");
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
  EXPECT_EQ(opened, std::vector<QString>{"g1"});
}

// A row follows its page's changes in place: the card under a finger stays, so does an expanded
// list while there are measurements, and the actions and the list follow what the page has.
TEST_F(PageListTileTest, ARowFollowsItsPageInPlace) {
  PageListTile &row = tile(page("g1", {measurement(CanvasMeasurmentType::countMarker, 3)}));
  QWidget *card = row.findChild<QWidget *>("pageCard");
  // Expanded before the update, so that the update has an open list to preserve.
  row.setExpanded(true);
  // Pressed before the update, lifted after it.
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
  // Same uid, but a new name and a second measurement, so the name, the count and the list all
  // have to change.
  ProjectPage renamed = page("g1", {measurement(CanvasMeasurmentType::countMarker, 3),
                                    measurement(CanvasMeasurmentType::linearMeasurement, 2)});
  renamed.name = "Level 1";
  row.setPage(project, renamed);
  // The same pointer shows that the card was updated and not rebuilt. A new card would never have
  // seen the press, and the release would open nothing.
  EXPECT_EQ(row.findChild<QWidget *>("pageCard"), card);
  QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, card->height() / 2));
  EXPECT_EQ(opened, std::vector<QString>{"g1"});
  EXPECT_EQ(row.findChild<QLabel *>("pageName")->text(), "Level 1");
  EXPECT_EQ(row.findChild<QLabel *>("measurementCount")->text(), "2");
  EXPECT_TRUE(row.isExpanded());
  EXPECT_EQ(row.measurementTiles().size(), 2);
  EXPECT_EQ(labels(row), (QStringList{"Edit", "Clear", "Delete"}));

  // Losing the last measurement closes the list and takes away the arrow and Clear, since none of
  // them has anything left to act on.
  row.setPage(project, page("g1", {}));
  EXPECT_FALSE(row.isExpanded());
  EXPECT_EQ(row.arrowTurn(), std::nullopt);
  EXPECT_EQ(labels(row), (QStringList{"Edit", "Delete"}));
  // The source goes too, and the chip has to appear on the card that was there from the start.
  row.setPage(project, page("g1", {}, QString()));
  EXPECT_TRUE(row.isMissingSource());
  EXPECT_NE(row.findChild<QLabel *>("needsSourceChip"), nullptr);
  EXPECT_EQ(row.findChild<QWidget *>("pageCard"), card);
}

using PageListTileLook = PageListTileTest;

// Draws the four states of a row together, expanded, fully swiped, half swiped and without a
// source, at two sizes and in two themes. That makes four images, from page_rows_phone_light to
// page_rows_tablet_dark.
TEST_F(PageListTileLook, RowsSwipedAndExpandedInBothThemes) {
  for (const auto &[size, name] : {std::pair{QSize(390, 844), "page_rows_phone"},
                                   std::pair{QSize(1024, 1366), "page_rows_tablet"}}) {
    window.resize(size);
    PageListTile &expanded =
        tile(page("g1", {measurement(CanvasMeasurmentType::areaMeasurement, 4),
                         measurement(CanvasMeasurmentType::linearMeasurement, 2),
                         measurement(CanvasMeasurmentType::countMarker, 3),
                         measurement(CanvasMeasurmentType::note, 1)}));
    expanded.setExpanded(true);
    PageListTile &swiped = tile(page("g2", {measurement(CanvasMeasurmentType::countMarker, 3)}));
    swiped.setSlideRatio(1);
    PageListTile &half = tile(page("g3", {}));
    half.setSlideRatio(0.5);
    tile(page("g4", {}, QString()));
    QCoreApplication::processEvents();
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      EXPECT_GT(screenshot(QString(name) + (dark ? "_dark" : "_light")), 8);
    }
    // The theme is shared by the whole program, so light is put back for whatever runs next.
    AppTheme::light().apply();
    // Removes this size's rows, which also takes them out of the layout. Only the stretch remains,
    // so the next size starts from an empty column.
    qDeleteAll(window.findChildren<PageListTile *>(Qt::FindDirectChildrenOnly));
  }
}

} // namespace
} // namespace tavrin::test

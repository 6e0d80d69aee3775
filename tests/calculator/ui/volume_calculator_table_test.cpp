// The volume table: what its cells show, where their edits go, rows that keep their widgets
// (and focus) across a refresh, reordering within a page, and how the table looks.
#include "calculator/ui/volume_calculator_table.h"

#include "app/ui/app_theme.h"
#include "calculator/ui/calculator_cells.h"
#include "screen_checks.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

VolumeCalculatorItem volumeItem(const QString &id, CanvasMeasurmentType type, double qty,
                                const QString &pageId) {
  VolumeCalculatorItem item;
  item.id = id;
  item.pageUid = pageId;
  item.pageName = "Level " + pageId.mid(1);
  item.measurement.uid = id;
  item.measurement.measurementType = type;
  item.name = "Row " + id;
  item.qty = qty;
  item.unit = VolumeCalculatorItem::resolveUnit(item.measurement, item.system);
  return item;
}

ProjectPage page(const QString &uid, int64_t unloadedCount = 0) {
  ProjectPage p;
  p.uid = uid;
  p.name = "Level " + uid.mid(1);
  p.measurementsCount = unloadedCount;
  return p;
}

struct Upsert {
  QString id;
  VolumeCalculatorRow::Changes changes;
};

class VolumeTableTest : public ::testing::Test {
protected:
  VolumeTableTest() {
    AppTheme::light().apply();
    entries.set("r1", VolumeCalculatorRow{VolumeMaterialType::concrete, 4, VolumeInputUnit::inches,
                                          12, VolumeInputUnit::inches});
    auto *layout = new QVBoxLayout(&window);
    table = new VolumeCalculatorTable(
        {.upsertRow =
             [this](const QString &id, VolumeCalculatorRow::Changes c) {
               upserts.push_back({id, c});
             },
         .reorderRows = [this](std::vector<QString> ids) { reorders.push_back(ids); }});
    layout->addWidget(table);
    show();
    window.resize(1300, 600);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  void show() { table->setData(items, pages, &entries, 1100, 40); }

  std::vector<VolumeCalculatorItem> items{
      volumeItem("r1", CanvasMeasurmentType::linearMeasurement, 100, "P1"),
      volumeItem("a1", CanvasMeasurmentType::areaMeasurement, 50, "P1"),
      volumeItem("c1", CanvasMeasurmentType::countMarker, 3, "P2")};
  std::vector<ProjectPage> pages{page("P1"), page("P2"), page("P3", 2)};
  OrderedMap<VolumeCalculatorRow> entries;
  std::vector<Upsert> upserts;
  std::vector<std::vector<QString>> reorders;
  QWidget window;
  VolumeCalculatorTable *table;
};

TEST_F(VolumeTableTest, CellsShowStoredInputsResultsAndPageSections) {
  EXPECT_TRUE(table->showsWidthColumn());
  EXPECT_EQ(table->columnWidths(), resolveVolumeCalculatorColumnWidths(true, 1100));
  VolumeTableRow *run = table->rowFor("r1");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->width()->edit()->text(), "12");
  EXPECT_EQ(run->depth()->edit()->text(), "4");
  EXPECT_EQ(run->material()->button()->text(), "Concrete  ▾");
  EXPECT_EQ(run->result()->primaryText(), "1.23 yd³");
  // An area row has no width input; a count row has no inputs at all.
  EXPECT_EQ(table->rowFor("a1")->width(), nullptr);
  EXPECT_EQ(table->rowFor("a1")->material()->button()->text(), "Select  ▾");
  // A screen reader reads a button by its name alone, so the name carries the row and the choice.
  EXPECT_EQ(run->material()->button()->accessibleName(), "Material of Row r1: Concrete");
  EXPECT_EQ(table->rowFor("a1")->material()->button()->accessibleName(),
            "Material of Row a1: Select");
  EXPECT_EQ(run->width()->findChild<QToolButton *>("unitButton")->accessibleName(),
            "Width unit of Row r1: in");
  EXPECT_EQ(table->rowFor("c1")->material(), nullptr);
  EXPECT_EQ(table->rowFor("c1")->depth(), nullptr);
  // A band per page with rows or unloaded measurements; the unloaded page says so.
  EXPECT_EQ(table->findChildren<QLabel *>("volumePageBand").size(), 3);
  const auto unavailable = table->findChildren<QLabel *>("volumeUnavailable");
  ASSERT_EQ(unavailable.size(), 1);
  EXPECT_EQ(unavailable.front()->text(), VolumeCalculatorTable::kUnavailableText);
  // A page with one row offers no arrows.
  EXPECT_TRUE(table->rowFor("c1")->arrowRect(true).isEmpty());
}

// A screen reader tells each row's inputs apart by their row, as the pricing table's "Cost of
// ..." does, and finds the materials under the material button, closed as it is, and picks one.
TEST_F(VolumeTableTest, AScreenReaderFindsEachRowsInputsAndPicksAMaterial) {
  const struct {
    QString name;
    QAccessible::Role role;
  } inputs[] = {{"Width of Row r1", QAccessible::EditableText},
                {"Depth of Row r1", QAccessible::EditableText},
                {"Depth of Row a1", QAccessible::EditableText},
                {"Depth unit of Row a1: in", QAccessible::Button},
                {"Material of Row r1: Concrete", QAccessible::ButtonMenu},
                {"Material of Row a1: Select", QAccessible::ButtonMenu}};
  for (const auto &input : inputs)
    EXPECT_NE(test::findAccessible(window, input.name, input.role), nullptr)
        << input.name.toStdString();
  QAccessibleInterface *material =
      test::findAccessible(window, "Material of Row a1: Select", QAccessible::ButtonMenu);
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->childCount(), 2);
  QStringList choices;
  for (int i = 0; i < material->childCount(); ++i) {
    choices << material->child(i)->text(QAccessible::Name);
    EXPECT_EQ(material->child(i)->role(), QAccessible::MenuItem);
    EXPECT_FALSE(material->child(i)->state().checked);
  }
  EXPECT_EQ(choices, QStringList({"Concrete", "Asphalt"}));
  EXPECT_TRUE(test::findAccessible(window, "Material of Row r1: Concrete", QAccessible::ButtonMenu)
                  ->child(0)
                  ->state()
                  .checked);
  material->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(upserts.size(), 1u);
  EXPECT_EQ(upserts[0].id, "a1");
  EXPECT_EQ(upserts[0].changes.materialType, VolumeMaterialType::asphalt);
}

// Names and figures show whole while there is room; with none, a name is elided with "…" and a
// figure first gives up font size, never cut mid-letter.
TEST_F(VolumeTableTest, NamesAndFiguresShowWholeOrElidedWithAnEllipsis) {
  items[0].name = "Interior Partition Footing along Grid Line C";
  items[1].name = "Duplex";
  items[1].qty = 123456.78;
  show();
  const auto label = [&](const QString &id, const QString &text) {
    for (auto *shown : table->rowFor(id)->findChildren<FittedLabel *>())
      if (shown->text() == text)
        return shown;
    return static_cast<FittedLabel *>(nullptr);
  };
  FittedLabel *longName = label("r1", items[0].name);
  ASSERT_NE(longName, nullptr);
  EXPECT_TRUE(longName->shownText().endsWith("…")) << longName->shownText().toStdString();
  EXPECT_LE(longName->fontMetrics().horizontalAdvance(longName->shownText()),
            longName->contentsRect().width());
  EXPECT_EQ(label("a1", "Duplex")->shownText(), "Duplex");
  FittedLabel *quantity = label("a1", "123456.78");
  ASSERT_NE(quantity, nullptr);
  EXPECT_EQ(quantity->shownText(), "123456.78");
  // Read whole by a screen reader, whatever shows.
  EXPECT_NE(test::findAccessible(window, items[0].name, QAccessible::StaticText), nullptr);
}

TEST_F(VolumeTableTest, TypingCommittingAndUnitsGoToTheRow) {
  QLineEdit *depth = table->rowFor("a1")->depth()->edit();
  depth->setFocus();
  QTest::keyClicks(depth, "6");
  ASSERT_EQ(upserts.size(), 1u);
  EXPECT_EQ(upserts[0].id, "a1");
  EXPECT_EQ(upserts[0].changes.depthValue, 6);
  EXPECT_EQ(upserts[0].changes.depthUnit, VolumeInputUnit::inches);
  EXPECT_TRUE(upserts[0].changes.clearWidth); // an area row never keeps a width

  // Emptied and committed, the depth is cleared.
  depth->selectAll();
  QTest::keyClick(depth, Qt::Key_Backspace);
  QTest::keyClick(depth, Qt::Key_Return);
  ASSERT_FALSE(upserts.empty());
  EXPECT_TRUE(upserts.back().changes.clearDepth);
  EXPECT_FALSE(upserts.back().changes.depthValue);

  // A unit sends only the unit.
  upserts.clear();
  EXPECT_EQ(_DimensionCell::unitsOf(MeasurementSystem::imperial),
            (std::vector{VolumeInputUnit::inches, VolumeInputUnit::feet}));
  table->rowFor("r1")->width()->chooseUnit(VolumeInputUnit::feet);
  ASSERT_EQ(upserts.size(), 1u);
  EXPECT_EQ(upserts[0].changes.widthUnit, VolumeInputUnit::feet);
  EXPECT_FALSE(upserts[0].changes.widthValue);
  EXPECT_FALSE(upserts[0].changes.clearWidth);
}

TEST_F(VolumeTableTest, FocusedFieldKeepsItsTextAndWidgetWhenTheEditComesBack) {
  VolumeTableRow *before = table->rowFor("r1");
  QLineEdit *depth = before->depth()->edit();
  depth->setFocus();
  depth->setText("4.");
  entries.set("r1", entries.find("r1")->copyWith(
                        {.depthValue = 9, .clearDepth = false, .clearWidth = false}));
  show();
  EXPECT_EQ(table->rowFor("r1"), before);
  EXPECT_EQ(depth->text(), "4.");
  // A field without focus follows the stored value.
  EXPECT_EQ(before->width()->edit()->text(), "12");
  entries.set("r1", entries.find("r1")->copyWith(
                        {.widthValue = 12.5, .clearDepth = false, .clearWidth = false}));
  show();
  EXPECT_EQ(before->width()->edit()->text(), "12.50");
}

TEST_F(VolumeTableTest, ArrowsShowOverTheRowAndMoveItWithinItsPage) {
  VolumeTableRow *row = table->rowFor("r1");
  const QRect down = row->arrowRect(false);
  ASSERT_FALSE(down.isEmpty());
  EXPECT_FALSE(row->arrowEnabled(true));
  // Hidden arrows take no click.
  QTest::mouseClick(row, Qt::LeftButton, {}, down.center());
  EXPECT_TRUE(reorders.empty());
  QEnterEvent enter(down.center(), row->mapToGlobal(down.center()),
                    row->mapToGlobal(down.center()));
  QApplication::sendEvent(row, &enter);
  EXPECT_TRUE(test::waitUntil([&] { return row->arrowOpacity() == 1; }));
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    test::grabToPng(*row, QString("calculator_volume_row_arrows_") + (dark ? "dark" : "light"));
  }
  AppTheme::light().apply();
  QTest::mouseClick(row, Qt::LeftButton, {}, down.center());
  ASSERT_EQ(reorders.size(), 1u);
  EXPECT_EQ(reorders[0], (std::vector<QString>{"a1", "r1"}));
  EXPECT_FALSE(table->rowFor("a1")->arrowEnabled(false));
}

TEST_F(VolumeTableTest, ARebuildKeepsRowsOfTheSameLookAtTheirNewWidthsAndPlaces) {
  VolumeTableRow *run = table->rowFor("r1");
  VolumeTableRow *area = table->rowFor("a1");
  // New widths: every row stays, at the new widths.
  const int narrow = table->width();
  table->setData(items, pages, &entries, 1300, 40);
  EXPECT_EQ(table->rowFor("r1"), run);
  EXPECT_GT(table->width(), narrow);
  EXPECT_EQ(run->geometry().width(), table->width());
  EXPECT_EQ(run->depth()->parentWidget()->parentWidget()->width(), int(table->columnWidths()[5]));
  // Reordered: the rows swap places and their arrows follow; a renamed row shows its new name.
  std::swap(items[0], items[1]);
  items[2].name = "Piers";
  table->setData(items, pages, &entries, 1300, 40);
  EXPECT_EQ(table->rowFor("r1"), run);
  EXPECT_EQ(table->rowFor("a1"), area);
  EXPECT_LT(area->y(), run->y());
  EXPECT_FALSE(area->arrowEnabled(true));
  EXPECT_TRUE(run->arrowEnabled(true));
  EXPECT_FALSE(run->arrowEnabled(false));
  EXPECT_EQ(table->rowFor("c1")->accessibleName(), "Piers");
  EXPECT_EQ(table->rowFor("c1")->findChild<QLabel *>()->text(), "Piers");
  // A row whose cells differ (a run that became an area) is made anew.
  // (Watched, not compared by address: the new row may take the old one's memory.)
  const QPointer<VolumeTableRow> before = run;
  items[1].measurement.measurementType = CanvasMeasurmentType::areaMeasurement;
  table->setData(items, pages, &entries, 1300, 40);
  EXPECT_FALSE(before);
  ASSERT_NE(table->rowFor("r1"), nullptr);
  EXPECT_EQ(table->rowFor("r1")->width(), nullptr);
}

TEST(VolumeTableLook, DesktopTableWithTotals) {
  test::walkScreen("calculator_volume_desktop", [](QWidget &window) {
    OrderedMap<VolumeCalculatorRow> entries;
    entries.set("r1", VolumeCalculatorRow{VolumeMaterialType::concrete, 4, VolumeInputUnit::inches,
                                          12, VolumeInputUnit::inches});
    entries.set("a1", VolumeCalculatorRow{VolumeMaterialType::asphalt, 3, VolumeInputUnit::inches,
                                          std::nullopt, std::nullopt});
    std::vector<VolumeCalculatorItem> items{
        volumeItem("r1", CanvasMeasurmentType::linearMeasurement, 100, "P1"),
        volumeItem("a1", CanvasMeasurmentType::areaMeasurement, 420, "P1"),
        volumeItem("a2", CanvasMeasurmentType::areaMeasurement, 80, "P1"),
        volumeItem("c1", CanvasMeasurmentType::countMarker, 3, "P2")};
    auto *table = new VolumeCalculatorTable({});
    table->setData(items, {page("P1"), page("P2"), page("P3", 2)}, &entries, 1240, 0);
    auto *totals = new VolumeTotalsBarDetailed;
    totals->setTotals(
        formatVolumeTotals(MeasurementSystem::imperial, calculateVolumeTotals(items, &entries)),
        table->columnWidths());
    window.layout()->addWidget(table);
    window.layout()->addWidget(totals);
    static_cast<QVBoxLayout *>(window.layout())->addStretch();
  });
}

} // namespace
} // namespace tavrin

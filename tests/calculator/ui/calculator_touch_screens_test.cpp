// The phone and tablet pricing calculator: the phone's table fits the screen, the tablet's side
// panel follows the window, the export dialog and its share path, and how they look.
#include "app/ui/app_theme.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "calculator_table_fixtures.h"
#include "fake_calculator_table_source.h"
#include "fake_share_sheet.h"
#include "fake_snackbar.h"
#include "geometry/calculator_rows.h"
#include "screen_checks.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <numeric>

namespace tavrin {
namespace {

using namespace test;

// A calculator screen of one form factor in a window of the given size, under the mobile
// target.
class TouchCalculator {
public:
  // The source is filled before the screen is built on it, and the window is sized and shown
  // before the screen settles, so a test can read widths and rectangles as soon as the constructor
  // returns.
  TouchCalculator(DeviceFormFactor formFactor, QSize size) {
    // As the touch screens' source hands them: the open page alone.
    CalculatorTableInputs inputs = sampleCalculatorInputs();
    // Both lines go together: without page entries and with the single-page flag set, the table
    // starts with no page header rows, which the price edit test counts on.
    inputs.pages.clear();
    inputs.singlePage = true;
    source.setInputs(std::move(inputs));
    // The back hook captures this object, so it has to stay where it was built for as long as the
    // screen may call the hook.
    CalculatorTouchHooks hooks{.back = [this] { ++backs; },
                               .buildItemPanel =
                                   [](bool embedded) {
                                     // The label's text records which way the panel was asked for,
                                     // "embedded" or "modal", and both kinds share one object
                                     // name, so a test has to search inside the right parent to
                                     // tell them apart.
                                     auto *panel = new QLabel(embedded ? "embedded" : "modal");
                                     panel->setObjectName("fakeBuildItemPanel");
                                     return panel;
                                   },
                               .exportInputs = [] { return ExportToExcelInputs{}; },
                               .shareSheet = sheet};
    // Every form factor but the phone takes the tablet screen.
    if (formFactor == DeviceFormFactor::phone)
      screen = new CalculatorScreenMobile(source, mode, &snackbar, hooks);
    else
      screen = new CalculatorScreenTablet(source, mode, &snackbar, hooks);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LayoutSpecScope(screen));
    window.resize(size);
    window.show();
    settleScreen();
  }

  // Members are destroyed in reverse order: the window, with the screen in it, goes before the
  // mode, snackbar and source it refers to, and the mobile target, set up before them all, is
  // lifted last.
  MobileTarget target;
  FakeTableSource source;
  FakeSnackbar snackbar;
  StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
  // Shared with the hooks, so the test still holds the sheet and can read what was shared through
  // it.
  std::shared_ptr<FakeShareSheet> sheet = std::make_shared<FakeShareSheet>();
  int backs = 0;
  QWidget window;
  // Borrowed: the screen lives in the window, and nothing here deletes it.
  CalculatorScreenTouch *screen = nullptr;
};

TEST(CalculatorTouchScreens, ThePhoneTableFitsTheScreenWithoutScrollingSideways) {
  TouchCalculator phone(DeviceFormFactor::phone, {390, 844});
  CalculatorTable *table = phone.screen->table();
  const CalculatorColumnWidths &widths = phone.screen->columnWidths();
  // The 0.0 makes the sum run in doubles; an integer 0 would cut the fraction off after every
  // addition.
  const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
  // Half a pixel is allowed because the widths are fractional while the viewport's width is a
  // whole number.
  EXPECT_LE(total, table->viewport()->width() + 0.5);
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
  // An empty table would pass a check of widths alone, so there must be rows.
  EXPECT_GT(table->tableModel().rowCount(), 0);
  // The total is the grand total of the rows.
  EXPECT_TRUE(phone.screen->totalsBar()->lines().front().first == "Price Total" ||
              phone.screen->totalsBar()->lines().front().first == "Incomplete subtotal");
}

// What a table shows cut: a number elided, an item name elided while the table leaves width
// unused, a wall-height field whose text or hint does not fit it. One line each.
QStringList sizeFaults(CalculatorTable &table) {
  // Collected in two passes: first the cells whose text the model supplies, then the wall-height
  // fields, which are widgets and have to be measured by their own font. An empty list means
  // nothing is cut.
  QStringList faults;
  const CalculatorTableModel &model = table.tableModel();
  double columns = 0;
  for (int column = 0; column < CalculatorTableModel::kColumnCount; ++column)
    columns += table.columnWidth(column);
  // The one pixel of slack keeps rounding from counting as room: in a 390 px viewport, columns of
  // 389 px leave none, while columns of 388 px do.
  const bool roomLeft = columns < table.viewport()->width() - 1;
  for (int row = 0; row < model.rowCount(); ++row)
    for (int column = 0; column < CalculatorTableModel::kColumnCount; ++column) {
      const QModelIndex index = model.index(row, column);
      const QString text = index.data().toString();
      // Nothing can be cut in an empty cell, a widget in a cell shows its own content, and a
      // hidden row is not seen.
      if (text.isEmpty() || table.indexWidget(index) || table.isRowHidden(row))
        continue;
      bool number = false;
      // Sets the flag only when the whole text parses as a number, so "12.5" counts while "1,200"
      // or an item name does not.
      text.toDouble(&number);
      // Any difference between the model's text and the text the table shows counts as a cut.
      const bool cut = table.shownText(index) != text;
      // A cut number is a fault however narrow the table is, since part of a number can read as
      // another one; a cut name below is a fault only when there was width to spare.
      if (cut && number)
        faults << QString("%1 shows as %2 in row %3, column %4 (%5 px wide)")
                      .arg(text, table.shownText(index))
                      .arg(row)
                      .arg(column)
                      .arg(table.columnWidth(column));
      if (cut && column == CalculatorTableModel::item && roomLeft)
        faults << QString("\"%1\" is cut while the table leaves %2 px unused")
                      .arg(text)
                      .arg(table.viewport()->width() - columns);
    }
  for (int row = 0; row < model.rowCount(); ++row) {
    const CalculatorItem *item = model.itemAt(row);
    // Rows that hold no item give a null item, and items without a wall-height field give a null
    // cell; both are passed over.
    PerimeterNameCell *cell = item ? table.wallHeightCell(item->id) : nullptr;
    if (!cell)
      continue;
    QLineEdit *field = cell->input();
    // The width left for text once the field's own chrome is taken off.
    const int room = field->width() - PerimeterNameCell::kFieldChrome;
    // The hint is measured even while the field holds text, because it shows as soon as the field
    // is emptied.
    for (const QString &shown : {field->text(), field->placeholderText()})
      if (field->fontMetrics().horizontalAdvance(shown) > room)
        faults << QString("the wall height \"%1\" of %2 is cut").arg(shown, item->name);
  }
  return faults;
}

// Names of the lengths estimators give them, prices with cents, a four-digit total and saved
// heights.
CalculatorTableInputs namedRows(CalculatorTableInputs inputs) {
  // The inputs arrive by value, so the caller's copy is untouched. The indexes are positions in
  // the sample items: reordering those fixtures would move these names and prices to other rows.
  inputs.items[0].name = "Wall Run North";
  inputs.items[3].name = "Slab Zone East";
  inputs.items[6].name = "Renamed Linear run";
  inputs.items[6].cost = 12.5;
  // 11 ft 2 in, about 11.1667 ft; the 2.0 matters, as 2 / 12 in integers is 0 and would leave a
  // plain 11.
  inputs.items[6].wallHeightFt = 11 + 2.0 / 12;
  inputs.items[8].qty = 48; // labour in the thousands, beside its eye button
  return inputs;
}

TEST(CalculatorSizes, EveryFormShowsWholeNumbersAndNamesWhileThereIsRoom) {
  {
    // The desktop screen is built by hand, as TouchCalculator would bring the mobile target with
    // it. The block ends its window and source before the touch forms start.
    SCOPED_TRACE("desktop");
    FakeTableSource source;
    source.setInputs(namedRows(sampleCalculatorInputs()));
    FakeSnackbar snackbar;
    StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new CalculatorScreenDesktop(source, mode, &snackbar);
    layout->addWidget(screen);
    window.resize(1440, 900);
    window.show();
    settleScreen();
    // One failure for each fault, so a single run lists every cut text instead of stopping at the
    // first.
    for (const QString &fault : sizeFaults(*screen->table()))
      ADD_FAILURE() << fault.toStdString();
  }
  for (const auto &[form, size] : {std::pair{DeviceFormFactor::phone, QSize(390, 844)},
                                   std::pair{DeviceFormFactor::tablet, QSize(1024, 1366)}}) {
    SCOPED_TRACE(int(form));
    TouchCalculator touch(form, size);
    // Starts from the inputs the touch fixture already holds, which are without pages, rather than
    // from the sample, which would bring the pages back.
    CalculatorTableInputs inputs = namedRows(touch.source.inputs);
    touch.source.setInputs(inputs);
    // The screen was laid out for the old names, so it has to settle again before anything is
    // measured.
    settleScreen();
    for (const QString &fault : sizeFaults(*touch.screen->table()))
      ADD_FAILURE() << fault.toStdString();
  }
}

// A phone's item column is narrow: the move and remove controls, which show on the row last
// touched, take room beside a name only there, so every other name still reads.
TEST(CalculatorTouchScreens, PhoneNamesGiveRoomToControlsOnlyOnTheTouchedRow) {
  TouchCalculator phone(DeviceFormFactor::phone, {390, 844});
  CalculatorTable *table = phone.screen->table();
  const CalculatorTableModel &model = table->tableModel();
  // Gives the name as the table shows it, elided or not, and finds the row anew on each call.
  const auto nameOf = [&](const QString &rowId) {
    return table->shownText(model.index(model.rowOf(rowId), CalculatorTableModel::item));
  };
  // Kitchen and its attached tile adhesive have move arrows; the labour row a remove button too.
  for (const QString &rowId : {"a1", "manual_1"}) {
    SCOPED_TRACE(rowId.toStdString());
    const QString name =
        model.index(model.rowOf(rowId), CalculatorTableModel::item).data().toString();
    // Four leading characters are enough here: an elided name passes as long as its start can be
    // read, but one squeezed down to a letter or two does not.
    EXPECT_TRUE(nameOf(rowId).startsWith(name.left(4))) << nameOf(rowId).toStdString();
  }
  // This row is found by its name, not by an id. The -1 stays if no row matches, and the assertion
  // below stops the test before it is used as a row number.
  int tile = -1;
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.index(row, CalculatorTableModel::item).data().toString() == "Tile adhesive")
      tile = row;
  ASSERT_GE(tile, 0);
  EXPECT_TRUE(table->shownText(model.index(tile, CalculatorTableModel::item)).startsWith("Tile"));

  // Touched, the kitchen row shows its arrows, and its name ends short of them.
  const int kitchen = model.rowOf("a1");
  const QRect cell = table->visualRect(model.index(kitchen, CalculatorTableModel::item));
  // Moving the mouse over the row stands in for the touch; the controls are read only after the
  // screen has settled.
  QTest::mouseMove(table->viewport(), cell.center());
  settleScreen();
  const QRect up = table->controlRect(kitchen, CalculatorTable::Control::up);
  // An empty rectangle would mean the arrow is not shown, and comparing the name's edge with it
  // would prove nothing.
  ASSERT_FALSE(up.isEmpty());
  EXPECT_LT(table->itemNameRect(kitchen).right(), up.left());
  EXPECT_TRUE(table->controlEnabled(kitchen, CalculatorTable::Control::down));
  // Another row touched gives the kitchen's name its room back.
  const int labour = model.rowOf("manual_1");
  QTest::mouseMove(table->viewport(),
                   table->visualRect(model.index(labour, CalculatorTableModel::item)).center());
  settleScreen();
  // Compared with the rectangle saved while the arrows were showing: the name's area now reaches
  // at least to where the up arrow began.
  EXPECT_GE(table->itemNameRect(kitchen).right(), up.left());
}

TEST(CalculatorTouchScreens, APriceEditKeepsTheSinglePageLayout) {
  TouchCalculator phone(DeviceFormFactor::phone, {390, 844});
  CalculatorTable *table = phone.screen->table();
  // Counts the page header rows afresh on each call, so the same check serves before and after the
  // inputs change.
  const auto pageBands = [&] {
    int bands = 0;
    for (const CalculatorTableRow &row : table->tableModel().rows())
      bands += row.kind == CalculatorTableRow::Kind::pageHeader ? 1 : 0;
    return bands;
  };
  EXPECT_EQ(pageBands(), 0);
  const int row = table->tableModel().rowOf("a1");
  table->commitCell(table->tableModel().index(row, CalculatorTableModel::cost), "7");
  settleScreen();
  // The fake source records the edit as the field, the row's id and the typed value.
  EXPECT_EQ(phone.source.calls.back(), "cost a1 7");
  // The saved overlay comes back with the page markers of the merged order.
  CalculatorTableInputs saved = phone.source.inputs;
  saved.items[0].cost = 7;
  // The marker goes in front of all rows while the copied inputs still have the single-page flag
  // set, so the table must follow the flag and not the marker.
  saved.doc->rowOrder.insert(saved.doc->rowOrder.begin(), groupedCalculatorPageMarker("g1"));
  phone.source.setInputs(saved);
  settleScreen();
  EXPECT_FALSE(table->tableModel().grouped());
  EXPECT_EQ(pageBands(), 0);
}

TEST(CalculatorTouchScreens, TheTabletShowsTheBuildItemPanelBesideTheTableWhenWideEnough) {
  // The last two windows are the same size turned round: 820 px wide shows no side panel, 1180 px
  // does, so the room across the window decides and not the device.
  const struct {
    QSize window;
    bool panel;
  } cases[] = {{{1024, 1366}, true}, {{820, 1180}, false}, {{1180, 820}, true}};
  for (const auto &c : cases) {
    TouchCalculator tablet(DeviceFormFactor::tablet, c.window);
    SCOPED_TRACE(c.window.width());
    QWidget *panel = tablet.screen->sidePanel();
    // A null side panel is how the screen reports that it shows none.
    EXPECT_EQ(panel != nullptr, c.panel);
    if (panel) {
      EXPECT_EQ(panel->width(), CalculatorScreenTouch::kSidePanelWidth);
      EXPECT_EQ(panel->findChild<QLabel *>("fakeBuildItemPanel")->text(), "embedded");
    }
    // The app bar's button opens the panel in a modal either way.
    tablet.screen->findChild<QAbstractButton *>("calculatorBuildItems")->click();
    settleScreen();
    // Searched from the window, not from the screen, so the modal is found wherever in the window
    // it is placed.
    auto *modal = tablet.window.findChild<ModalOverlay *>();
    ASSERT_NE(modal, nullptr);
    // Searching within the modal keeps the side panel's label of the same name out; "modal" shows
    // the hook was called with embedded false.
    EXPECT_EQ(modal->findChild<QLabel *>("fakeBuildItemPanel")->text(), "modal");
  }
}

TEST(CalculatorTouchScreens, AnOutsideTapClosesTheExportDialogOnPhonesOnly) {
  const struct {
    DeviceFormFactor formFactor;
    QSize window;
    bool closes;
  } cases[] = {{DeviceFormFactor::phone, {390, 844}, true},
               {DeviceFormFactor::tablet, {1024, 1366}, false}};
  for (const auto &c : cases) {
    TouchCalculator calculator(c.formFactor, c.window);
    SCOPED_TRACE(c.window.width());
    calculator.screen->exportAction()->button()->click();
    settleScreen();
    // A QPointer turns null when the dialog is deleted, so it can still be asked after the tap may
    // have closed it.
    QPointer<ExportToExcelView> dialog = calculator.screen->exportAction()->dialog();
    ASSERT_NE(dialog, nullptr);
    ModalOverlay *modal = ModalOverlay::of(dialog);
    ASSERT_NE(modal, nullptr);
    // A point near the overlay's top left corner, sent to the overlay itself rather than to the
    // dialog.
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
    settleScreen();
    // Closed means either deleted or no longer inside an overlay. The null test comes first, so
    // the lookup is never made with a null dialog.
    EXPECT_EQ(dialog.isNull() || !ModalOverlay::of(dialog), c.closes);
  }
}

TEST(CalculatorTouchScreens, ExportingOnAPhoneSharesTheCsvFile) {
  TouchCalculator phone(DeviceFormFactor::phone, {390, 844});
  phone.screen->exportAction()->button()->click();
  settleScreen();
  ExportToExcelView *dialog = phone.screen->exportAction()->dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->exportButton()->click();
  // The export finishes after the click returns, so the test waits for a share, up to five
  // seconds; reading the first one below needs the list to be non-empty.
  ASSERT_TRUE(
      test::waitUntil([&] { return !phone.sheet->shares.empty(); }, std::chrono::seconds(5)));
  const FakeShareSheet::Shared &shared = phone.sheet->shares.front();
  EXPECT_EQ(shared.mimeType, "text/csv");
  EXPECT_EQ(QFileInfo(shared.path).fileName(), "calculator_export.csv");
  // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding; the text itself starts right after them.
  EXPECT_TRUE(shared.bytes.startsWith("\xEF\xBB\xBF"
                                      "Item"));
  // With the owner's and user's bits masked out, nothing may remain: a folder with mode 0700
  // passes, while 0750 would leave the group's read and execute bits.
  EXPECT_EQ(shared.folderPermissions &
                ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::Permissions());
  EXPECT_FALSE(shared.anchor.isEmpty());
}

TEST(CalculatorTouchScreensLook, Look) {
  const struct {
    DeviceFormFactor formFactor;
    QSize window;
    const char *name;
  } sizes[] = {{DeviceFormFactor::phone, {390, 844}, "phone"},
               {DeviceFormFactor::tablet, {1024, 1366}, "tablet"}};
  for (const auto &size : sizes)
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      // Built anew for each theme, after the theme is applied, so no widget carries colours over
      // from the pass before.
      TouchCalculator calculator(size.formFactor, size.window);
      const QString suffix = QString("%1_%2").arg(size.name, dark ? "dark" : "light");
      // The picture is for people to look at; the count of colours only catches a blank or nearly
      // blank window.
      EXPECT_GT(grabToPng(calculator.window, "calculator_touch_pricing_" + suffix).colours, 8);
      calculator.screen->exportAction()->button()->click();
      settleScreen();
      EXPECT_GT(grabToPng(calculator.window, "calculator_touch_export_" + suffix).colours, 8);
    }
  // The last pass leaves the dark theme on, so the light one is put back for the tests that
  // follow.
  AppTheme::light().apply();
}

} // namespace
} // namespace tavrin

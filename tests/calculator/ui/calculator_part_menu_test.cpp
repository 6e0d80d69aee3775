// The menu on a part's row of the pricing table: rename and remove go to the page's measurement
// through the canvas's page list; an original part offers no removal; screenshots of the rows
// and the open menu in both themes.
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/primary_button.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_screen_touch.h"
#include "calculator/ui/calculator_table.h"
#include "calculator_table_fixtures.h"
#include "canvas/model/canvas_row_services.h"
#include "canvas_fakes.h"
#include "domain/calculator_row_target.h"
#include "fake_calculator_table_source.h"
#include "screen_checks.h"
#include "shared/ui/create_build_item_veiw.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// Row ids made from the page's file, the measurement and the part, so they find the same rows the
// table shows. Here p1 is the original part and p2 the added one.
const QString kOriginal = ComponentTarget{"g1", "a2", "p1"}.rowId();
const QString kAddition = ComponentTarget{"g1", "a2", "p2"}.rowId();

MeasurementRowServices rowServices(PageListRig &rig) {
  return measurementRowServices(
      rig.providers, rig.canvas, rig.pageList, rig.snackbar,
      [](const ProjectPage &) -> const PerimeterPricingDoc * { return nullptr; });
}

// Labels come in menu order, so comparing the list also checks the order that at(0) and at(1)
// depend on below.
QStringList entriesOf(MeasurementComponentMenu *menu) {
  QStringList labels;
  for (QAction *action : menu->entries()->actions())
    labels << action->text();
  return labels;
}

// The phone's or the tablet's pricing screen over `source`, with the part menus of `rig`'s page.
CalculatorScreenTouch *touchScreen(DeviceFormFactor form, FakeTableSource &source,
                                   StateHolder<CalculatorMode> &mode, PageListRig &rig) {
  const CalculatorTouchHooks hooks{.partRows = rowServices(rig)};
  if (form == DeviceFormFactor::phone)
    return new CalculatorScreenMobile(source, mode, &rig.snackbar, hooks);
  return new CalculatorScreenTablet(source, mode, &rig.snackbar, hooks);
}

// Reads the page as the rig now holds it, where a2 is the second measurement. Call it again after
// an edit: a reference kept from before may belong to a page that has been replaced.
const CanvasMeasurement &hallOf(const PageListRig &rig) {
  return rig.providers.activePage.value()->measurements.at(1);
}

class CalculatorPartMenu : public ::testing::Test {
protected:
  CalculatorPartMenu() {
    // The table was built with the members, before the source had these inputs, so it has to react
    // to their arrival.
    source.setInputs(inputs);
    window.resize(1000, 900);
    window.layout()->addWidget(table);
    window.show();
    settleScreen();
  }

  // Member order matters. The rig needs the inputs, and the table needs the source and the rig.
  // The window becomes the table's parent, and it is destroyed before the source and the rig that
  // the table uses.
  CalculatorTableInputs inputs = sampleCalculatorInputs();
  PageListRig rig{inputs.pages[0]};
  FakeTableSource source;
  QWidget window;
  QVBoxLayout *layout = new QVBoxLayout(&window);
  CalculatorTable *table = new CalculatorTable(source, &rig.snackbar, nullptr, rowServices(rig));
};

TEST_F(CalculatorPartMenu, AnAddedPartIsRenamedAndRemovedOnItsMeasurement) {
  MeasurementComponentMenu *original = table->partMenu(kOriginal);
  MeasurementComponentMenu *addition = table->partMenu(kAddition);
  ASSERT_TRUE(original && addition);
  EXPECT_EQ(entriesOf(original), QStringList{"Rename"});
  EXPECT_EQ(entriesOf(addition), QStringList({"Rename", "Remove"}));
  EXPECT_EQ(addition->toolTip(), "Area-2 options");
  // Rows that are not parts carry none.
  EXPECT_EQ(table->partMenu("a2"), nullptr);

  addition->entries()->actions().at(0)->trigger();
  CreateBuildItemVeiw *form = nullptr;
  // The predicate stores what it finds, so `form` is set once the wait succeeds. The form need not
  // be there as soon as the action is triggered, hence the wait.
  ASSERT_TRUE(test::waitUntil([&] { return (form = window.findChild<CreateBuildItemVeiw *>()); }));
  form->nameField()->lineEdit()->setText("Bay window");
  form->submitButton()->click();
  // The result is read from the rig's page, not from the table: the rename has to land on the
  // measurement, whose second part is p2.
  ASSERT_TRUE(test::waitUntil([&] { return hallOf(rig).parts.at(1).name == "Bay window"; }));

  addition->entries()->actions().at(1)->trigger();
  ConfirmationDialog *dialog = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (dialog = window.findChild<ConfirmationDialog *>()); }));
  dialog->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return hallOf(rig).parts.size() == 1; }));
  EXPECT_EQ(hallOf(rig).parts.front().id, "p1");
  EXPECT_TRUE(rig.snackbar.shown.empty()); // both applied
}

TEST_F(CalculatorPartMenu, APartTheMeasurementNoLongerHoldsLosesItsMenu) {
  ASSERT_TRUE(table->partMenu(kAddition));
  CalculatorItem &hall = source.inputs.items[3];
  // Edits a copy and then hands it to each row that refers to a2. The rows themselves stay in the
  // list, so the menus must follow the measurement's parts and not the rows.
  CanvasMeasurement shrunk = *hall.measurement;
  shrunk.parts.pop_back();
  for (CalculatorItem &item : source.inputs.items)
    if (item.measurement && item.measurement->uid == "a2")
      item.measurement = Shared<CanvasMeasurement>(shrunk);
  source.setInputs(source.inputs);
  settleScreen();
  EXPECT_EQ(table->partMenu(kAddition), nullptr);
  EXPECT_EQ(table->partMenu(kOriginal), nullptr); // one part is no breakdown
}

TEST_F(CalculatorPartMenu, ItemsAttachedUnderAPartCarryNoMenu) {
  source.inputs.doc->entries.set(kAddition, entryWith({attached("i9", "Primer", 2)}));
  source.setInputs(source.inputs);
  settleScreen();
  // One menu for each of the two parts, none for the attached item.
  EXPECT_EQ(table->findChildren<MeasurementComponentMenu *>().size(), 2);
  const int attachedRow = table->tableModel().rowOf(kAddition) + 1;
  // Attached items follow their part directly. The name is checked first, so the missing widget
  // below is known to be that of the attached row.
  ASSERT_EQ(table->tableModel().index(attachedRow, 0).data().toString(), "Primer");
  EXPECT_EQ(table->indexWidget(table->tableModel().index(attachedRow, 0)), nullptr);
}

// Phones and tablets price the open page with the same part menus as the desktop.
TEST(CalculatorPartMenuTouch, PhoneAndTabletTablesCarryThePartMenus) {
  MobileTarget target;
  for (const auto &[form, size] : {std::pair{DeviceFormFactor::phone, QSize(390, 844)},
                                   std::pair{DeviceFormFactor::tablet, QSize(1024, 1366)}}) {
    SCOPED_TRACE(int(form));
    CalculatorTableInputs inputs = sampleCalculatorInputs();
    PageListRig rig{inputs.pages[0]};
    // The rig has taken its page by now. With the table's own page list emptied, the menus have
    // only the rig to find the part's measurement through.
    inputs.pages.clear();
    inputs.singlePage = true;
    FakeTableSource source;
    source.setInputs(inputs);
    StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
    CalculatorScreenTouch *screen = touchScreen(form, source, mode, rig);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new LayoutSpecScope(screen));
    window.resize(size);
    window.show();
    settleScreen();
    MeasurementComponentMenu *addition = screen->table()->partMenu(kAddition);
    ASSERT_NE(addition, nullptr);
    EXPECT_EQ(entriesOf(addition), QStringList({"Rename", "Remove"}));
    EXPECT_NE(screen->table()->partMenu(kOriginal), nullptr);
  }
}

// A run priced by its parts, above enough manual rows to scroll: each part's row carries the
// wall-height field, and a part's saved wall its own row.
CalculatorTableInputs runOfParts() {
  ProjectPage page = tablePage("g1", "Ground floor plan", 1);
  // The legs are 300 and 200 long on the page and count as 30 and 20, which make up the run's 50.
  CanvasMeasurement run =
      linearRun({{0, 0}, {300, 0}, {300, 200}},
                {part(MeasurementRelation::main, {{0, 0}, {300, 0}}, "p1", 30),
                 part(MeasurementRelation::add, {{300, 0}, {300, 200}}, "p2", 20)});
  run.uid = "r1";
  run.fileId = "g1";
  run.label = "Footing";
  page.measurements = {run};
  CalculatorItem runRow = measurementRow(run, page, 50);
  runRow.isPricedByParts = true;
  CalculatorTableInputs inputs{.pages = {page}, .doc = CalculatorDoc::empty()};
  inputs.items.push_back(runRow);
  for (const QString partId : {"p1", "p2"}) {
    CalculatorItem partRow = componentRow(runRow, partId, partId == "p1" ? 30 : 20, true, 2);
    partRow.showsWallHeight = true;
    inputs.items.push_back(partRow);
  }
  // Starts as a wall row of the whole run, then gets the id and part id of p1, which make it that
  // part's wall.
  CalculatorItem partWall = wallRow(runRow, 160, QString("w1"), 1);
  partWall.id = PartTarget{PartSlot::wall, "g1", "r1", "p1"}.rowId();
  partWall.derived->partId = "p1";
  // Goes right under its part, giving run, p1, p1's wall, p2, then the manual rows. The scroll
  // test below counts on this order when it inserts at index 4.
  inputs.items.insert(inputs.items.begin() + 2, partWall);
  for (int i = 0; i < 24; ++i)
    inputs.items.push_back(manualRow("manual_" + QString::number(i), page, 1, 10));
  return inputs;
}

TEST(CalculatorPartRows, APartRowHoldsItsHeightFieldAndItsMenuThroughScrollsAndRebuilds) {
  for (const auto &[form, size] : {std::pair{DeviceFormFactor::desktop, QSize(1000, 500)},
                                   std::pair{DeviceFormFactor::phone, QSize(390, 844)},
                                   std::pair{DeviceFormFactor::tablet, QSize(1024, 1366)}}) {
    SCOPED_TRACE(int(form));
    // Only the touch forms run under the mobile target, and it has to be in place before the
    // widgets are made.
    std::optional<MobileTarget> touch;
    if (form != DeviceFormFactor::desktop)
      touch.emplace();
    CalculatorTableInputs inputs = runOfParts();
    PageListRig rig{inputs.pages[0]};
    FakeTableSource source;
    source.setInputs(inputs);
    StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    CalculatorTable *table = nullptr;
    if (form == DeviceFormFactor::desktop) {
      table = new CalculatorTable(source, &rig.snackbar, nullptr, rowServices(rig));
      column->addWidget(table);
    } else {
      source.inputs.singlePage = true;
      source.setInputs(source.inputs);
      CalculatorScreenTouch *screen = touchScreen(form, source, mode, rig);
      column->addWidget(new LayoutSpecScope(screen));
      table = screen->table();
    }
    window.resize(size);
    window.show();
    settleScreen();
    // Side of the square menu button, larger where fingers press it.
    const int menuSize = form == DeviceFormFactor::desktop ? 24 : 44;
    const QString p1 = ComponentTarget{"g1", "r1", "p1"}.rowId();
    const QString p2 = ComponentTarget{"g1", "r1", "p2"}.rowId();
    const QString p1Wall = PartTarget{PartSlot::wall, "g1", "r1", "p1"}.rowId();
    // Both shown, side by side, wherever the row is.
    const auto bothShown = [&](const QString &rowId) {
      PerimeterNameCell *cell = table->wallHeightCell(rowId);
      MeasurementComponentMenu *menu = table->partMenu(rowId);
      if (!cell || !menu || !cell->isVisible() || !menu->isVisible())
        return testing::AssertionFailure() << "field " << bool(cell) << ", menu " << bool(menu);
      const QRect field(cell->input()->mapTo(table, QPoint()), cell->input()->size());
      const QRect button(menu->mapTo(table, QPoint()), menu->size());
      if (field.intersects(button) || menu->size() != QSize(menuSize, menuSize))
        return testing::AssertionFailure() << "menu " << menu->width() << " over the field";
      return testing::AssertionSuccess();
    };
    EXPECT_TRUE(bothShown(p1));
    EXPECT_TRUE(bothShown(p2));
    EXPECT_NE(table->partMenu(p1Wall), nullptr); // a part's wall addresses the part too
    EXPECT_EQ(table->partMenu("r1"), nullptr);

    // A height typed on the second part while the table scrolls and rebuilds around it.
    QLineEdit *field = table->wallHeightCell(p2)->input();
    // The height is typed in two parts, "9" and then "'6", with a scroll, a new row and a rebuild
    // in between. The editor must come through as the same widget with its text and focus, or the
    // later keys are lost.
    field->setFocus();
    QTest::keyClicks(field, "9", Qt::NoModifier, 60);
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    settleScreen();
    CalculatorItem preview = wallRow(source.inputs.items[0], 180, std::nullopt);
    preview.id = PartTarget{PartSlot::wall, "g1", "r1", "p2"}.rowId();
    preview.derived->partId = "p2";
    // Index 4 is the place right below p2, so every manual row moves down by one while the field
    // is being edited.
    source.inputs.items.insert(source.inputs.items.begin() + 4, preview);
    source.setInputs(source.inputs);
    QTest::keyClicks(field, "'6", Qt::NoModifier, 60);
    // Shrinks the window, scrolls back and rebuilds once more with unchanged inputs; none of the
    // three may disturb the open field.
    window.resize(size + QSize(0, -100));
    table->verticalScrollBar()->setValue(0);
    source.setInputs(source.inputs);
    settleScreen();
    // Comparing pointers shows the editor was kept and not replaced by a new one with the same
    // text.
    EXPECT_EQ(table->wallHeightCell(p2)->input(), field);
    EXPECT_EQ(field->text(), "9'6");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(bothShown(p2));
    EXPECT_TRUE(bothShown(p1));
    EXPECT_NE(table->partMenu(preview.id), nullptr);
    // The check covers the whole window, but only faults that name the part menu or the wall
    // height field count here.
    for (const QString &fault : layoutFaults(window))
      if (fault.contains("calculatorPartMenu") || fault.contains("Wall height"))
        ADD_FAILURE() << fault.toStdString();
  }
}

TEST(CalculatorPartMenuLook, PartRowsAndTheOpenMenuInBothThemes) {
  // The folder is made up front for the pictures saved under the calculator/ prefix.
  QDir(QCoreApplication::applicationDirPath()).mkpath("screenshots/calculator");
  CalculatorTableInputs inputs = sampleCalculatorInputs();
  PageListRig rig(inputs.pages[0]);
  FakeTableSource source;
  source.setInputs(inputs);
  StateHolder<CalculatorMode> mode;
  // The whole desktop screen comes first; the loop below then shows a table alone, once for each
  // theme, to open its menu.
  walkScreen("calculator/desktop_part_rows",
             [&](QWidget &window) {
               auto *screen = new CalculatorScreenDesktop(source, mode, &rig.snackbar, nullptr,
                                                          rowServices(rig));
               window.layout()->addWidget(screen);
             },
             {1280, 900});
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *table = new CalculatorTable(source, &rig.snackbar, nullptr, rowServices(rig));
    layout->addWidget(table);
    window.resize(1000, 700);
    window.show();
    settleScreen();
    MeasurementComponentMenu *menu = table->partMenu(kAddition);
    ASSERT_TRUE(menu);
    menu->click();
    settleScreen();
    ASSERT_TRUE(menu->entries()->isVisible());
    // The open menu is a window of its own, so it is grabbed itself and not as a part of the
    // table's window.
    const Grab grab = grabToPng(*menu->entries(),
                                QString("calculator/part_menu_%1").arg(dark ? "dark" : "light"));
    EXPECT_FALSE(grab.path.isEmpty());
    EXPECT_GT(grab.colours, 8);
    // Closed before the table and its window go at the end of the pass.
    menu->entries()->close();
  }
  // Puts the shared theme back to light for whatever runs next.
  AppTheme::light().apply();
}

} // namespace
} // namespace tavrin

// The pricing table and the desktop calculator on screen: drops, zero select-all, commits, wall
// heights, notices, hover controls, column drags, the empty state and the mode switch, and
// screenshots in both themes.
#include "app/ui/app_theme.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/ui/calculator_cells.h"
#include "calculator/ui/calculator_screen.h"
#include "calculator/ui/calculator_screen_desktop.h"
#include "calculator/ui/calculator_table.h"
#include "calculator/ui/totals_bar.h"
#include "calculator/ui/volume_calculator_table.h"
#include "calculator_table_fixtures.h"
#include "fake_calculator_table_source.h"
#include "fake_snackbar.h"
#include "screen_checks.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

QString calculatorShot(const QString &name) {
  QDir(QCoreApplication::applicationDirPath()).mkpath("screenshots/calculator");
  return "calculator/" + name;
}

void settle() {
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
}

class CalculatorTableUi : public ::testing::Test {
protected:
  CalculatorTableUi() {
    source.setInputs(sampleCalculatorInputs());
    table.resize(1000, 900);
    table.show();
    settle();
  }
  int rowOf(const QString &id) { return table.tableModel().rowOf(id); }
  // The cost field of row `id`, opened as on a focused table; null when none takes the focus.
  CalculatorEditCell *openCostField(const QString &id) {
    const QModelIndex cost = table.tableModel().index(rowOf(id), CalculatorTableModel::cost);
    table.setFocus();
    table.setCurrentIndex(cost);
    table.edit(cost);
    settle();
    return qobject_cast<CalculatorEditCell *>(QApplication::focusWidget());
  }
  QPoint centreOf(int row, int column) {
    return table.visualRect(table.tableModel().index(row, column)).center();
  }

  FakeTableSource source;
  FakeSnackbar snackbar;
  CalculatorTable table{source, &snackbar};
};

TEST_F(CalculatorTableUi, ADroppedBuildItemAppearsUnderTheRow) {
  const int row = rowOf("l1");
  ASSERT_GE(row, 0);
  QMimeData data;
  data.setData(kBuildItemMimeType,
               encodeBuildItemDrag({.id = "bi1", .name = "Primer", .cost = 2, .markup = 0.5}));
  const QPoint at = centreOf(row, CalculatorTableModel::qty);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &move);
  EXPECT_EQ(table.dropRow(), row);
  EXPECT_EQ(source.dropHover, "l1");
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &drop);
  settle();
  EXPECT_EQ(table.dropRow(), -1);
  EXPECT_EQ(source.dropHover, std::nullopt);
  EXPECT_EQ(source.calls.back(), "attach l1 Primer");
  // The run's derived perimeter row comes first, then the attached item.
  const QModelIndex attachedRow = table.tableModel().index(rowOf("l1") + 2, 0);
  EXPECT_EQ(attachedRow.data().toString(), "Primer");
  EXPECT_EQ(
      table.tableModel().index(attachedRow.row(), CalculatorTableModel::total).data().toString(),
      "75.00"); // (2 + 0.5) × 30 ft

  // A row priced by parts takes nothing.
  const QPoint hall = centreOf(rowOf("a2"), CalculatorTableModel::qty);
  QDragMoveEvent refused(hall, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_EQ(table.dropRow(), -1);
}

TEST_F(CalculatorTableUi, FocusingAZeroCellSelectsItAndOnlyPlainDecimalsCommit) {
  const int row = rowOf("l1");
  source.inputs.items[6].cost = 0; // the run
  source.setInputs(source.inputs);
  const QModelIndex cost = table.tableModel().index(row, CalculatorTableModel::cost);
  table.setCurrentIndex(cost);
  table.edit(cost);
  settle();
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "0.00");
  EXPECT_EQ(editor->selectedText(), "0.00");
  // A slip is shown as one and never replaces the price: Enter keeps the field open, and so does
  // leaving it, with what was typed, and both say why. Escape puts the last price back.
  const size_t before = source.calls.size();
  QTest::keyClicks(editor, "3.5x0", Qt::NoModifier, 60);
  EXPECT_EQ(editor->text(), "3.5x0");
  EXPECT_TRUE(static_cast<CalculatorEditCell *>(editor)->isInvalid());
  EXPECT_EQ(editor->accessibleDescription(), CalculatorEditCell::kInvalid);
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(QApplication::focusWidget(), editor);
  ASSERT_FALSE(snackbar.shown.empty());
  EXPECT_EQ(snackbar.shown.back().message, CalculatorEditCell::kInvalid);
  snackbar.shown.clear();
  QPointer<QLineEdit> held = editor;
  table.setFocus();
  source.setInputs(source.inputs); // the store answers meanwhile
  settle();
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->isVisible());
  EXPECT_EQ(held->text(), "3.5x0");
  ASSERT_FALSE(snackbar.shown.empty());
  EXPECT_EQ(snackbar.shown.back().message, CalculatorEditCell::kInvalid);
  EXPECT_EQ(source.calls.size(), before);
  EXPECT_EQ(table.tableModel().index(row, CalculatorTableModel::cost).data().toString(), "0.00");
  // Mended where it stands, it commits and closes.
  // Left, it shows its start; the slip is at the end.
  EXPECT_EQ(held->cursorPosition(), 0);
  held->setFocus();
  QTest::keyClick(held, Qt::Key_End);
  QTest::keyClick(held, Qt::Key_Backspace);
  QTest::keyClick(held, Qt::Key_Backspace);
  QTest::keyClick(held, Qt::Key_Return);
  settle();
  ASSERT_GT(source.calls.size(), before);
  EXPECT_EQ(source.calls.back(), "cost l1 3.5");
  EXPECT_TRUE(!held || !held->isVisible());
  // Left once more with a slip, then cancelled.
  table.setCurrentIndex(cost);
  table.edit(cost);
  settle();
  editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "12,50", Qt::NoModifier, 60);
  QTest::keyClick(editor, Qt::Key_Tab);
  settle();
  held = editor;
  ASSERT_TRUE(held && held->isVisible());
  EXPECT_EQ(held->text(), "12,50");
  held->setFocus();
  QTest::keyClick(held, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(!held || !held->isVisible());
  EXPECT_EQ(source.calls.back(), "cost l1 3.5");

  const QModelIndex markup = table.tableModel().index(row, CalculatorTableModel::markup);
  table.setCurrentIndex(markup);
  table.edit(markup);
  settle();
  editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->setText("12.5");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(source.calls.back(), "markup l1 12.5");

  const QModelIndex priced = table.tableModel().index(rowOf("a1"), CalculatorTableModel::cost);
  table.setCurrentIndex(priced);
  table.edit(priced);
  settle();
  editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedText(), "");
}

// A price being typed survives whatever the table shows meanwhile: a value changed elsewhere, rows
// added or removed before Enter, or right after it.
// The first key typed into a zero price replaces the zero, also when it comes before the event
// loop came round to selecting it (a busy machine) and the cursor was left after the zero.
TEST_F(CalculatorTableUi, TheFirstKeyTypedReplacesAZeroAtOnce) {
  source.inputs.items[6].cost = 0; // the run
  source.setInputs(source.inputs);
  const QModelIndex cost = table.tableModel().index(rowOf("l1"), CalculatorTableModel::cost);
  table.setCurrentIndex(cost);
  table.edit(cost);
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->deselect();
  editor->end(false);
  QTest::keyClicks(editor, "45");
  EXPECT_EQ(editor->text(), "45");
  settle();
  EXPECT_EQ(editor->text(), "45");
}

TEST_F(CalculatorTableUi, APriceBeingTypedIsKeptWhenTheTableChangesMeanwhile) {
  const auto changed = [](CalculatorTableInputs inputs) {
    inputs.items[0].cost = 9; // the kitchen
    return inputs;
  };
  const auto reshaped = [](CalculatorTableInputs inputs) {
    inputs.items.pop_back(); // the manual row
    return inputs;
  };
  const struct {
    const char *name;
    std::function<CalculatorTableInputs(CalculatorTableInputs)> change;
    bool afterEnter;
  } cases[] = {{"value changed", changed, false},
               {"rows reshaped", reshaped, false},
               {"rows reshaped after Enter", reshaped, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    source.setInputs(sampleCalculatorInputs());
    settle();
    auto *editor = openCostField("l1");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "2.5");
    if (c.afterEnter)
      QTest::keyClick(editor, Qt::Key_Return);
    source.setInputs(c.change(source.inputs));
    if (!c.afterEnter) {
      auto *field = qobject_cast<CalculatorEditCell *>(QApplication::focusWidget());
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->text(), "2.5");
      QTest::keyClick(field, Qt::Key_Return);
    }
    settle();
    EXPECT_EQ(source.calls.back(), "cost l1 2.5");
  }
}

// Another device's price arriving for the very field being typed in: the field keeps its text and
// selection, so the keys typed replace the zero rather than join the arrived value, and the price
// typed is the one kept. A field left untouched takes the arrived value and sends nothing back.
TEST_F(CalculatorTableUi, APriceArrivingForAFieldBeingTypedInWaitsUntilItIsLeft) {
  const auto arriving = [this](double cost) {
    CalculatorTableInputs inputs = source.inputs;
    inputs.items[6].cost = cost; // the run, priced on the other device
    source.setInputs(inputs);
  };
  for (const bool types : {true, false}) {
    SCOPED_TRACE(types ? "typed" : "left untouched");
    source.inputs.items[6].cost = 0;
    source.setInputs(source.inputs);
    settle();
    auto *editor = openCostField("l1");
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->selectedText(), "0.00");
    const size_t before = source.calls.size();
    arriving(4);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_EQ(editor->text(), "0.00");
    if (types) {
      QTest::keyClicks(editor, "7.75", Qt::NoModifier, 60);
      EXPECT_EQ(editor->text(), "7.75");
      arriving(5); // and once more while the keys come
      settle();
      EXPECT_EQ(editor->text(), "7.75");
      QTest::keyClick(editor, Qt::Key_Return);
      settle();
      ASSERT_GT(source.calls.size(), before);
      EXPECT_EQ(source.calls.back(), "cost l1 7.75");
    } else {
      QTest::keyClick(editor, Qt::Key_Return);
      settle();
      EXPECT_EQ(source.calls.size(), before);
      EXPECT_EQ(table.tableModel().index(rowOf("l1"), CalculatorTableModel::cost).data().toString(),
                "4.00");
    }
  }
}

TEST_F(CalculatorTableUi, AWallHeightIsWrittenOnceAndEmptyingOffersUndo) {
  PerimeterNameCell *cell = table.wallHeightCell("l1");
  ASSERT_NE(cell, nullptr);
  cell->input()->setFocus();
  QTest::keyClicks(cell->input(), "8");
  settle();
  cell = table.wallHeightCell("l1");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->suffix(), "ft");
  EXPECT_EQ(source.drafts.at("l1"), (WallHeightDraft{8.0, false}));
  QTest::keyClick(cell->input(), Qt::Key_Return);
  cell->input()->clearFocus();
  settle();
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "wall l1 8"), 1);

  // The kitchen's perimeter has a saved height of 8 ft.
  const QString perimeterId = source.inputs.items[1].id;
  PerimeterNameCell *saved = table.wallHeightCell(perimeterId);
  ASSERT_NE(saved, nullptr);
  saved->input()->setFocus();
  saved->input()->selectAll();
  QTest::keyClick(saved->input(), Qt::Key_Backspace);
  QTest::keyClick(saved->input(), Qt::Key_Return);
  settle();
  EXPECT_EQ(source.calls.back(), "clear " + perimeterId);
  ASSERT_FALSE(snackbar.shown.empty());
  const FakeSnackbar::Shown removed = snackbar.shown.back();
  EXPECT_EQ(removed.message, CalculatorTable::kWallRemoved);
  EXPECT_EQ(removed.duration, CalculatorTable::kUndoDuration);
  ASSERT_TRUE(removed.action);
  EXPECT_EQ(removed.action->label, "Undo");
  source.restoreResult = false;
  removed.action->onPressed();
  settle();
  EXPECT_EQ(source.calls.back(), "restore w1");
  EXPECT_EQ(snackbar.shown.back().message, CalculatorTable::kUndoRefused);
}

// A height the store refuses is said in the snackbar, as every pricing failure is; the field
// keeps what was typed, with no error under it, and the same text commits again.
TEST_F(CalculatorTableUi, AFailedHeightSaveIsSaidInTheSnackbar) {
  source.failWallSave = true;
  PerimeterNameCell *cell = table.wallHeightCell("l1");
  ASSERT_NE(cell, nullptr);
  cell->input()->setFocus();
  QTest::keyClicks(cell->input(), "9", Qt::NoModifier, 60);
  QTest::keyClick(cell->input(), Qt::Key_Return);
  settle();
  ASSERT_FALSE(snackbar.shown.empty());
  EXPECT_EQ(snackbar.shown.back().message, WallHeightField::kSaveFailed);
  EXPECT_TRUE(cell->error().isEmpty());
  EXPECT_EQ(cell->input()->text(), "9");
  source.failWallSave = false;
  QTest::keyClick(cell->input(), Qt::Key_Return);
  settle();
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "wall l1 9"), 2);
}

TEST_F(CalculatorTableUi, InvalidHeightsShowTheirErrorAndEscapeRestores) {
  PerimeterNameCell *cell = table.wallHeightCell(source.inputs.items[1].id);
  ASSERT_NE(cell, nullptr);
  const QString saved = cell->input()->text();
  cell->input()->setFocus();
  cell->input()->selectAll();
  QTest::keyClicks(cell->input(), "abc");
  QTest::keyClick(cell->input(), Qt::Key_Return);
  settle();
  EXPECT_FALSE(cell->error().isEmpty());
  EXPECT_TRUE(source.drafts.at(source.inputs.items[1].id).invalid);
  QTest::keyClick(cell->input(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(cell->input()->text(), saved);
  EXPECT_TRUE(cell->error().isEmpty());
  EXPECT_FALSE(source.drafts.count(source.inputs.items[1].id));
  for (const QString &call : source.calls)
    EXPECT_FALSE(call.startsWith("wall ")) << call.toStdString();
}

// Driven as a screen reader drives it: the price fields, the wall-height field and a page's
// "New Input" are found by name and role, read their values and act as a click does.
TEST_F(CalculatorTableUi, AScreenReaderReachesPricesWallHeightsAndNewInput) {
  const int run = rowOf("l1");
  QAccessibleInterface *cost = findAccessible(table, "Cost of Skirting", QAccessible::EditableText);
  ASSERT_NE(cost, nullptr);
  EXPECT_EQ(cost->text(QAccessible::Value),
            table.tableModel().index(run, CalculatorTableModel::cost).data().toString());
  EXPECT_TRUE(cost->state().editable);
  cost->setText(QAccessible::Value, "4.5");
  settle();
  EXPECT_EQ(source.calls.back(), "cost l1 4.5");
  // A total is read, not edited.
  QAccessibleInterface *total = findAccessible(table, "Total Price of Skirting", QAccessible::Cell);
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(QAccessible::Value),
            table.tableModel().index(run, CalculatorTableModel::total).data().toString());
  EXPECT_TRUE(total->state().readOnly);

  // A press opens the markup's editor, which then sits under its cell.
  QAccessibleInterface *markup =
      findAccessible(table, "Markup of Skirting", QAccessible::EditableText);
  ASSERT_TRUE(markup && markup->actionInterface());
  markup->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(markup->childCount(), 1);
  EXPECT_EQ(markup->child(0)->object(), editor);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&table)->focusChild()->object(), editor);
  editor->setText("12.5");
  QTest::keyClick(editor, Qt::Key_Return);
  settle();
  EXPECT_EQ(source.calls.back(), "markup l1 12.5");

  // The wall-height field of the run is in the tree with its value; focused, it takes a height.
  QAccessibleInterface *wall =
      findAccessible(table, "Wall height of Total perimeter", QAccessible::EditableText);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->text(QAccessible::Value),
            table.wallHeightCell(source.inputs.items[1].id)->input()->text());
  QAccessibleInterface *runWall =
      findAccessible(table, "Wall height of Skirting", QAccessible::EditableText);
  ASSERT_TRUE(runWall && runWall->actionInterface());
  runWall->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  ASSERT_EQ(QApplication::focusWidget(), runWall->object());
  QTest::keyClicks(QApplication::focusWidget(), "8");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "wall l1 8"), 1);

  // "New Input" is a button over its page's band; a press adds a row to that page.
  QAccessibleInterface *newInput = findAccessible(table, "New Input", QAccessible::Button);
  ASSERT_TRUE(newInput && newInput->actionInterface());
  const QRect drawn = table.controlRect(0, CalculatorTable::Control::newInput); // the first band
  EXPECT_EQ(newInput->rect(), QRect(table.viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
  EXPECT_EQ(newInput->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::pressAction()});
  newInput->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  EXPECT_EQ(source.calls.back(), "newInput g1");
  EXPECT_EQ(accessibilityFaults(table), QStringList{});
}

// A screen reader gets a cell's value only as its text (what the AT-SPI bridge publishes as the
// Text interface): every figure the table shows, on every kind of row, is the text of its cell.
TEST_F(CalculatorTableUi, EveryShownValueIsTheTextAScreenReaderReads) {
  QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(&table);
  const CalculatorTableModel &model = table.tableModel();
  const int columns = model.columnCount() + 1; // the hidden row-header column comes first
  const auto readOf = [&](int row, int column) -> std::optional<QString> {
    QAccessibleTextInterface *text = tree->child((row + 1) * columns + column + 1)->textInterface();
    if (!text)
      return std::nullopt;
    return text->text(0, text->characterCount());
  };
  for (int row = 0; row < model.rowCount(); ++row)
    for (int column = 0; column < model.columnCount(); ++column) {
      const QModelIndex cell = model.index(row, column);
      const QString caption = cell.data(CalculatorTableModel::CaptionRole).toString();
      const QString shown = cell.data().toString();
      EXPECT_EQ(readOf(row, column), caption.isEmpty() ? shown : shown + ' ' + caption)
          << row << "," << column;
    }
  // A room subtotal says what it is, as the caption under it does.
  EXPECT_TRUE(readOf(rowOf("a1"), CalculatorTableModel::total)->endsWith(" Room subtotal"));
  // The run's figures are there to read.
  const int run = rowOf("l1");
  for (const int column :
       {CalculatorTableModel::qty, CalculatorTableModel::units, CalculatorTableModel::cost,
        CalculatorTableModel::markup, CalculatorTableModel::total})
    EXPECT_FALSE(readOf(run, column).value_or("").isEmpty()) << column;
  // Column labels are names, not values.
  EXPECT_EQ(tree->child(CalculatorTableModel::cost + 1)->textInterface(), nullptr);
}

// The painted breakdown toggle tells what a press does, before and after one.
TEST_F(CalculatorTableUi, TheBreakdownToggleSaysWhatAPressDoes) {
  const CalculatorTableModel &model = table.tableModel();
  int row = -1;
  for (int r = 0; r < model.rowCount() && row < 0; ++r)
    if (model.index(r, 0).data(CalculatorTableModel::BreakdownRole).toInt() > 0)
      row = r;
  ASSERT_GE(row, 0);
  const QString id = model.itemAt(row)->id;
  for (int press = 0; press < 2; ++press) {
    row = model.rowOf(id);
    const QRect toggle = table.controlRect(row, CalculatorTable::Control::breakdown);
    ASSERT_FALSE(toggle.isEmpty());
    const bool collapsed = model.index(row, 0).data(CalculatorTableModel::BreakdownRole) == 2;
    QHelpEvent help(QEvent::ToolTip, toggle.center(),
                    table.viewport()->mapToGlobal(toggle.center()));
    QApplication::sendEvent(table.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), collapsed ? "Show breakdown" : "Hide breakdown");
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, toggle.center());
    settle();
    EXPECT_NE(model.index(model.rowOf(id), 0).data(CalculatorTableModel::BreakdownRole) == 2,
              collapsed);
  }
  QToolTip::hideText();
}

// A room subtotal's tip comes after a short rest of the pointer; the view's own wait is longer.
TEST_F(CalculatorTableUi, ARoomSubtotalSaysWhatItHoldsWhenThePointerRestsOnIt) {
  const QModelIndex subtotal = table.tableModel().index(rowOf("a2"), CalculatorTableModel::total);
  ASSERT_FALSE(subtotal.data(CalculatorTableModel::CaptionRole).toString().isEmpty());
  QToolTip::hideText();
  QTest::mouseMove(table.viewport(), table.visualRect(subtotal).center());
  ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), subtotal.data(Qt::ToolTipRole).toString());
  // The view's own tip event there shows nothing else.
  QHelpEvent help(QEvent::ToolTip, table.visualRect(subtotal).center(),
                  table.viewport()->mapToGlobal(table.visualRect(subtotal).center()));
  EXPECT_TRUE(QApplication::sendEvent(table.viewport(), &help));
  QToolTip::hideText();
}

TEST_F(CalculatorTableUi, NoticesShowOnceEachInOneSnackbar) {
  source.addNotices(
      {"Wall pricing changed elsewhere.", "Part removed.", "Wall pricing changed elsewhere."});
  settle();
  ASSERT_FALSE(snackbar.shown.empty());
  EXPECT_EQ(snackbar.shown.back().message, "Wall pricing changed elsewhere.\nPart removed.");
  EXPECT_EQ(snackbar.shown.back().duration, CalculatorTable::kNoticeDuration);
}

TEST_F(CalculatorTableUi, HoverControlsMoveRowsAndAttachedItems) {
  const int kitchen = rowOf("a1");
  QTest::mouseMove(table.viewport(), centreOf(kitchen, 0));
  settle();
  EXPECT_EQ(table.hoveredRow(), kitchen);
  EXPECT_FALSE(table.controlEnabled(kitchen, CalculatorTable::Control::up));
  const QRect down = table.controlRect(kitchen, CalculatorTable::Control::down);
  ASSERT_FALSE(down.isEmpty());
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, down.center());
  settle();
  EXPECT_EQ(source.calls.back(), "order a2,a1,l1,manual_1");

  const int grout = kitchen + 3; // perimeter, wall, then the two attached items
  ASSERT_EQ(table.tableModel().index(grout + 1, 0).data().toString(), "Grout");
  QTest::mouseMove(table.viewport(), centreOf(grout + 1, 0));
  settle();
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.controlRect(grout + 1, CalculatorTable::Control::up).center());
  settle();
  EXPECT_EQ(source.calls.back(), "attachedOrder a1 i2,i1");
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    table.controlRect(grout + 1, CalculatorTable::Control::eye).center());
  settle();
  EXPECT_EQ(source.calls.back(), "enable a1 i2 true");
}

TEST_F(CalculatorTableUi, TappingAPartRowTogglesItsHighlightOnTheOpenPageOnly) {
  const QString partRow = ComponentTarget{"g1", "a2", "p2"}.rowId();
  const QPoint name = centreOf(rowOf(partRow), CalculatorTableModel::item);
  // Another page is open: the row takes no tap.
  source.activePage = "g2";
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, name);
  EXPECT_EQ(source.highlighted, std::nullopt);

  source.activePage = "g1";
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, name);
  EXPECT_EQ(source.highlighted, (MeasurementPartRef{"a2", "p2"}));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, name);
  EXPECT_EQ(source.highlighted, std::nullopt);
  // The measurement's own row is not a part.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                    centreOf(rowOf("a2"), CalculatorTableModel::item));
  EXPECT_EQ(source.highlighted, std::nullopt);
}

TEST_F(CalculatorTableUi, SwitchingPricingModeAsksBeforeSettingPricesAside) {
  auto *modeSwitch = table.findChild<PricingModeSwitch *>();
  ASSERT_NE(modeSwitch, nullptr);
  EXPECT_EQ(modeSwitch->accessibleName(), "Priced by part");
  const auto choose = [&](const QString &label) {
    for (QAction *action : modeSwitch->menu()->actions())
      if (action->text() == label)
        action->trigger();
    settle();
  };
  source.holdings.partPricing = true;
  choose("As a whole");
  QAbstractButton *goBack = nullptr;
  for (auto *button : table.window()->findChildren<QAbstractButton *>())
    if (button->text() == "No, Go back" && button->isVisible())
      goBack = button;
  ASSERT_NE(goBack, nullptr);
  QTest::mouseClick(goBack, Qt::LeftButton);
  settle();
  for (const QString &call : source.calls)
    EXPECT_FALSE(call.startsWith("mode ")) << call.toStdString();

  source.holdings = {};
  choose("As a whole");
  EXPECT_EQ(source.calls.back(), "mode g1 a2 As a whole");
}

// The switch's menu is chosen from with a click, and the stored mode rebuilds the cell that holds
// the switch and its menu: the rebuild waits until the menu has closed.
TEST_F(CalculatorTableUi, AChosenPricingModeRebuildsItsCellOnceTheMenuClosed) {
  const QPointer<PricingModeSwitch> modeSwitch = table.findChild<PricingModeSwitch *>();
  ASSERT_NE(modeSwitch, nullptr);
  EXPECT_EQ(modeSwitch->accessibleName(), "Priced by part");
  QMenu *menu = modeSwitch->menu();
  // A press runs the menu in a loop of its own: the choice is clicked from inside that loop.
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    if (!menu->isVisible())
      return;
    chooser.stop();
    for (QAction *action : menu->actions())
      if (action->text() == "As a whole")
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  });
  chooser.start(0);
  QTest::mouseClick(modeSwitch, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !source.calls.empty(); }));
  EXPECT_EQ(source.calls.back(), "mode g1 a2 As a whole");
  EXPECT_TRUE(test::waitUntil([&] {
    const auto *shown = table.findChild<PricingModeSwitch *>();
    return !modeSwitch && shown && shown->accessibleName() == "Priced as a whole";
  }));
}

TEST(CalculatorScreenDesktopUi, APressOnTheBackgroundTakesTheFocusFromAField) {
  auto *field = new QLineEdit;
  DismissKeyboardOnBackgroundTap wrapper(field);
  wrapper.resize(300, 200);
  wrapper.show();
  QApplication::setActiveWindow(&wrapper);
  field->setFocus();
  settle();
  ASSERT_TRUE(field->hasFocus());
  QTest::mouseClick(&wrapper, Qt::LeftButton, {}, QPoint(290, 190));
  settle();
  EXPECT_FALSE(field->hasFocus());
}

// Totals of an area and a length priced at `cost` and `markup`.
CalculatorTotals totalsOf(double squareFeet, double feet, double cost, double markup,
                          double grandTotal) {
  CalculatorTotals totals;
  totals.quantities.set("sq ft", squareFeet);
  totals.quantities.set("ft", feet);
  totals.totalCost = cost;
  totals.totalMarkup = markup;
  totals.grandTotal = grandTotal;
  return totals;
}

// The totals bars are painted: a screen reader reads each figure as a child of its own, named by
// its label, with the figure as its text. The desktop row's description carries them too, and a
// sum of cut-outs priced at nothing reads 0.00.
TEST(CalculatorTotalsUi, EachFigureIsAChildNamedByItsLabel) {
  TotalsBarDetailed detailed;
  detailed.setTotals(totalsOf(120, 40.5, 12, 3.5, -0.0));
  EXPECT_EQ(detailed.accessibleDescription(),
            "Total: Measured area 120.00 sq ft, Total length 40.50 ft, Cost 12.00, Markup 3.50, "
            "Total Price 0.00");
  TotalsBar touch;
  touch.setTotal(24347.93, true);
  VolumeTotalsBar volume;
  volume.setTotals({"5.27 yd³", "10.68 tons"});
  VolumeTotalsBarDetailed volumeRow;
  volumeRow.setTotals({"5.27 yd³", "10.68 tons"}, resolveVolumeCalculatorColumnWidths(true, {}));
  EXPECT_EQ(volumeRow.accessibleDescription(),
            "Total: Total Volume 5.27 yd³, Total Weight 10.68 tons");
  using Figures = std::vector<std::pair<QString, QString>>;
  const struct {
    QWidget *bar;
    Figures figures;
  } bars[] = {{&detailed,
               {{"Measured area", "120.00 sq ft"},
                {"Total length", "40.50 ft"},
                {"Cost", "12.00"},
                {"Markup", "3.50"},
                {"Total Price", "0.00"}}},
              {&touch, {{"Incomplete subtotal", "24347.93"}}},
              {&volume, {{"Total Volume", "5.27 yd³"}, {"Total Weight", "10.68 tons"}}},
              {&volumeRow, {{"Total Volume", "5.27 yd³"}, {"Total Weight", "10.68 tons"}}}};
  for (const auto &bar : bars) {
    SCOPED_TRACE(bar.bar->objectName().toStdString());
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(bar.bar);
    ASSERT_NE(root, nullptr);
    Figures read;
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface *figure = root->child(i);
      QAccessibleTextInterface *text = figure->textInterface();
      ASSERT_NE(text, nullptr) << figure->text(QAccessible::Name).toStdString();
      read.emplace_back(figure->text(QAccessible::Name), text->text(0, text->characterCount()));
    }
    EXPECT_EQ(read, bar.figures);
  }
}

// The totals row shows its figures whole while their cells have room, shrinking before they
// are cut, and elides with "…" only past that; the quantity totals share one size.
TEST(CalculatorTotalsUi, FiguresShrinkBeforeTheyAreElided) {
  TotalsBarDetailed bar;
  bar.setTotals(totalsOf(123456789.5, 40.5, 155092592998.59, 3.5, 155092592998591234567.0));
  bar.resize(720, bar.sizeHint().height());
  EXPECT_EQ(bar.shownFigure(3), "155092592998.59");
  EXPECT_EQ(bar.shownFigure(4), "3.50");
  const QString total = bar.shownFigure(5);
  EXPECT_TRUE(total.startsWith("155") && total.endsWith("…")) << total.toStdString();
  EXPECT_LT(bar.quantitySize(), 13); // "123456789.50 sq ft" shrinks, and "40.50 ft" with it
  EXPECT_GE(bar.quantitySize(), kSmallestFigureSize);
}

TEST(CalculatorScreenDesktopUi, ColumnDragsResizeTableAndTotalsTogether) {
  FakeTableSource source;
  source.setInputs(sampleCalculatorInputs());
  StateHolder<CalculatorMode> mode;
  CalculatorScreenDesktop screen(source, mode, nullptr);
  screen.resize(1280, 800);
  screen.show();
  settle();
  ColumnDragOverlay *overlay = screen.dragOverlay();
  const QPoint handle = overlay->handleRect(3).center();
  QTest::mousePress(overlay, Qt::LeftButton, {}, handle);
  QTest::mouseMove(overlay, handle + QPoint(50, 0));
  QTest::mouseRelease(overlay, Qt::LeftButton, {}, handle + QPoint(50, 0));
  // The columns still fill the body beside the table's scroll bar.
  const CalculatorColumnWidths widths = screen.columnWidths();
  EXPECT_NEAR(std::accumulate(widths.begin(), widths.end(), 0.0),
              overlay->width() - screen.table()->verticalScrollBar()->sizeHint().width() -
                  2 * screen.table()->frameWidth(),
              1e-6);
  EXPECT_EQ(screen.table()->horizontalHeader()->sectionSize(3), int(std::lround(widths[3])));
  // After the drag the handles take presses where the borders now are.
  EXPECT_TRUE(overlay->mask().contains(overlay->handleRect(3).center()));
  EXPECT_FALSE(screen.showsEmptyState());
  EXPECT_EQ(screen.totalsBar()->label(), "Total");
}

TEST(CalculatorScreenDesktopUi, AnUnloadedPageShowsTheTableInsteadOfTheEmptyState) {
  FakeTableSource source;
  StateHolder<CalculatorMode> mode;
  CalculatorScreenDesktop screen(source, mode, nullptr);
  EXPECT_TRUE(screen.showsEmptyState());
  CalculatorDoc doc = CalculatorDoc::empty();
  doc.rowOrder = {groupedCalculatorPageMarker("g2")};
  source.setInputs({.pages = {tablePage("g2", "First floor plan", 2)}, .doc = doc});
  EXPECT_FALSE(screen.showsEmptyState());
  EXPECT_EQ(screen.table()->tableModel().index(1, 0).data().toString(),
            CalculatorTableModel::kUnavailableText);
}

TEST(CalculatorScreenUi, TheModeToggleSwapsTheWholeScreen) {
  StateHolder<CalculatorMode> mode;
  int built = 0;
  CalculatorScreen screen(
      mode,
      [&] {
        ++built;
        return new QLabel("pricing");
      },
      [] { return new QLabel("volume"); });
  EXPECT_EQ(qobject_cast<QLabel *>(screen.child())->text(), "pricing");
  mode.set(CalculatorMode::volume);
  EXPECT_EQ(qobject_cast<QLabel *>(screen.child())->text(), "volume");
  mode.set(CalculatorMode::pricing);
  EXPECT_EQ(qobject_cast<QLabel *>(screen.child())->text(), "pricing");
  EXPECT_EQ(built, 2);
}

// The chosen chip's fill eases in from where it was rather than jumping.
TEST(CalculatorScreenUi, TheModeChipsEaseIntoTheirNewState) {
  StateHolder<CalculatorMode> mode{CalculatorMode::pricing};
  CalculatorModeToggle toggle(mode);
  toggle.resize(260, 48);
  toggle.show();
  settle();
  EXPECT_EQ(toggle.chipFill(0), 1);
  EXPECT_EQ(toggle.chipFill(1), 0);
  mode.set(CalculatorMode::volume);
  EXPECT_LT(toggle.chipFill(1), 1);
  EXPECT_GT(toggle.chipFill(0), 0);
  ASSERT_TRUE(waitUntil([&] { return toggle.chipFill(1) == 1 && toggle.chipFill(0) == 0; }));
}

TEST(CalculatorLook, DesktopPricingWithTwoPagesInBothThemes) {
  FakeTableSource source;
  source.setInputs(sampleCalculatorInputs());
  StateHolder<CalculatorMode> mode;
  walkScreen(calculatorShot("desktop_pricing"),
             [&](QWidget &window) {
               window.layout()->addWidget(new CalculatorScreenDesktop(source, mode, nullptr));
             },
             {1280, 1240});
}

} // namespace
} // namespace tavrin

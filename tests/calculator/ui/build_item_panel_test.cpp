// The desktop build-item panel: search, the add and delete flows, reordering arrows, the drag
// payload, and how the panel looks with a search.
#include "calculator/ui/build_item_panel.h"

#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/layout_spec_scope.h"
#include "app/ui/modals.h"
#include "app/ui/primary_button.h"
#include "app/ui/snackbar_host.h"
#include "calculator/model/build_item_drag.h"
#include "calculator/ui/row_move_arrows.h"
#include "calculator_table_fixtures.h"
#include "cloud_fixture.h"
#include "geometry/calculator_totals.h"
#include "screen_checks.h"
#include "shared/ui/create_build_item_veiw.h"
#include "sync/build_items_repository.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace test;

// Groups "Interior paint" {Primer, Roller}, "Framing" {Paint brush, Studs}, "Electrical" {Wire}.
void fillCatalogue(BuildItemsController &controller) {
  controller.addGroup("Interior paint");
  controller.addGroup("Framing");
  controller.addGroup("Electrical");
  // Reads the groups back for the ids the items need. The indexes below rely on the groups coming
  // in the order they were added.
  const auto groups = orderedBuildItemGroups(*controller.state().value());
  controller.addItem(groups[0].id, "Primer", 12.5, 2);
  controller.addItem(groups[0].id, "Roller", 8, 0);
  controller.addItem(groups[1].id, "Paint brush", 4.25, 1);
  controller.addItem(groups[1].id, "Studs", 3, 0.5);
  controller.addItem(groups[2].id, "Wire", 1.1, 0);
}

// Flattens the panel into one list: each group's name, then its items indented by two spaces, so a
// group and an item cannot be mistaken for each other and a test can compare order as well as
// content.
std::vector<QString> shownNames(const CalculatorBuildItemPanel &panel) {
  std::vector<QString> names;
  for (const BuildGroupSection *section : panel.sections()) {
    names.push_back(section->accessibleName());
    for (const BuildMenuItemRow *row : section->findChildren<BuildMenuItemRow *>())
      names.push_back("  " + row->item().name);
  }
  return names;
}

class BuildItemPanelTest : public CloudClientTest {
protected:
  BuildItemPanelTest() {
    AppTheme::light().apply();
    fillCatalogue(controller);
  }

  // Declaration order matters: the repository refers to the app and the controller to the
  // repository, so each is built after, and destroyed before, what it uses.
  std::unique_ptr<CloudApp> app = device("desk");
  BuildItemsRepository repository{*app};
  // Signed out: the catalogue lives in memory only.
  BuildItemsController controller{std::nullopt, repository};
  BuildItemPanelState state;
};

TEST_F(BuildItemPanelTest, SearchShowsMatchingGroupsAndItemsAndHidesArrows) {
  CalculatorBuildItemPanel panel(controller, state);
  EXPECT_EQ(panel.sections().size(), 3);
  EXPECT_FALSE(panel.findChildren<RowMoveArrows *>().isEmpty());

  panel.searchField()->setText("  PAINT ");
  settleScreen();
  // The state keeps the text exactly as typed; trimming and ignoring case happen only when
  // matching.
  EXPECT_EQ(state.buildItemSearchQuery.value(), "  PAINT ");
  // Interior paint matches by its own name and so keeps both items, though neither contains the
  // word. Framing is there for Paint brush alone, so Studs is left out.
  EXPECT_EQ(shownNames(panel), (std::vector<QString>{"Interior paint", "  Primer", "  Roller",
                                                     "Framing", "  Paint brush"}));
  EXPECT_TRUE(panel.findChildren<RowMoveArrows *>().isEmpty());

  panel.searchField()->setText("nothing like it");
  settleScreen();
  EXPECT_TRUE(panel.sections().isEmpty());
  const auto empty = panel.findChildren<QLabel *>("buildItemsEmpty");
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty.front()->text(), "No build items yet");
}

TEST_F(BuildItemPanelTest, GroupArrowsReorderAndTrashNeedsASelectedGroup) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *panel = new CalculatorBuildItemPanel(controller, state);
  layout->addWidget(panel);
  // The panel is not given a snackbar; its message has to reach the host that shares its window.
  auto *snackbars = new SnackbarHost(&window);
  window.resize(400, 700);
  window.show();

  // The first group's header arrows: up disabled, down swaps it with the second.
  auto *arrows = panel->sections().front()->header()->findChild<RowMoveArrows *>();
  ASSERT_NE(arrows, nullptr);
  EXPECT_FALSE(arrows->upButton()->isEnabled());
  arrows->downButton()->click();
  settleScreen();
  // Interior paint has moved below Framing. The section is asked for again here, since the reorder
  // may have rebuilt it.
  EXPECT_EQ(panel->sections().front()->accessibleName(), "Framing");

  QToolButton *trash = nullptr;
  for (QToolButton *button : panel->findChildren<QToolButton *>())
    if (button->accessibleName() == "Delete group")
      trash = button;
  ASSERT_NE(trash, nullptr);
  trash->click();
  // Checked without settling first: the click itself must show the message. No group has been
  // selected, so there is nothing to confirm.
  ASSERT_NE(snackbars->current(), nullptr);
  EXPECT_EQ(snackbars->current()->text, "Select a group to delete.");
}

TEST_F(BuildItemPanelTest, DialogsAddAGroupAndDeleteTheSelectedOne) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *panel = new CalculatorBuildItemPanel(controller, state);
  layout->addWidget(panel);
  window.resize(1280, 800);
  window.show();
  // Clicks the first visible button with the accessible name and returns at once, because the
  // click may rebuild the panel and leave the list of buttons stale. A missing button is reported
  // as a failure, but the test goes on.
  const auto press = [&](const QString &name) {
    for (QToolButton *button : panel->findChildren<QToolButton *>())
      if (button->accessibleName() == name && button->isVisible()) {
        button->click();
        return;
      }
    ADD_FAILURE() << name.toStdString();
  };

  press("Add group");
  settleScreen();
  auto *form = window.findChild<CreateBuildItemVeiw *>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->costField(), nullptr); // a group has no amounts
  form->nameField()->lineEdit()->setText("  Roofing ");
  form->submitButton()->click();
  settleScreen();
  ASSERT_EQ(panel->sections().size(), 4);
  EXPECT_EQ(panel->sections().back()->accessibleName(), "Roofing");

  // Select it, then the header's trash asks and deletes it.
  QTest::mouseClick(panel->sections().back()->header(), Qt::LeftButton, {}, QPoint(200, 10));
  settleScreen();
  // Without a selection the trash button would only show a message and no dialog would open.
  ASSERT_TRUE(panel->selectedGroup().has_value());
  press("Delete group");
  settleScreen();
  auto *confirm = window.findChild<ConfirmationDialog *>();
  ASSERT_NE(confirm, nullptr);
  confirm->confirmButton()->click();
  settleScreen();
  EXPECT_EQ(panel->sections().size(), 3);
  // Deleting must drop the selection too, or the panel would still point at a group that is gone.
  EXPECT_FALSE(panel->selectedGroup().has_value());
}

TEST_F(BuildItemPanelTest, ItemRowCarriesTheItemAndShowsItsAmounts) {
  CalculatorBuildItemPanel panel(controller, state);
  const auto rows = panel.findChildren<BuildMenuItemRow *>();
  ASSERT_FALSE(rows.isEmpty());
  const BuildMenuItem &primer = rows.front()->item();
  const BuildItem carried{
      .id = primer.id, .name = primer.name, .cost = primer.cost, .markup = primer.markup};
  EXPECT_EQ(decodeBuildItemDrag(encodeBuildItemDrag(carried)), carried);
  bool amounts = false;
  for (const QLabel *label : rows.front()->findChildren<QLabel *>())
    amounts = amounts || label->text() == "Cost 12.50 • Markup 2.00";
  EXPECT_TRUE(amounts);
}

TEST(BuildItemDrag, RefusesWhatThePanelDidNotWrite) {
  // Refused in turn: text that is not JSON, an empty id even with a name beside it, an array where
  // an object is due, and 20,000 opening braces that never close.
  EXPECT_FALSE(decodeBuildItemDrag("not json"));
  EXPECT_FALSE(decodeBuildItemDrag(R"({"id":"","name":"Primer"})"));
  EXPECT_FALSE(decodeBuildItemDrag(R"([1,2])"));
  EXPECT_FALSE(decodeBuildItemDrag(QByteArray(20000, '{')));
}

using BuildItemPanelLook = BuildItemPanelTest;

TEST_F(BuildItemPanelLook, PanelWithASearch) {
  walkScreen(
      "calculator_build_item_panel_search",
      [this](QWidget &window) {
        // The query is set before the panel is made, so this look also covers a panel that opens
        // on a search already in the state.
        state.buildItemSearchQuery.set("paint");
        window.layout()->addWidget(new CalculatorBuildItemPanel(controller, state));
      },
      QSize(360, 640));
}

// The touch panel in a phone or tablet window under the mobile target, attaching through a
// recorder that answers `attachAnswer`.
class TouchPanelWindow {
public:
  TouchPanelWindow(BuildItemsController &controller, BuildItemPanelState &state, QSize size,
                   bool embedded = false) {
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    scope = new LayoutSpecScope(new QWidget);
    layout->addWidget(scope);
    // The window gets its size and is shown before the panel exists, because the sheet takes its
    // height from the space around it.
    window.resize(size);
    window.show();
    settleScreen();
    panel = new BuildItemTouchPanel(
        controller, state, embedded, [] { return sampleCalculatorInputs().items; },
        [this](QString rowId, BuildItem item) -> QCoro::Task<bool> {
          // The lambda is no coroutine itself: it records the call and reads `attachAnswer` at the
          // moment it is called, and only the answer is a task.
          attached.push_back(rowId + " " + item.name);
          return answer(attachAnswer);
        });
    if (embedded)
      scope->layout()->addWidget(panel);
    else
      Methods::openAdaptiveModal(scope, panel);
    settleScreen();
  }
  // A coroutine of its own, so the value is a parameter kept in the coroutine's frame and not a
  // capture of a lambda that may be gone.
  static QCoro::Task<bool> answer(bool value) { co_return value; }
  BuildItemTargetPicker *openPickerFor(const QString &name) {
    for (QPushButton *tile : panel->findChildren<QPushButton *>("buildItemTile"))
      if (tile->accessibleName() == name)
        tile->click();
    settleScreen();
    return window.findChild<BuildItemTargetPicker *>();
  }

  // Declared first, so the mobile target is in force before the window and its panel are made and
  // outlasts them.
  MobileTarget target;
  QWidget window;
  LayoutSpecScope *scope;
  BuildItemTouchPanel *panel;
  bool attachAnswer = true;
  std::vector<QString> attached;
};

TEST(BuildItemTouchPanel, ThePhoneSheetDragsBetweenHalfAndMostOfTheScreen) {
  // Dragging up is negative and adds its share of the height of 1000: from 0.5, -100 gives 0.6.
  // Results are held between 0.5 and 0.86, so -900 stops short of 1.4, and 600 down from 0.8 stops
  // at 0.5 instead of 0.2.
  const struct {
    double start, dy, expected;
  } cases[] = {{0.5, 0, 0.5}, {0.5, -100, 0.6}, {0.5, -900, 0.86}, {0.8, 600, 0.5}};
  for (const auto &c : cases)
    EXPECT_NEAR(BuildItemTouchPanel::draggedFraction(c.start, c.dy, 1000), c.expected, 1e-9);
}

TEST_F(BuildItemPanelTest, TouchPanelSheetHandleAndSearchTexts) {
  TouchPanelWindow phone(controller, state, {390, 844});
  EXPECT_EQ(phone.panel->sheetFraction(), BuildItemTouchPanel::kSheetMin);
  EXPECT_NEAR(phone.panel->height(), 844 * 0.5, 2);
  // From y 8 to -300 is 308 pixels up, about 0.36 of the 844 pixel window. Added to 0.5 that just
  // passes 0.86, so the sheet ends at its maximum.
  QTest::mousePress(phone.panel, Qt::LeftButton, {}, QPoint(195, 8));
  QTest::mouseMove(phone.panel, QPoint(195, -300));
  QTest::mouseRelease(phone.panel, Qt::LeftButton, {}, QPoint(195, -300));
  settleScreen();
  EXPECT_NEAR(phone.panel->sheetFraction(), BuildItemTouchPanel::kSheetMax, 1e-9);
  EXPECT_NEAR(phone.panel->height(), 844 * 0.86, 2);

  phone.panel->searchField()->setText("nothing like it");
  settleScreen();
  auto *empty = phone.panel->findChild<QLabel *>("buildItemsEmpty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "No matching build items");
}

TEST_F(BuildItemPanelTest, APickedRowTakesTheItemAndClosesThePicker) {
  TouchPanelWindow tablet(controller, state, {1024, 1366}, true);
  BuildItemTargetPicker *picker = tablet.openPickerFor("Primer");
  ASSERT_NE(picker, nullptr);
  const QList<QAbstractButton *> entries = picker->entries();
  ASSERT_FALSE(entries.isEmpty());
  // Rows that take no price (reference-only parts) are not offered.
  const std::vector<CalculatorItem> rows = sampleCalculatorInputs().items;
  EXPECT_EQ(entries.size(), std::count_if(rows.begin(), rows.end(),
                                          [](const auto &row) { return row.isPriceable(); }));
  // At least one sample row must be unpriceable, or the count above would prove nothing.
  EXPECT_LT(entries.size(), qsizetype(rows.size()));
  EXPECT_EQ(entries.front()->accessibleName(), "Kitchen floor");

  // Refused (pricing still loading): the picker stays.
  tablet.attachAnswer = false;
  entries.front()->click();
  settleScreen();
  // The call is recorded even when refused; only a true answer may close the picker.
  ASSERT_EQ(tablet.attached.size(), 1u);
  EXPECT_TRUE(tablet.attached.front().endsWith(" Primer"));
  EXPECT_NE(tablet.window.findChild<BuildItemTargetPicker *>(), nullptr);
  tablet.attachAnswer = true;
  picker->entries().front()->click();
  settleScreen();
  EXPECT_EQ(tablet.attached.size(), 2u);
  EXPECT_TRUE(tablet.attached.back().endsWith(" Primer"));
  EXPECT_EQ(tablet.window.findChild<BuildItemTargetPicker *>(), nullptr);
}

TEST(BuildItemTargetPicker, RowTitlesAndSubtitles) {
  const std::vector<CalculatorItem> rows = sampleCalculatorInputs().items;
  const CalculatorItem parent =
      measurementRow(tableArea("a9", "g1"), tablePage("g1", "Ground"), 50);
  const CalculatorItem part = componentRow(parent, "p1", 20, true);
  EXPECT_EQ(BuildItemTargetPicker::rowTitle(part, {parent, part}), "Area a9 · Part p1");
  // With its parent not among the rows, a part can only give its own name.
  EXPECT_EQ(BuildItemTargetPicker::rowTitle(part, {part}), "Part p1");
  EXPECT_EQ(BuildItemTargetPicker::rowSubtitle(parent), "Ground • " + formatQty(parent));
  CalculatorItem unnamedPage = parent;
  // A page name of spaces counts as none, and the separating dot goes with it.
  unnamedPage.pageName = "  ";
  EXPECT_EQ(BuildItemTargetPicker::rowSubtitle(unnamedPage), formatQty(parent));
}

TEST_F(BuildItemPanelLook, TouchPanelAndPickerLook) {
  const struct {
    QSize size;
    const char *name;
  } sizes[] = {{{390, 844}, "phone"}, {{1024, 1366}, "tablet"}};
  for (const auto &size : sizes)
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      const QString suffix = QString("%1_%2").arg(size.name, dark ? "dark" : "light");
      TouchPanelWindow shown(controller, state, size.size);
      // A blank picture would have few colours, so more than 8 stands for real content.
      EXPECT_GT(grabToPng(shown.window, "calculator_touch_panel_" + suffix).colours, 8);
      ASSERT_NE(shown.openPickerFor("Primer"), nullptr);
      EXPECT_GT(grabToPng(shown.window, "calculator_touch_picker_" + suffix).colours, 8);
    }
  // The theme is shared by the whole program, so the light one is put back for the tests that
  // follow.
  AppTheme::light().apply();
}

} // namespace
} // namespace tavrin

/*
 * Runs the project actions sheet and the edit form as modals over a plain host widget, with
 * projects seeded in the local database. Each test taps a tile or a button, then compares three
 * things: what is still open, what the snackbar said and what the database now holds. Failures are
 * produced by making the database refuse project writes, which has to happen after the seeding.
 * The last two tests need none of this and check the search field and the hint card on their own.
 */
#include "screen_checks.h"
#include "screen_fixture.h"
#include "widget_grab.h"

#include "app/ui/adaptive_indicator.h"
#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "app/ui/custom_text_field.h"
#include "app/ui/primary_button.h"
#include "app/ui/settings_option_tile.h"
#include "projects/model/project_local_controller.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_widgets.h"
#include "storage/record_mappers.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

// Seeds one ongoing project, p1, and keeps the host that the modals open over. Modals are looked
// up among the host's children.
class ProjectActionsSheetTest : public ScreenFixture {
protected:
  ProjectActionsSheetTest() {
    seedProject("p1", "Warehouse", ProjectStatus::ongoing, 3);
    m_host = window(new QWidget);
  }
  // Reads the record again on each call, so it shows what was really saved and not what a widget
  // or controller holds. The record must exist.
  Project stored(const QString &id = "p1") {
    return ProjectEntityMapper::toRemote(db->projectEntitys().getByKey(id).value(), {});
  }
  // The sheet gets a copy of the project as stored at this moment. Events are processed so that it
  // is laid out before a test clicks on it.
  ProjectActionsSheet *openSheet(const QString &id = "p1") {
    auto *sheet = new ProjectActionsSheet(*context, stored(id));
    Methods::openAdaptiveModal(m_host.get(), sheet, projectModalOptions());
    QCoreApplication::processEvents();
    return sheet;
  }
  bool sheetOpen() { return visibleChild<ProjectActionsSheet>(*m_host) != nullptr; }
  void tap(QWidget *tile) { QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center()); }
  std::unique_ptr<QWidget> m_host;
};

TEST_F(ProjectActionsSheetTest, TilesAreDisabledWhileTheControllerWorksAndTheStatusTileCloses) {
  ProjectActionsSheet *sheet = openSheet();
  // Takes the tile's last label as its text. The project is ongoing, so the tile offers to
  // complete it.
  EXPECT_EQ(sheet->statusTile()->findChildren<QLabel *>().back()->text(),
            "Mark Project as Complete");
  std::vector<std::pair<bool, bool>> seen; // (busy, tiles enabled)
  // Qt calls slots in the order they were connected, so anything the sheet connected on opening
  // has already run when this one looks at the tiles.
  QObject::connect(&session->controller(), &ProjectLocalController::stateChanged, [&] {
    seen.push_back({session->controller().state().isLoading,
                    sheet->editTile()->isEnabled() && sheet->deleteTile()->isEnabled()});
  });
  tap(sheet->statusTile());
  EXPECT_TRUE(waitUntil([&] { return !sheetOpen(); }));
  // Exactly two changes: busy with the tiles off, then idle with the tiles on again. The second is
  // seen while the sheet still exists, before it closes.
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_EQ(stored().status, ProjectStatus::completed);
  EXPECT_TRUE(snackbar.shown.empty());
}

TEST_F(ProjectActionsSheetTest, AFailedStatusChangeKeepsTheSheetAndSaysWhy) {
  ProjectActionsSheet *sheet = openSheet();
  // Refused only now, because the seeding and the opening of the sheet need a working database.
  refuseProjectWrites(db->path());
  tap(sheet->statusTile());
  QCoreApplication::processEvents();
  EXPECT_TRUE(sheetOpen());
  // Asserted rather than expected, as the next lines index the first message.
  ASSERT_EQ(snackbar.shown.size(), 1u);
  EXPECT_TRUE(snackbar.shown[0].message.startsWith("Error updating status: "));
  EXPECT_TRUE(snackbar.shown[0].message.contains("disk full"));
}

TEST_F(ProjectActionsSheetTest, DeleteConfirmsThenClosesEverythingOrKeepsTheSheetOnFailure) {
  seedProject("p2", "Depot", ProjectStatus::ongoing, 1);
  struct Case {
    QString project;
    bool refuse;
    QString message;
  };
  // The successful case has to come first, since nothing in the loop lifts the refusal once it is
  // set.
  for (const Case &c : {Case{"p1", false, "Project deleted successfully."},
                        Case{"p2", true, "Error deleting project: "}}) {
    SCOPED_TRACE(c.project.toStdString());
    if (c.refuse)
      refuseProjectWrites(db->path());
    ProjectActionsSheet *sheet = openSheet(c.project);
    tap(sheet->deleteTile());
    auto *dialog = visibleChild<ConfirmationDialog>(*m_host);
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibleChild<ConfirmationDialog>(*m_host), nullptr);
    // The progress cover must go in both outcomes, or a failed delete would leave the kept sheet
    // blocked.
    EXPECT_EQ(visibleChild<QWidget>(*m_host, "blockingProgress"), nullptr);
    EXPECT_EQ(sheetOpen(), c.refuse);
    // Compared by its start, because the failure text goes on with the cause.
    EXPECT_TRUE(snackbar.shown.back().message.startsWith(c.message));
  }
  // Deleting marks the record and leaves it readable, so the flag is what tells the two projects
  // apart.
  EXPECT_TRUE(db->projectEntitys().getByKey("p1")->isDeleted);
  EXPECT_FALSE(db->projectEntitys().getByKey("p2")->isDeleted);
}

TEST_F(ProjectActionsSheetTest, EditSavesTrimmedValuesAndCannotBeDismissedWhileSaving) {
  connectivity.online = true; // the save waits on the cloud
  syncedProject("p9");
  auto *form = new EditProjectView(*context, stored("p9"));
  Methods::openAdaptiveModal(m_host.get(), form, projectModalOptions());
  QCoreApplication::processEvents();
  EXPECT_EQ(form->nameField()->text(), "Project p9");
  EXPECT_EQ(form->selectedSystem(), MeasurementSystem::imperial);
  form->nameField()->lineEdit()->setText("  North Depot ");
  form->descriptionField()->lineEdit()->setText(" Phase two  ");
  form->selectSystem(MeasurementSystem::metric);
  form->updateButton()->click();
  // Read straight after the click, while the save is still waiting, which is the only time the
  // lock can be observed.
  EXPECT_TRUE(form->isSaving());
  EXPECT_TRUE(form->updateButton()->isLoading());
  // Tries both ways out, the Escape key and the close button; the form must survive each of them.
  QTest::keyClick(ModalOverlay::of(form), Qt::Key_Escape);
  form->findChild<QAbstractButton *>("closeButton")->click();
  EXPECT_NE(visibleChild<EditProjectView>(*m_host), nullptr);

  EXPECT_TRUE(waitUntil([&] { return visibleChild<EditProjectView>(*m_host) == nullptr; }));
  // The spaces typed around both texts must be gone from the stored record, not only from the
  // fields.
  const Project saved = stored("p9");
  EXPECT_EQ(saved.name, "North Depot");
  EXPECT_EQ(saved.description, "Phase two");
  EXPECT_EQ(saved.measurementSystem, MeasurementSystem::metric);
}

// On a phone on its side, the form that Edit Project opens scrolls inside its sheet to each of its
// fields and its button.
TEST_F(ProjectActionsSheetTest, OnAPhoneOnItsSideTheEditFormScrollsToEachControl) {
  MobileTarget target;
  m_host->resize(844, 390);
  QCoreApplication::processEvents();
  // Goes through the sheet's own tile, so the form is measured in the modal that users get.
  tap(openSheet()->editTile());
  auto *form = visibleChild<EditProjectView>(*m_host);
  ASSERT_NE(form, nullptr);
  // Each control that cannot be reached is reported as a failure of its own, so one run names them
  // all.
  for (const QString &fault : controlsOutOfReach(form))
    ADD_FAILURE() << fault.toStdString();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    grabToPng(*m_host, QString("edit_project_phone_landscape_") + (dark ? "dark" : "light"));
  }
  AppTheme::light().apply();
}

TEST(ProjectSearchFieldTest, TheClearButtonShowsWithTextAndEmptiesIt) {
  // Declared before the field, whose callbacks refer to these three, so they outlive it.
  QStringList changes;
  int cleared = 0;
  QString submitted;
  ProjectSearchField field("Search projects",
                           {[&](const QString &text) { changes << text; },
                            [&](const QString &text) { submitted = text; }, [&] { ++cleared; }});
  // A child of a hidden widget is never visible, so the checks on the button mean something only
  // once the field is shown.
  field.show();
  EXPECT_FALSE(field.clearButton()->isVisible());
  QTest::keyClicks(field.lineEdit(), "ab");
  EXPECT_TRUE(field.clearButton()->isVisible());
  QTest::keyClick(field.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(submitted, "ab");
  field.clearButton()->click();
  EXPECT_TRUE(field.lineEdit()->text().isEmpty());
  EXPECT_FALSE(field.clearButton()->isVisible());
  EXPECT_EQ(cleared, 1);
  // Each key gives one change and the clear button gives one more with empty text, besides its own
  // callback.
  EXPECT_EQ(changes, (QStringList{"a", "ab", ""}));
}

// Without a given colour the fill falls back to the current theme's card colour. The size policy
// is fixed for a card that hugs its text and expanding when the third argument is true.
TEST(InfoHintCardTest, HugsItsTextUnlessExpandedAndTakesTheGivenFill) {
  InfoHintCard hugging("Press and hold a project to quick edit", QColor(Qt::white));
  InfoHintCard expanded("Press and hold a project to quick edit", std::nullopt, true);
  EXPECT_EQ(hugging.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(expanded.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(hugging.fill(), QColor(Qt::white));
  EXPECT_EQ(expanded.fill(), AppTheme::current().card);
}

} // namespace
} // namespace tavrin::test

// Pictures of the desktop projects screen and what it opens, under <build>/screenshots/projects.
#include "screen_fixture.h"

#include "app/ui/app_theme.h"
#include "app/ui/confirmation_dialog.h"
#include "projects/ui/project_actions_sheet.h"
#include "projects/ui/project_grid_item_desktop.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "widget_grab.h"

#include <QDir>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

class ProjectScreenshotsTest : public ScreenFixture {
protected:
  void seedSeven() {
    const std::pair<const char *, ProjectStatus> projects[] = {
        {"Riverside Warehouse", ProjectStatus::ongoing},
        {"Maple Street Duplex", ProjectStatus::completed},
        {"North Campus Library Renovation and Extension", ProjectStatus::ongoing},
        {"Harbor Office Fit-out", ProjectStatus::ongoing},
        {"Elm Park Parking Deck", ProjectStatus::completed},
        {"Westgate School", ProjectStatus::ongoing},
        {"Cedar Clinic", ProjectStatus::ongoing}};
    int day = 1;
    for (const auto &[name, status] : projects) {
      // Both formulas spread the seven rows. The fourth argument runs 4, 7, 10, 2, 5, 8, 11 with
      // no repeat, and the dates jump between February, March and April: day 1 gives 4 March, day
      // 2 gives 8 April, day 3 gives 12 February. The largest day in February is 24, so each date
      // exists.
      seedProject("p" + QString::number(day), name, status, day * 3 % 11 + 1,
                  DateTime::utc(2025, 2 + day % 3, day * 4));
      ++day;
    }
  }
  ProjectScreenView &open() {
    context->createProjectSheet = [] { return new QWidget; }; // "New Project" enabled
    auto *screen = new ProjectScreenView(*context);
    // The window is kept in the fixture because shoot() and the findChild() calls use it after
    // open() returns. A second open() replaces it, so a screen reference from the first must not
    // be used afterwards.
    m_window = window(screen);
    QCoreApplication::processEvents();
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    QCoreApplication::processEvents();
    return *screen;
  }
  // Writes the window (and `popup`, drawn where it shows) and checks it is more than a blank.
  void shoot(const QString &name, QWidget *popup = nullptr) {
    QCoreApplication::processEvents();
    QImage image = m_window->grab().toImage();
    if (popup) {
      // A menu is a top-level window of its own, so grabbing m_window leaves it out and it has to
      // be painted on. The inner block ends the painter before the image is saved.
      QPainter painter(&image);
      painter.drawPixmap(m_window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    // QImage::save() does not create directories; mkpath() also succeeds when the path is already
    // there.
    QDir().mkpath(TAVRIN_SCREENSHOT_DIR);
    const QString path = QString(TAVRIN_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_GT(colourCount(image), 20) << name.toStdString();
  }
  std::unique_ptr<QWidget> m_window;
};

using ProjectScreenshotsLook = ProjectScreenshotsTest;

TEST_F(ProjectScreenshotsLook, DesktopScreenInBothThemes) {
  seedSeven();
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    // The screen is built anew after the theme is applied, so no widget carries colours over from
    // the other theme.
    ProjectScreenView &screen = open();
    ASSERT_EQ(screen.grid(0)->cards().size(), 7u);
    shoot(dark ? "desktop_dark" : "desktop_light");
  }
}

TEST_F(ProjectScreenshotsTest, EmptyTabMenuSheetFormAndConfirmation) {
  seedProject("p1", "Riverside Warehouse", ProjectStatus::ongoing, 4);
  seedProject("p2", "Maple Street Duplex", ProjectStatus::ongoing, 2);
  ProjectScreenView &screen = open();
  screen.tabBar()->tabTapped(2);
  // Jumps the slide between tabs to its end, so the picture doesn't catch two pages halfway.
  screen.pageView()->animation()->setCurrentTime(ProjectPageView::kAnimationMs);
  shoot("empty_tab");
  screen.tabBar()->tabTapped(0);
  screen.pageView()->animation()->setCurrentTime(ProjectPageView::kAnimationMs);

  ProjectItemMenuButton *button = screen.grid(0)->cards().front()->menuButton();
  QMenu *menu = button->openMenu();
  QCoreApplication::processEvents();
  shoot("card_menu", menu);
  menu->close();

  button->showEditSheet();
  shoot("actions_sheet");
  auto *sheet = m_window->findChild<ProjectActionsSheet *>();
  ASSERT_NE(sheet, nullptr);
  // Each overlay is removed before the next opens, otherwise the pictures would stack them.
  ModalOverlay::pop(sheet);

  Methods::openAdaptiveModal(
      &screen, new EditProjectView(*context, screen.grid(0)->cards().front()->project()),
      projectModalOptions());
  shoot("edit_form");
  ModalOverlay::pop(m_window->findChild<EditProjectView *>());

  button->confirmDelete();
  shoot("delete_confirmation");
}

} // namespace
} // namespace tavrin::test

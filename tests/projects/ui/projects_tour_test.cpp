// The guided tour on the phone and tablet project screens: step 1 over the sample project on the
// projects list, step 2 over the first page of the opened project.
#include "screen_fixture.h"

#include "accounts/model/account_preferences_repository.h"
#include "accounts/model/onboarding.h"
#include "accounts/model/preferences_local_notifier.h"
#include "app/ui/app_theme.h"
#include "app/ui/tutorial_prompt_card.h"
#include "cloud_server/cloud_server.h"
#include "projects/model/project_pages_controller.h"
#include "projects/model/projects_list_controller.h"
#include "projects/ui/project_detail_screen.h"
#include "projects/ui/project_screen_desktop.h"
#include "projects/ui/projects_grid_view_desktop.h"
#include "projects/ui/projects_tour.h"
#include "shared/ui/onboarding_overlay.h"
#include "storage/local_database_provider.h"
#include "test_support.h"
#include "widget_grab.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrin::test {
namespace {

constexpr QSize kPhone(390, 844);
constexpr QSize kTablet(1024, 1366);

class ProjectsTourTest : public ScreenFixture {
protected:
  // The base constructor has already built `context`, so the tour controller can be put into it
  // here, before a test builds a screen from it.
  ProjectsTourTest() { context->onboarding = &onboarding; }
  // Runs before the members and the base class go, so the screen is deleted while the context, the
  // session and the onboarding controller it was built on still exist.
  ~ProjectsTourTest() override { m_window.reset(); }

  // A sample project (and an ordinary one below it).
  void seedDemo() {
    // Edited on 9 March, two days after the default date the sample gets from seedProject, so by
    // edit date alone the sample would not be the newer of the two.
    seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2, DateTime::utc(2025, 3, 9));
    seedProject("demo", "Sample House", ProjectStatus::ongoing, 1);
    // seedProject has no parameter for the sample flag, so the stored row is read back by its uid,
    // changed and put again in one transaction. The row is used without a check, which holds
    // because seedProject has just written it.
    db->writeTxn([&] {
      std::optional<ProjectEntity> row = db->projectEntitys().getByKey("demo");
      row->isDemo = true;
      db->projectEntitys().putByKey(*row);
    });
  }
  ProjectScreenView &open(DeviceFormFactor form, QSize size) {
    // The previous window goes first, so two screens never work on the same context at once. A
    // reference returned by an earlier call is dead from here on.
    m_window.reset();
    // Not leaked: window() adds the screen to a layout, which makes it a child of the window that
    // m_window owns.
    auto *screen = new ProjectScreenView(*context, form);
    m_window = window(screen, size);
    QCoreApplication::processEvents();
    waitUntil([&] { return !engine->isWorking(); });
    listSettled();
    return *screen;
  }
  // Null when the screen has built no tour, so a caller that is not sure of one must check before
  // using the result.
  static OnboardingOverlay *overlayOf(ProjectScreenView &screen) {
    return screen.tour() ? screen.tour()->overlay() : nullptr;
  }
  // Looks in list 0 alone and gives null when no row there belongs to a sample project.
  static ProjectSlidableItem *demoRow(ProjectScreenView &screen) {
    for (ProjectSlidableItem *row : screen.grid<ProjectsListView>(0)->rows())
      if (row->project().isDemo)
        return row;
    return nullptr;
  }
  // Visibility is not enough, because callers go on to compare or click the hole: an empty one
  // would put the click in the wrong place. The list is settled on each poll so that rows rebuilt
  // meanwhile are taken in.
  bool tourShown(OnboardingOverlay *overlay) {
    return waitUntil([&] {
      listSettled();
      return overlay->isTourVisible() && !overlay->holeRect().isEmpty();
    });
  }

  MobileTarget target;
  // Must stay above `onboarding`, which is built on it: members are created in this order and
  // destroyed in reverse.
  MemoryOnboardingStorage storage;
  OnboardingController onboarding{storage};
  std::unique_ptr<QWidget> m_window;
};

TEST_F(ProjectsTourTest, TourStartsOverTheSampleProjectWithTwelveStepsOnPhonesFourteenOnTablets) {
  seedDemo();
  // Both passes share one onboarding controller, and the tour is already running when the tablet
  // screen opens. The total must therefore go from 12 to 14 with the newly opened form, while the
  // step stays 1.
  for (const auto &[form, size, steps, name] :
       {std::tuple{DeviceFormFactor::phone, kPhone, 12, "tour_projects_phone"},
        std::tuple{DeviceFormFactor::tablet, kTablet, 14, "tour_projects_tablet"}}) {
    SCOPED_TRACE(name);
    ProjectScreenView &screen = open(form, size);
    OnboardingOverlay *overlay = overlayOf(screen);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(tourShown(overlay));
    EXPECT_EQ(onboarding.state().totalSteps, steps);
    EXPECT_EQ(onboarding.state().step, 1);
    ASSERT_NE(demoRow(screen), nullptr);
    QWidget *card = demoRow(screen)->findChild<QWidget *>("projectRowCard");
    // The card and the overlay sit in different places of the widget tree, so the card's corner
    // goes through global coordinates into the overlay's. The hole must match the card exactly,
    // with no margin.
    EXPECT_EQ(overlay->holeRect(), QRectF(overlay->mapFromGlobal(card->mapToGlobal(QPoint(0, 0))),
                                          QSizeF(card->size())));
    EXPECT_EQ(overlay->bubble()->findChild<QLabel *>("onboardingCounter")->text(),
              QString("1/%1").arg(steps));
    // The bubble stays inside the window, beside the row.
    EXPECT_TRUE(QRectF(overlay->rect()).contains(QRectF(overlay->bubble()->geometry())));
    // toAlignedRect rounds outwards to whole pixels, so a bubble covering even a partly used edge
    // pixel of the hole fails.
    EXPECT_FALSE(overlay->bubble()->geometry().intersects(overlay->holeRect().toAlignedRect()));
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      // Lets the events posted by the theme change run before the picture is taken.
      QCoreApplication::processEvents();
      const Grab grab = grabToPng(*m_window, QString(name) + (dark ? "_dark" : "_light"));
      EXPECT_FALSE(grab.path.isEmpty());
    }
    AppTheme::light().apply();
  }
}

TEST_F(ProjectsTourTest, TappingTheSampleProjectAtStepOneMovesToStepTwo) {
  seedDemo();
  // With true the click lands on the overlay, in the middle of its hole. With false the overlay is
  // dismissed and the card takes the click itself. Both ways must reach step 2 and the detail
  // route.
  for (const bool viaBubble : {true, false}) {
    SCOPED_TRACE(viaBubble ? "through the bubble" : "on the row");
    // The first pass ends on /project_detail, so the route is put back before the second screen
    // opens.
    router->go("/project");
    ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
    OnboardingOverlay *overlay = overlayOf(screen);
    ASSERT_TRUE(tourShown(overlay));
    if (viaBubble) {
      QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->holeRect().center().toPoint());
    } else {
      // Dismissing hides the overlay but must not end the tour: the tap that follows is still
      // expected to advance the step from 1 to 2.
      overlay->dismiss();
      QWidget *card = demoRow(screen)->findChild<QWidget *>("projectRowCard");
      QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 20));
    }
    EXPECT_TRUE(waitUntil([&] { return onboarding.state().step == 2; }));
    EXPECT_FALSE(overlay->isTourVisible());
    EXPECT_EQ(router->current().location, "/project_detail");
    if (viaBubble)
      EXPECT_EQ(printedCount("[Projects] advancing onboarding to step 2"), 1);
    runTask(onboarding.goTo(1)); // the next case starts at step 1 again
  }
}

TEST_F(ProjectsTourTest, AResumedTourStartsAgainAtTheSampleProject) {
  seedDemo();
  // Written to the storage and not through the controller, as if an earlier run had stopped at
  // step 4. The screen then has to load that step and bring it back to 1.
  runTask(storage.setCurrentStep(4));
  ProjectScreenView &screen = open(DeviceFormFactor::tablet, kTablet);
  ASSERT_TRUE(tourShown(overlayOf(screen)));
  EXPECT_EQ(onboarding.state().step, 1);
  EXPECT_EQ(printedCount("[Projects][Tablet] normalize entry step 4 -> 1 for projects entry"), 1);
}

TEST_F(ProjectsTourTest, OtherTabsHideTheBubbleAndSkipEndsTheTour) {
  seedDemo();
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  OnboardingOverlay *overlay = overlayOf(screen);
  ASSERT_TRUE(tourShown(overlay));
  // Leaving the tab must hide the bubble without finishing the tour, which is why it has to come
  // back, hole included, on returning to tab 0.
  screen.tabBar()->tabTapped(1);
  EXPECT_TRUE(waitUntil([&] { return !overlay->isTourVisible(); }));
  screen.tabBar()->tabTapped(0);
  ASSERT_TRUE(tourShown(overlay));

  QTest::mouseClick(overlay->bubble()->findChild<QPushButton *>("onboardingSkip"), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return onboarding.state().completed; }));
  EXPECT_FALSE(overlay->isTourVisible());
}

TEST_F(ProjectsTourTest, WithoutASampleProjectNoTourStarts) {
  seedProject("p1", "Warehouse", ProjectStatus::ongoing, 2);
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  // Waits 100 ms past the overlay's own delay. An earlier check would pass merely because the tour
  // was not yet due.
  QTest::qWait(OnboardingOverlayController::kDefaultDelayMs + 100);
  EXPECT_FALSE(overlayOf(screen)->isTourVisible());
  EXPECT_FALSE(onboarding.state().active);
  // Shows that the saved state was really read: the tour is inactive by decision, not because
  // loading had yet to happen.
  EXPECT_TRUE(onboarding.state().hydrated);
}

TEST_F(ProjectsTourTest, StepTwoPointsAtTheFirstPageAndOpensItOnTheCanvas) {
  seedDemo();
  seedPage("demo", "demo-page", 0, DateTime::utc(2026, 1, 1));
  // Brings the tour to step 2 directly, so the detail screen can be tested without opening the
  // projects list first.
  runTask(onboarding.maybeStart());
  runTask(onboarding.goTo(2));
  // The tablet comes first because the phone pass taps the page and moves the tour to step 3,
  // after which the tablet would have no step 2 to show.
  for (const auto &[form, size, name, shownLine] :
       {std::tuple{DeviceFormFactor::tablet, kTablet, "tour_detail_tablet",
                   "[ProjectDetailTablet] overlay shown"},
        std::tuple{DeviceFormFactor::phone, kPhone, "tour_detail_phone",
                   "[ProjectDetailMobile] overlay shown for first page"}}) {
    SCOPED_TRACE(name);
    listSettled();
    Project demo;
    // The detail screen wants a Project as the session lists it, not the stored entity, so the
    // sample is picked out of the list state by its flag.
    for (const Project &listed : session->list().state().projects)
      if (listed.isDemo)
        demo = listed;
    m_window.reset();
    auto *screen = new ProjectDetailScreenView(*context, demo, form);
    m_window = window(screen, size);
    ASSERT_NE(screen->tour(), nullptr);
    OnboardingOverlay *overlay = screen->tour()->overlay();
    ASSERT_TRUE(tourShown(overlay));
    EXPECT_EQ(printedCount(shownLine), 1);
    EXPECT_EQ(overlay->bubble()->accessibleName(), "Open your first plan");
    for (const bool dark : {false, true}) {
      (dark ? AppTheme::dark() : AppTheme::light()).apply();
      QCoreApplication::processEvents();
      grabToPng(*m_window, QString(name) + (dark ? "_dark" : "_light"));
    }
    AppTheme::light().apply();
    // Stops short of the tap, leaving the tour at step 2 for the phone pass.
    if (form == DeviceFormFactor::tablet)
      continue;
    QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->holeRect().center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return onboarding.state().step == 3; }));
    // An assertion and not an expectation, since the next line dereferences the page.
    ASSERT_TRUE(openProject.page.page().has_value());
    EXPECT_EQ(openProject.page.page()->uid, "demo-page");
    EXPECT_EQ(printedCount("[ProjectDetailMobile] advancing onboarding to step 3"), 1);
  }
}

TEST_F(ProjectsTourTest, StepTwoTriesTwentyTimes120MsApartForAHiddenPageThenGivesUp) {
  seedDemo();
  seedPage("demo", "demo-page", 0, DateTime::utc(2026, 1, 1));
  runTask(onboarding.maybeStart());
  runTask(onboarding.goTo(2));
  listSettled();
  Project demo;
  for (const Project &listed : session->list().state().projects)
    if (listed.isDemo)
      demo = listed;
  // With the page list loaded beforehand, the screen has its one row as soon as it is built. What
  // keeps the tour waiting is then the hidden row, not missing data.
  loaded(session->pageLists().of("demo"));
  for (const auto &[form, tryLine, giveUpLine] :
       {std::tuple{DeviceFormFactor::phone, "[ProjectDetailMobile] wait for page focus ready=false",
                   "[ProjectDetailMobile] give up waiting for page focus after 20 tries"},
        std::tuple{DeviceFormFactor::tablet, "[ProjectDetailTablet] wait render ready=false",
                   "[ProjectDetailTablet] give up waiting after 20 tries"}}) {
    SCOPED_TRACE(giveUpLine);
    // Never shown: the first page's row never becomes a target.
    ProjectDetailScreenView screen(*context, demo, form);
    // The first try has already been made while the screen was being built, at 0 ms on the test
    // clock, hence one line before the clock moves.
    ASSERT_EQ(screen.pageRows().size(), 1);
    EXPECT_EQ(printedCount(tryLine), 1);
    // One millisecond short of the interval nothing may happen; the next millisecond brings try 2
    // at 120 ms.
    clock.advance(std::chrono::milliseconds(119));
    EXPECT_EQ(printedCount(tryLine), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(printedCount(tryLine), 2);
    // 17 more intervals lead from 120 ms to 2160 ms, so tries 3 to 19 run and the limit is not yet
    // reached.
    clock.advance(std::chrono::milliseconds(120 * 17));
    EXPECT_EQ(printedCount(tryLine), 19);
    EXPECT_EQ(printedCount(giveUpLine), 0);
    // Try 20 falls at 2280 ms and gives up at once, without waiting out another interval.
    clock.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(printedCount(tryLine), 20);
    EXPECT_EQ(printedCount(giveUpLine), 1);
    // Five seconds would hold 41 more intervals of 120 ms, so a timer left running would show in
    // the count.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(printedCount(tryLine), 20);
    EXPECT_FALSE(screen.tour()->overlay()->isTourVisible());
  }
}

// Adds to the tour fixture what the tutorial prompt takes from the context: preferences, their
// loaded flag and a video opener that merely counts its calls. The notifier gets neither a
// repository nor an account, so this is the signed-out case.
class TutorialPromptTest : public ProjectsTourTest {
protected:
  TutorialPromptTest() {
    // Set by hand after the notifier has been built on the same flag, as there is no repository
    // for it to load from.
    loaded.set(true);
    context->preferences = &preferences;
    context->preferencesLoaded = &loaded;
    context->openTutorialVideo = [this] { ++videos; };
  }
  // A card that exists but is hidden counts as none, so tests can wait for null to see the prompt
  // close.
  TutorialPromptCard *card() const {
    return m_window ? visibleChild<TutorialPromptCard>(*m_window) : nullptr;
  }

  PreferencesLoadedFlag loaded;
  PreferencesLocalNotifier preferences{nullptr, std::nullopt, loaded, nullptr};
  int videos = 0;
};

TEST_F(TutorialPromptTest, AFinishedTourOffersTheTutorialOnce) {
  seedDemo();
  ProjectScreenView &screen = open(DeviceFormFactor::phone, kPhone);
  ASSERT_TRUE(tourShown(overlayOf(screen)));
  // While the tour is still running the prompt must hold back; skipping the tour below is what
  // releases it.
  EXPECT_EQ(card(), nullptr);
  EXPECT_EQ(printedCount("[TutorialPrompt] state shouldPrompt=true"), 0);

  QTest::mouseClick(overlayOf(screen)->bubble()->findChild<QPushButton *>("onboardingSkip"),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
  EXPECT_EQ(printedCount("[TutorialPrompt] presenting modal"), 1);
  // Signed out, the seen flag has nowhere to go.
  EXPECT_TRUE(waitUntil([&] {
    return printedCount("[TutorialPrompt] no uid available when marking tutorialPromptSeen") == 1;
  }));
  for (const bool dark : {false, true}) {
    (dark ? AppTheme::dark() : AppTheme::light()).apply();
    QCoreApplication::processEvents();
    grabToPng(*m_window, dark ? "tutorial_prompt_phone_dark" : "tutorial_prompt_phone_light");
  }
  AppTheme::light().apply();
  QTest::mouseClick(card()->findChild<QPushButton *>("watchButton"), Qt::LeftButton);
  EXPECT_EQ(videos, 1);
  EXPECT_TRUE(
      waitUntil([&] { return printedCount("[TutorialPrompt] prompt modal completed") == 1; }));
  EXPECT_EQ(card(), nullptr);
}

TEST_F(TutorialPromptTest, AFailingVideoIsOnlyLogged) {
  // Replaced before the screen opens. The exception must be caught on the way out of the click and
  // end as a log line, with the prompt closing as usual.
  context->openTutorialVideo = [] { throw std::runtime_error("Unable to launch "); };
  // Finishes the tour without showing it, so the prompt is due as soon as the screen opens.
  runTask(onboarding.complete());
  open(DeviceFormFactor::tablet, kTablet);
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
  EXPECT_EQ(printedCount("[TutorialPrompt][Tablet] presenting modal"), 1);
  QTest::mouseClick(card()->findChild<QPushButton *>("watchButton"), Qt::LeftButton);
  EXPECT_EQ(printedCount("Failed to open tutorial video: Unable to launch "), 1);
  EXPECT_TRUE(waitUntil([&] { return card() == nullptr; }));
}

// A sign-out while the seen flag is saved (here its reload of preferences read offline) takes the
// preferences away: the prompt's save ends without reading them.
TEST_F(TutorialPromptTest, ASignOutWhileTheSeenFlagSavesReadsNothingOfThePreferences) {
  // Declared before the database so that the folder is removed after the database is closed.
  QTemporaryDir folder;
  LocalDatabaseProvider database([path = folder.path()] { return path; });
  AccountPreferencesRepository repository(database, *app, clock);
  // In place before the notifier is built, so the first load meets the fault too and the loaded
  // flag must still turn true.
  server().injectFault({"/v1/documents", std::chrono::milliseconds(1500), "unavailable"});
  // A flag of its own: the fixture's is already true, and waiting on that one would end at once.
  PreferencesLoadedFlag signedInLoaded;
  // Held by pointer so that the test can destroy it midway, which is how the sign-out is played.
  auto signedIn = std::make_unique<PreferencesLocalNotifier>(&repository, uid, signedInLoaded);
  ASSERT_TRUE(waitUntil([&] { return signedInLoaded.value(); }));
  context->preferences = signedIn.get();
  runTask(onboarding.complete());
  open(DeviceFormFactor::phone, kPhone);
  ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));

  // The notifier goes while the prompt is up. The save it started must still run to its last log
  // line.
  signedIn.reset();
  EXPECT_TRUE(waitUntil(
      [&] { return printedCount("[TutorialPrompt] marked as seen (local + Firestore)") == 1; }));
  server().clearFaults();
}

} // namespace
} // namespace tavrin::test

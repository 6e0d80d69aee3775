/*
 * Tests the onboarding tour: how the controller moves through its steps and ends, and how its
 * progress is loaded from and written to storage. The step rules run on memory storage, and a
 * storage with failing reads covers retries. The remaining storage tests keep the progress in the
 * user's preferences, where a write ends in an outbox task and a callback hands the new value to
 * the notifier. There the notifier is built before the storage that asks it for its state, and is
 * torn down after it. Plain functions that decide what the prompt and the projects page show are
 * tested last.
 */
#include "accounts_fixture.h"

#include "accounts/model/onboarding.h"
#include "accounts/model/preferences_local_notifier.h"
#include "storage/local_queries.h"
#include "sync/firebase_paths.h"

namespace tavrin::test {
namespace {

using Status = AuthenticationState::Status;

TEST(OnboardingFlowSteps, TotalsStayWithinTwelveAndFourteen) {
  MemoryOnboardingStorage storage;
  OnboardingController controller(storage);
  struct Case {
    int64_t total;
    int64_t stored;
  } cases[] = {{20, 14}, {5, 12}, {13, 13}, {14, 14}};
  // A total outside the range moves to the nearer bound: 20 becomes 14 and 5 becomes 12, while 13
  // and 14 stay as they are.
  for (const Case &c : cases) {
    controller.updateTotalSteps(c.total);
    EXPECT_EQ(controller.state().totalSteps, c.stored) << c.total;
  }
}

TEST(OnboardingFlowSteps, GoToMovesWithinTheTourAndCompletesPastIt) {
  struct Case {
    int64_t total;
    int64_t target;
    int64_t step;
    bool completed;
  } cases[] = {{12, 0, 1, false}, {12, 13, 0, true}, {14, 13, 13, false}, {12, 12, 12, false}};
  for (const Case &c : cases) {
    // Each case gets its own storage, since a completion stored by one case would be loaded by the
    // next.
    MemoryOnboardingStorage storage;
    OnboardingController controller(storage);
    controller.updateTotalSteps(c.total);
    runTask(controller.goTo(c.target));
    EXPECT_EQ(controller.state().step, c.step) << c.target;
    EXPECT_EQ(controller.state().completed, c.completed) << c.target;
    EXPECT_EQ(runTask(storage.getCompleted()), c.completed);
  }
}

TEST(OnboardingFlowSteps, MaybeStartNeverRestartsATour) {
  MemoryOnboardingStorage restored;
  runTask(restored.setCurrentStep(4));
  OnboardingController resumed(restored);
  runTask(resumed.maybeStart());
  // The fields are, in order, whether the tour is running, the step, completed, the total steps
  // and hydrated. The stored step 4 is taken up again instead of step 1.
  EXPECT_EQ(resumed.state(), (OnboardingFlow{true, 4, false, 12, true}));

  MemoryOnboardingStorage done;
  runTask(done.setCompleted(true));
  OnboardingController completed(done);
  runTask(completed.maybeStart());
  EXPECT_EQ(completed.state(), (OnboardingFlow{false, 0, true, 12, true}));

  MemoryOnboardingStorage fresh;
  OnboardingController starting(fresh);
  runTask(starting.bootstrapForProjects(true, 14));
  EXPECT_EQ(starting.state(), (OnboardingFlow{true, 1, false, 14, true}));
  // The first step is stored as soon as the tour starts, so a later load resumes there.
  EXPECT_EQ(runTask(fresh.getCurrentStep()), 1);
}

// Fails its reads until told otherwise.
class FlakyStorage : public OnboardingStorage {
public:
  bool failing = true;
  // Counted before the throw, so failed loads are included.
  int reads = 0;
  // The co_return makes this a coroutine, so the exception is held in the task and surfaces where
  // the task is awaited, not at the call.
  QCoro::Task<bool> getCompleted() override {
    ++reads;
    if (failing)
      throw std::runtime_error("store unavailable");
    co_return false;
  }
  QCoro::Task<void> setCompleted(bool) override { co_return; }
  QCoro::Task<int64_t> getCurrentStep() override { co_return 0; }
  QCoro::Task<void> setCurrentStep(int64_t) override { co_return; }
};

TEST(OnboardingFlowSteps, LoadsAreSharedAndAFailedLoadIsTriedAgain) {
  FlakyStorage storage;
  OnboardingController controller(storage);
  EXPECT_THROW(runTask(controller.maybeStart()), std::runtime_error);
  // After a failed load the flow must not count as hydrated, or defaults would pass for stored
  // progress.
  EXPECT_FALSE(controller.state().hydrated);
  storage.failing = false;
  auto first = controller.loadFromStorage();
  auto second = controller.loadFromStorage();
  runTask(std::move(first));
  runTask(std::move(second));
  // One read belongs to the failed load and one to the two later calls, which share a single load.
  // Without sharing the count would be 3.
  EXPECT_EQ(storage.reads, 2);
  EXPECT_TRUE(controller.state().hydrated);
}

class PreferencesStoreTest : public AccountsTest {
protected:
  // The notifier starts its first load on its own, so the constructor waits for the flag before
  // any test touches the storage. The checks are EXPECT because GoogleTest's fatal assertions
  // cannot be used in a constructor.
  PreferencesStoreTest() : d(makeDevice("a")), uid(signIn(*d->app)) {
    EXPECT_TRUE(d->settled(Status::authenticated));
    repository = std::make_unique<AccountPreferencesRepository>(d->database, *d->app, d->clock);
    notifier = std::make_unique<PreferencesLocalNotifier>(repository.get(), uid, loaded);
    EXPECT_TRUE(waitUntil([&] { return loaded.value(); }));
    storage = std::make_unique<UserPreferencesOnboardingStorage>(
        *repository, uid,
        UserPreferencesOnboardingStorage::Callbacks{
            [this] { return loaded.value(); }, [this] { return notifier->state(); },
            [this](const UserPreferences &p) { notifier->replaceOnboardingState(uid, p); }});
  }
  // The key holds the uid, so a user has at most one preferences task. The result is empty when
  // nothing is queued.
  std::optional<OutboxTaskEntity> task() {
    return d->db->outboxTaskEntitys().getByKey("prefs:" + uid);
  }

  // The order matters for destruction: the storage goes before the notifier its callbacks use, and
  // the notifier before the flag and the repository it was given.
  std::unique_ptr<AccountsDevice> d;
  QString uid;
  std::unique_ptr<AccountPreferencesRepository> repository;
  PreferencesLoadedFlag loaded;
  std::unique_ptr<PreferencesLocalNotifier> notifier;
  std::unique_ptr<UserPreferencesOnboardingStorage> storage;
};

TEST_F(PreferencesStoreTest, WritesRunInCallOrderAndSkipWhatIsStored) {
  OnboardingController controller(*storage);
  // Neither call is awaited before the other is made. The write of step 1 must land before that of
  // step 3, or the tour would be left at step 1.
  auto start = controller.maybeStart();
  auto move = controller.goTo(3);
  runTask(std::move(start));
  runTask(std::move(move));
  EXPECT_EQ(notifier->state().onboardingCurrentStep, 3);
  EXPECT_EQ(UserPreferences::fromMap(task()->payloadMap()).onboardingCurrentStep, 3);

  runTask(controller.complete());
  EXPECT_TRUE(notifier->state().onboardingCompleted);
  EXPECT_EQ(notifier->state().onboardingCurrentStep, 0);

  // Already completed with step 0: nothing is written.
  d->db->writeTxn([&] { d->db->outboxTaskEntitys().deleteByKey("prefs:" + uid); });
  // The earlier task has just been removed, so a needless write would show itself as a new one.
  runTask(storage->setCompleted(true));
  EXPECT_FALSE(task());
}

// A new device: the user's preferences come from the cloud. The user signs out while the tour's
// first load still waits for them; the user's scope goes with the sign-out, and what the load
// brings afterwards writes nothing, for a user no longer there, into the local data.
TEST_F(AccountsTest, ASignOutDuringANewDevicesFirstPreferencesLoadWritesNothingAfter) {
  auto other = device("other");
  const QString uid = signIn(*other);
  runTask(other->documents().set(FirebasePaths::userPrefsDoc(uid), UserPreferences{}.toMap()));
  auto d = makeDevice("a");
  // The engine pulls nothing: the preferences are first read by the user's scope.
  d->connectivity.online = false;
  signIn(*d->app);
  ASSERT_TRUE(d->settled(Status::authenticated));

  // The user's scope, as each sign-in builds it, while the cloud holds its reads.
  server().injectFault({"/v1/documents", std::chrono::seconds(30), "", -1});
  // Counting starts before the scope is built, so its first reads are included.
  server().countRequests("/v1/documents");
  // The flag lives outside the scope and outlasts the notifier that was given it.
  PreferencesLoadedFlag loaded;
  auto notifier = std::make_unique<PreferencesLocalNotifier>(&d->preferences, uid, loaded);
  auto storage = std::make_unique<UserPreferencesOnboardingStorage>(
      d->preferences, uid,
      UserPreferencesOnboardingStorage::Callbacks{
          [&] { return loaded.value(); }, [&] { return notifier->state(); },
          [&](const UserPreferences &p) { notifier->replaceOnboardingState(uid, p); }});
  auto controller = std::make_unique<OnboardingController>(*storage);
  auto tour = controller->bootstrapForProjects(true, 12);
  // Signing out before the reads have reached the server would miss the case under test, a load
  // caught in the middle.
  ASSERT_TRUE(waitUntil([&] { return server().countedRequests("/v1/documents") >= 2; }));
  // The scope is taken down in the reverse order of its building: the controller uses the storage,
  // and the storage's callbacks use the notifier.
  d->auth->setUserScopeSwitch([&](const std::optional<QString> &) {
    controller.reset();
    storage.reset();
    notifier.reset();
  });

  runTask(d->auth->logOut());
  ASSERT_TRUE(d->settled(Status::unauthenticated));
  // Shows that the switch ran. With the scope still alive, the checks below would prove nothing.
  ASSERT_FALSE(controller);
  // The held reads end now: they fail, and what waited on them goes on.
  d->app->abortRequests();
  // The task outlives the controller that started it. It must notice this when it resumes and end
  // with OwnerGone instead of going on with destroyed objects.
  EXPECT_THROW(runTask(std::move(tour)), OwnerGone);
  d->sync();
  EXPECT_FALSE(d->db->preferencesEntitys().getByKey(uid));
  EXPECT_FALSE(d->db->outboxTaskEntitys().getByKey("prefs:" + uid));
}

TEST(TutorialPrompt, FollowsPreferencesAndTheFlow) {
  UserPreferences seen;
  seen.tutorialPromptSeen = true;
  // In both cases the first field is the first argument reversed, the second is the seen mark of
  // the preferences, and the third is the completed flag of the flow.
  EXPECT_EQ(tutorialPromptState(false, seen, OnboardingFlow{}),
            (TutorialPromptState{true, true, false}));
  EXPECT_EQ(tutorialPromptState(true, UserPreferences{}, OnboardingFlow{false, 0, true, 12, true}),
            (TutorialPromptState{false, false, true}));
}

TEST(OnboardingFlowSteps, ProjectsEntryGoesBackToTheSampleProject) {
  const OnboardingFlow resumed{true, 4, false, 12, true};
  // A tour running at step 4 is sent back to 1. One already at step 1, or no longer running, gets
  // no step at all.
  EXPECT_EQ(projectsEntryStep(resumed), 1);
  EXPECT_EQ(projectsEntryStep(OnboardingFlow{true, 1, false, 12, true}), std::nullopt);
  EXPECT_EQ(projectsEntryStep(OnboardingFlow{false, 0, true, 12, true}), std::nullopt);

  const OnboardingFlow atStart{true, 1, false, 12, true};
  EXPECT_TRUE(projectsTourShows(atStart, true, 0));
  // Each refusal changes one input of the case that shows: first the flag, then the number, then
  // the step.
  EXPECT_FALSE(projectsTourShows(atStart, false, 0));
  EXPECT_FALSE(projectsTourShows(atStart, true, 1));
  EXPECT_FALSE(projectsTourShows(resumed, true, 0));
}

} // namespace
} // namespace tavrin::test

/*
 * Tracks a user's progress through a numbered introduction, where step 0 means not started or
 * finished. The controller loads the stored progress once, shares a load under way among its
 * callers, and has its step-changing methods wait for that load first. Stores keep the flag and
 * step either in memory or in the user's preferences, where writes run one at a time. Awaits pass
 * through a task scope that each destructor ends, so suspended work stops with OwnerGone instead
 * of touching a destroyed object. The free functions at the end derive from the flow what to show.
 */
#include "accounts/model/onboarding.h"

#include "accounts/model/account_preferences_repository.h"

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace tavrin {
namespace {

int64_t clampSteps(int64_t total) {
  return std::clamp(total, OnboardingFlow::kMinSteps, OnboardingFlow::kMaxSteps);
}

} // namespace

OnboardingFlow OnboardingFlow::copyWith(const Changes &c) const {
  // The values are given by position and must follow the order of the fields.
  return {c.active.value_or(active), c.step.value_or(step), c.completed.value_or(completed),
          c.totalSteps.value_or(totalSteps), c.hydrated.value_or(hydrated)};
}

// ---- stores

QCoro::Task<bool> MemoryOnboardingStorage::getCompleted() { co_return m_completed; }
QCoro::Task<void> MemoryOnboardingStorage::setCompleted(bool value) {
  m_completed = value;
  co_return;
}
QCoro::Task<int64_t> MemoryOnboardingStorage::getCurrentStep() { co_return m_step; }
QCoro::Task<void> MemoryOnboardingStorage::setCurrentStep(int64_t step) {
  m_step = step;
  co_return;
}

UserPreferencesOnboardingStorage::UserPreferencesOnboardingStorage(
    AccountPreferencesRepository &repository, QString uid, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_repository(repository), m_uid(std::move(uid)),
      m_callbacks(std::move(callbacks)) {}

UserPreferencesOnboardingStorage::~UserPreferencesOnboardingStorage() {
  // Ended before the signal: a writer woken earlier would pass its check and carry on.
  m_tasks.end();
  // Writes waiting their turn wake, find the store gone and stop.
  emit writeFinished();
}

QCoro::Task<UserPreferences> UserPreferencesOnboardingStorage::readLatestPrefs() {
  // Loaded preferences win over the cached copy, so changes made elsewhere are not overwritten
  // with old values. The repository is read only when neither exists.
  if (m_callbacks.isLoaded()) {
    m_cached = m_callbacks.current();
  } else if (!m_cached) {
    const LoadedPreferences loaded = co_await m_tasks.guard(m_repository.loadPreferences(m_uid));
    m_cached = loaded.value;
    m_callbacks.handBack(loaded.value);
  }
  UserPreferences latest = *m_cached;
  co_return latest;
}

QCoro::Task<bool> UserPreferencesOnboardingStorage::getCompleted() {
  co_return (co_await readLatestPrefs()).onboardingCompleted;
}

QCoro::Task<int64_t> UserPreferencesOnboardingStorage::getCurrentStep() {
  co_return (co_await readLatestPrefs()).onboardingCurrentStep;
}

QCoro::Task<void> UserPreferencesOnboardingStorage::persist(UserPreferences value) {
  m_cached = value;
  co_await m_tasks.guard(m_repository.savePreferences(m_uid, value));
  // Reached only after the save succeeded; a failed save throws past it.
  m_callbacks.handBack(value);
}

QCoro::Task<void>
UserPreferencesOnboardingStorage::queueWrite(std::function<QCoro::Task<void>()> write) {
  // Tickets make writes run in call order. With both counters at 3, the first caller takes ticket
  // 3 and runs at once; the next takes 4 and waits until m_finished reaches 4.
  const uint64_t ticket = m_queued++;
  while (m_finished < ticket) {
    co_await qCoro(this, &UserPreferencesOnboardingStorage::writeFinished);
    m_tasks.check();
  }
  std::exception_ptr failure;
  try {
    co_await m_tasks.guard(write());
  } catch (const OwnerGone &) {
    // Leaves without advancing the queue, since the store and its counters may already be gone.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Counted before the signal, because woken writers test the counter again. A failed write is
  // counted too and rethrown only afterwards, so it cannot block those behind it.
  ++m_finished;
  emit writeFinished();
  if (failure)
    std::rethrow_exception(failure);
}

QCoro::Task<void> UserPreferencesOnboardingStorage::setCompleted(bool value) {
  // The preferences are read inside the queued write, so they include what earlier writes saved.
  // The inner lambda takes its values as parameters because a coroutine copies those into its
  // frame, whereas captures would die with the closure.
  co_await queueWrite([this, value]() -> QCoro::Task<void> {
    return [](UserPreferencesOnboardingStorage *self, bool completed) -> QCoro::Task<void> {
      const UserPreferences latest = co_await self->readLatestPrefs();
      // Completing at step 4 stores step 0; clearing the flag keeps the stored step.
      const int64_t step = completed ? 0 : latest.onboardingCurrentStep;
      if (latest.onboardingCompleted == completed && latest.onboardingCurrentStep == step)
        co_return;
      co_await self->persist(
          latest.copyWith({.onboardingCompleted = completed, .onboardingCurrentStep = step}));
    }(this, value);
  });
}

QCoro::Task<void> UserPreferencesOnboardingStorage::setCurrentStep(int64_t step) {
  co_await queueWrite([this, step]() -> QCoro::Task<void> {
    return [](UserPreferencesOnboardingStorage *self, int64_t to) -> QCoro::Task<void> {
      const UserPreferences latest = co_await self->readLatestPrefs();
      // An unchanged step costs no save; the completed flag is left as stored.
      if (latest.onboardingCurrentStep == to)
        co_return;
      co_await self->persist(latest.copyWith({.onboardingCurrentStep = to}));
    }(this, step);
  });
}

// ---- controller

OnboardingController::OnboardingController(OnboardingStorage &storage, QObject *parent)
    : QObject(parent), m_storage(storage) {}

OnboardingController::~OnboardingController() {
  m_tasks.end();
  // Callers sharing a load still under way wake, find the controller gone and stop.
  if (m_loading)
    emit loadFinished();
}

void OnboardingController::setState(OnboardingFlow state) {
  m_state = state;
  emit stateChanged();
}

QCoro::Task<void> OnboardingController::loadFromStorage() {
  if (m_loaded)
    co_return;
  if (m_loading) {
    // A copy of the shared pointer keeps this load's outcome, even if a new load replaces
    // m_loadError before this caller resumes.
    const auto error = m_loadError;
    co_await qCoro(this, &OnboardingController::loadFinished);
    m_tasks.check();
    if (*error)
      std::rethrow_exception(*error);
    co_return;
  }
  m_loading = true;
  m_loadError = std::make_shared<std::exception_ptr>();
  const auto error = m_loadError;
  try {
    co_await m_tasks.guard(loadInternal());
  } catch (const OwnerGone &) {
    throw;
  } catch (...) {
    *error = std::current_exception();
  }
  // Cleared before the signal, so a caller arriving from here on does not wait for a signal
  // already sent. After a failure m_loaded is still false and the next call loads again.
  m_loading = false;
  emit loadFinished();
  if (*error)
    std::rethrow_exception(*error);
}

QCoro::Task<void> OnboardingController::loadInternal() {
  if (co_await m_tasks.guard(m_storage.getCompleted())) {
    setState(m_state.copyWith({.active = false, .step = 0, .completed = true, .hydrated = true}));
  } else {
    const int64_t step = co_await m_tasks.guard(m_storage.getCurrentStep());
    // A stored step 3 resumes as active at step 3; a stored 0 leaves the flow inactive, ready for
    // maybeStart.
    setState(
        m_state.copyWith({.active = step > 0, .step = step, .completed = false, .hydrated = true}));
  }
  m_loaded = true;
}

void OnboardingController::updateTotalSteps(int64_t total) {
  const int64_t clamped = clampSteps(total);
  if (clamped != m_state.totalSteps)
    setState(m_state.copyWith({.totalSteps = clamped}));
}

QCoro::Task<void> OnboardingController::bootstrapForProjects(bool canStart, int64_t totalSteps) {
  // The load comes first because maybeStart judges the stored progress. The total is updated even
  // when the flow may not start.
  co_await m_tasks.guard(loadFromStorage());
  updateTotalSteps(totalSteps);
  if (canStart)
    co_await m_tasks.guard(maybeStart());
}

QCoro::Task<void> OnboardingController::maybeStart() {
  co_await m_tasks.guard(loadFromStorage());
  if (m_state.completed || m_state.active || m_state.step > 0)
    co_return;
  setState(m_state.copyWith({.active = true, .step = 1, .completed = false, .hydrated = true}));
  // The step is written before the flag: setCompleted(false) keeps the stored step, so it finds 1
  // there.
  co_await m_tasks.guard(m_storage.setCurrentStep(1));
  co_await m_tasks.guard(m_storage.setCompleted(false));
}

QCoro::Task<void> OnboardingController::goTo(int64_t step) {
  co_await m_tasks.guard(loadFromStorage());
  if (m_state.completed)
    co_return;
  // With a total of 5, step -2 becomes 1, step 5 is shown, and step 6 completes the flow.
  const int64_t target = std::max<int64_t>(step, 1);
  if (target > clampSteps(m_state.totalSteps)) {
    co_await m_tasks.guard(complete());
    co_return;
  }
  // The state moves before the save, so a failed save throws with the new step already showing.
  setState(m_state.copyWith({.step = target}));
  co_await m_tasks.guard(m_storage.setCurrentStep(target));
}

QCoro::Task<void> OnboardingController::goToOrLog(int64_t step,
                                                  const QLoggingCategory &(*category)()) {
  // Captures no controller, so it does not depend on one that may be gone by then.
  const auto report = [step, category](const QString &reason) {
    qCWarning(category).noquote() << "[Onboarding] step " + QString::number(step) +
                                         " not saved: " + reason;
  };
  try {
    co_await goTo(step);
  } catch (const OwnerGone &) {
    // The user's scope went (a sign-out): the step goes with it.
  } catch (const std::exception &error) {
    report(QString::fromUtf8(error.what()));
  } catch (...) {
    report(QStringLiteral("Unknown error"));
  }
}

QCoro::Task<void> OnboardingController::complete() {
  co_await m_tasks.guard(loadFromStorage());
  // Saved before the state changes, the reverse of goTo: if the save fails, the flow stays where
  // it was.
  co_await m_tasks.guard(m_storage.setCompleted(true));
  setState(m_state.copyWith({.active = false, .step = 0, .completed = true, .hydrated = true}));
}

TutorialPromptState tutorialPromptState(bool preferencesLoaded, const UserPreferences &preferences,
                                        const OnboardingFlow &flow) {
  return {preferences.tutorialPromptSeen, !preferencesLoaded, flow.completed};
}

std::optional<int64_t> projectsEntryStep(const OnboardingFlow &flow) {
  // An active flow at step 3 is sent back to 1; one already at step 1 needs no move and gets none.
  if (flow.active && !flow.completed && flow.step > 1)
    return 1;
  return std::nullopt;
}

bool projectsTourShows(const OnboardingFlow &flow, bool hasDemoProject, int tab) {
  return hasDemoProject && tab == 0 && tourAtStep(flow, 1);
}

bool tourAtStep(const OnboardingFlow &flow, int64_t step) {
  return flow.active && flow.step == step;
}

bool shouldPromptTutorial(const TutorialPromptState &state) {
  // Waits for the preferences, as the seen flag cannot be relied on before they are loaded.
  return !state.loading && state.onboardingCompleted && !state.tutorialPromptSeen;
}

} // namespace tavrin

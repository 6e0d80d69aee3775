// The guided tour's progress: its state, where it is stored (in memory, or in the user's
// preferences), the controller the tour's screens drive, and the tutorial-prompt state.
#pragma once

#include "domain/user_preferences.h"
#include "support/task_scope.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include "support/coro.h"
#include <QCoro/QCoroFwd>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class AccountPreferencesRepository;

struct OnboardingFlow {
  static constexpr int64_t kMinSteps = 12;
  static constexpr int64_t kMaxSteps = 14;

  bool active = false;
  int64_t step = 0; // 1-based while running, 0 when not
  bool completed = false;
  int64_t totalSteps = kMinSteps;
  bool hydrated = false; // the stored progress has been read

  struct Changes {
    std::optional<bool> active;
    std::optional<int64_t> step;
    std::optional<bool> completed;
    std::optional<int64_t> totalSteps;
    std::optional<bool> hydrated;
  };
  OnboardingFlow copyWith(const Changes &changes) const;
  bool operator==(const OnboardingFlow &) const = default;
};

class OnboardingStorage {
public:
  virtual ~OnboardingStorage() = default;
  virtual QCoro::Task<bool> getCompleted() = 0;
  virtual QCoro::Task<void> setCompleted(bool value) = 0;
  virtual QCoro::Task<int64_t> getCurrentStep() = 0;
  virtual QCoro::Task<void> setCurrentStep(int64_t step) = 0;
};

// Progress of a signed-out session: lost on restart.
class MemoryOnboardingStorage final : public OnboardingStorage {
public:
  QCoro::Task<bool> getCompleted() override;
  QCoro::Task<void> setCompleted(bool value) override;
  QCoro::Task<int64_t> getCurrentStep() override;
  QCoro::Task<void> setCurrentStep(int64_t step) override;

private:
  bool m_completed = false;
  int64_t m_step = 0;
};

// Progress in the user's preferences (`onboardingCompleted`, `onboardingCurrentStep`); writes
// run one after another in call order.
class UserPreferencesOnboardingStorage final : public QObject, public OnboardingStorage {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<bool()> isLoaded;                                 // the notifier has loaded
    std::function<UserPreferences()> current;                       // the notifier's value
    std::function<void(const UserPreferences &)> handBack;          // a saved value to take
  };
  UserPreferencesOnboardingStorage(AccountPreferencesRepository &repository, QString uid,
                                   Callbacks callbacks, QObject *parent = nullptr);
  // Reads and writes still waiting (on the cloud, or on the writes before them) end with
  // OwnerGone and touch nothing of the store.
  ~UserPreferencesOnboardingStorage() override;

  QCoro::Task<bool> getCompleted() override;
  QCoro::Task<void> setCompleted(bool value) override;
  QCoro::Task<int64_t> getCurrentStep() override;
  QCoro::Task<void> setCurrentStep(int64_t step) override;

signals:
  void writeFinished();

private:
  QCoro::Task<UserPreferences> readLatestPrefs();
  QCoro::Task<void> persist(UserPreferences value);
  // Waits for the writes queued before, runs `write`, passes on its result.
  QCoro::Task<void> queueWrite(std::function<QCoro::Task<void>()> write);

  AccountPreferencesRepository &m_repository;
  QString m_uid;
  Callbacks m_callbacks;
  std::optional<UserPreferences> m_cached;
  uint64_t m_queued = 0;   // writes queued so far
  uint64_t m_finished = 0; // writes finished so far
  TaskScope m_tasks;       // last; ended first thing in the destructor
};

class OnboardingController : public QObject {
  Q_OBJECT
public:
  explicit OnboardingController(OnboardingStorage &storage, QObject *parent = nullptr);
  // Operations still waiting on the store end with OwnerGone and touch nothing of the controller.
  ~OnboardingController() override;

  const OnboardingFlow &state() const { return m_state; }
  // Reads the stored progress once; callers during a read share it.
  QCoro::Task<void> loadFromStorage();
  QCoro::Task<void> bootstrapForProjects(bool canStart, int64_t totalSteps);
  // Starts at step 1 unless the tour is completed or already under way.
  QCoro::Task<void> maybeStart();
  // Past the step total completes the tour; below 1 goes to 1.
  QCoro::Task<void> goTo(int64_t step);
  // goTo for a screen's tour: a step the store cannot save is logged to `category` and the tour
  // goes on.
  QCoro::Task<void> goToOrLog(int64_t step, const QLoggingCategory &(*category)());
  QCoro::Task<void> complete();
  // Kept within 12..14.
  void updateTotalSteps(int64_t total);

signals:
  void stateChanged();
  void loadFinished();

private:
  QCoro::Task<void> loadInternal();
  void setState(OnboardingFlow state);

  OnboardingStorage &m_storage;
  OnboardingFlow m_state;
  bool m_loaded = false;
  bool m_loading = false;
  std::shared_ptr<std::exception_ptr> m_loadError;
  TaskScope m_tasks; // last; ended first thing in the destructor
};

struct TutorialPromptState {
  bool tutorialPromptSeen = false;
  bool loading = true;
  bool onboardingCompleted = false;
  bool operator==(const TutorialPromptState &) const = default;
};

TutorialPromptState tutorialPromptState(bool preferencesLoaded, const UserPreferences &preferences,
                                        const OnboardingFlow &flow);

// The tour on the projects list: the step the entry goes back to (a tour resumed past step 1
// starts again at the sample project), and whether the bubble shows over the sample project.
std::optional<int64_t> projectsEntryStep(const OnboardingFlow &flow);
bool projectsTourShows(const OnboardingFlow &flow, bool hasDemoProject, int tab);
// The tour is running at `step`.
bool tourAtStep(const OnboardingFlow &flow, int64_t step);

// The tutorial is offered once the tour is done, to a user not offered it before.
bool shouldPromptTutorial(const TutorialPromptState &state);

} // namespace tavrin

// What the projects screens and their cards use: the user's projects session, the open project
// and page, the router, the snackbar, the clock, the create-project sheet and timers, and on
// phones and tablets the tour, the tutorial prompt and the phone-number card.
#pragma once

#include "app/ui/modals.h"
#include "support/clock.h"

#include <QWidget>

#include <functional>

namespace tavrin {

class ActiveSelection;
class OnboardingController;
class PreferencesLoadedFlag;
class PreferencesLocalNotifier;
class AppRouter;
class ProjectsListController;
class ProjectsSession;
class SnackbarService;

struct ProjectsScreenContext {
  ProjectsSession &session;
  ActiveSelection &selection;
  AppRouter &router;
  SnackbarService &snackbar;
  Clock &clock;
  // A new create-project sheet; none while no sheet is available.
  std::function<QWidget *()> createProjectSheet;
  TimerFactory &timers = TimerFactory::system();
  // The guided tour on phones and tablets; none runs without it.
  OnboardingController *onboarding = nullptr;
  // The tutorial prompt after the tour, on phones and tablets: the user's preferences (none:
  // no prompt), and opening the tutorial video (throws when it cannot).
  PreferencesLocalNotifier *preferences = nullptr;
  const PreferencesLoadedFlag *preferencesLoaded = nullptr;
  std::function<void()> openTutorialVideo;
  // A new card offering to add a phone number, shown by the phone and tablet homes while the
  // signed-in user has none; none: no card.
  std::function<QWidget *()> missingPhoneNudgeCard;
};

// Registers the screen's own pictures; safe to call any number of times.
void ensureProjectsScreenAssets();

// The projects screen's modals: inset 494 left and right, on the theme's card colour.
ModalOptions projectModalOptions();

} // namespace tavrin

// A window with a snackbar host for account widgets, the preferences of nobody (stored
// nowhere) over a theme mode kept in a temporary settings file, a held user record, and
// account actions that record their calls and fail on demand.
#pragma once

#include "accounts/model/preferences_local_notifier.h"
#include "accounts/ui/account_context.h"
#include "app/model/app_environment.h"
#include "app/ui/app_theme.h"
#include "app/ui/snackbar_host.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrin::test {

// Each coroutine stores its argument or counts the call as its first step. A QCoro task starts
// running as soon as it is called, so the call is on record even before the caller awaits the
// result.
class RecordingActions : public AccountActions {
public:
  std::vector<QString> renames;
  std::vector<UserPhoneNumber> phones;
  std::vector<QString> resets;
  int deletions = 0;
  int logOuts = 0;
  bool resetFails = false;
  bool deletionSucceeds = false;

  QCoro::Task<void> updateUserName(QString name) override {
    renames.push_back(name);
    co_return;
  }
  QCoro::Task<void> updatePhoneNumber(UserPhoneNumber phone) override {
    phones.push_back(phone);
    co_return;
  }
  QCoro::Task<void> sendPasswordResetEmail(QString email) override {
    resets.push_back(email);
    // The address is already recorded here, so a failing request still shows up in resets. The
    // exception is kept in the task and reaches the caller when it awaits it.
    if (resetFails)
      throw std::runtime_error("network down");
    co_return;
  }
  QCoro::Task<bool> deleteAccount() override {
    ++deletions;
    co_return deletionSucceeds;
  }
  QCoro::Task<void> logOut() override {
    ++logOuts;
    co_return;
  }
};

class AccountWidgetTest : public ::testing::Test {
protected:
  AccountWidgetTest()
      : settings(dir.filePath("settings.ini"), QSettings::IniFormat), theme(settings),
        preferences(nullptr, std::nullopt, loaded, &theme) {
    AppUser ann;
    ann.uid = "u1";
    ann.name = "Ann Lee";
    ann.email = "ann@example.com";
    appUser.set(ann);
    context.appUser = &appUser;
    context.preferences = &preferences;
    context.theme = &theme;
    context.actions = actions;
    context.openVideo = [this](const QString &url) { openedVideos.push_back(url); };
    AppTheme::light().apply();
    window.resize(1280, 820);
    new QVBoxLayout(&window);
    host = new SnackbarHost(&window);
  }

  // Shows `widget` filling the window.
  template <typename W> W *show(W *widget) {
    // Adding to the layout makes the window the widget's parent, so the window deletes it along
    // with itself.
    window.layout()->addWidget(widget);
    window.show();
    QApplication::processEvents();
    return widget;
  }
  // Runs posted events, deferred deletions included.
  static void settle() {
    QApplication::processEvents();
    // processEvents() alone can leave deleteLater() requests pending when no outer event loop
    // regains control, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString snackbar() const { return host->current() ? host->current()->text : QString(); }

  // Declared first and so destroyed last: the folder has to outlive the QSettings object, which
  // may still write its file on destruction.
  QTemporaryDir dir;
  QSettings settings;
  ThemeModeNotifier theme;
  PreferencesLoadedFlag loaded;
  PreferencesLocalNotifier preferences;
  AppUserNotifier appUser;
  std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
  std::vector<QString> openedVideos;
  AccountContext context;
  // Declared after everything the context points to, so the window and the widgets in it are
  // destroyed while those objects still exist.
  QWidget window;
  SnackbarHost *host;
};

} // namespace tavrin::test

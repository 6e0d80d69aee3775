// The application's start-up in order: platform services, settings, the cloud (embedded or
// remote), attribution and notifications, the container of every service, the router and
// the root window; then the event loop. A failure before the window shows is logged, shown in
// a message box and ends the program with 1; after, an error that reaches the event loop is
// logged and shown, and the program runs on.
#pragma once

#include "app/model/layout_spec.h"
#include "cloud_server/accounts.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

class AppContainer;
class RootWindow;

struct HostEnvironment {
  // Where the local database and the embedded cloud keep their data; by default the
  // platform's application-data directory.
  QString dataDirectory;
  // An INI file for the settings; by default the platform's settings store.
  QString settingsFile;
  PasswordCost passwordCost = PasswordCost::interactive();
  // The platform the instance runs as; by default the build's.
  TargetPlatform targetPlatform = currentTargetPlatform();
  // Shows a start-up failure; by default a critical message box.
  std::function<void(const QString &message)> reportFatal;
  // Runs the shown window; by default the application's event loop.
  std::function<int(RootWindow &window)> exec;
};

// The started application: every service in its container and the root window shown, as
// runTavrin starts them; destroying it stops sync and closes the window. Needs a QApplication.
class TavrinHost {
public:
  // Throws what a failing start-up step throws. `environment.dataDirectory` must be set.
  TavrinHost(const QStringList &arguments, const HostEnvironment &environment);
  ~TavrinHost();
  TavrinHost(const TavrinHost &) = delete;
  TavrinHost &operator=(const TavrinHost &) = delete;

  AppContainer &container() { return *m_container; }
  RootWindow &window() { return *m_window; }

private:
  // A page being painted for an export takes a few seconds at most.
  static constexpr std::chrono::seconds kCancelledWorkBound{10};
  void letCancelledWorkEnd();

  std::unique_ptr<AppContainer> m_container;
  std::unique_ptr<RootWindow> m_window;
};

// Needs a QApplication. Answers the exit code.
int runTavrin(const QStringList &arguments, HostEnvironment environment = {});

} // namespace tavrin

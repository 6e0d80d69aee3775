// The application as main() starts it, for tests that drive it end to end: the embedded cloud, a
// data folder (a temporary one unless given), the real container and root window. Find widgets
// by accessible or object name, press them, and pump the event loop until a condition holds.
// Another test target uses it by adding tests/host/real_app.cpp to its sources.
#pragma once

#include "host/tavrin_app.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

class AppContainer;
class AppRouter;
class RootWindow;

namespace test {

class RealApp {
public:
  // Long enough for a sign-up or a PDF import on a loaded machine under the sanitizers.
  static constexpr std::chrono::seconds kPumpBound{90};

  // Starts on `dataDirectory`, or on a new temporary folder (removed with the app) when empty.
  // `arguments` as main() would get them; runs as `platform`. A start-up failure throws.
  explicit RealApp(const QString &dataDirectory = {}, QStringList arguments = {"tavrin"},
                   TargetPlatform platform = currentTargetPlatform());
  ~RealApp();
  RealApp(const RealApp &) = delete;
  RealApp &operator=(const RealApp &) = delete;

  // Closes the application and starts it again on the same data folder.
  void restart();

  AppContainer &container();
  RootWindow &window();
  AppRouter &router();
  const QString &dataDirectory() const { return m_dataDirectory; }

  // Signs up or in through the cloud and waits until the signed-in user's projects screen shows.
  // Answers the user's uid; throws when it does not settle within kPumpBound.
  QString signUp(const QString &email = "ann@example.com", const QString &password = "secret-pass");
  QString signIn(const QString &email, const QString &password);
  // Waits until a user is signed in and their projects screen shows; answers the user's uid.
  // Throws when it does not settle within kPumpBound.
  QString awaitProjectsScreen();

  // The first visible widget of type T whose accessible name or object name is `name`, in the
  // window or a top-level widget opened over it (menus, dialogs); null when none shows.
  template <typename T = QWidget> T *find(const QString &name) const {
    return qobject_cast<T *>(findWidget(name, &T::staticMetaObject));
  }
  // The named widget once it shows, waiting up to kPumpBound; null when it does not.
  template <typename T = QWidget> T *await(const QString &name) const {
    T *found = nullptr;
    pumpUntil([&] { return (found = find<T>(name)) != nullptr; });
    return found;
  }
  // The first visible widget of type T in the application's windows; null when none shows.
  template <typename T> T *findShown() const {
    return qobject_cast<T *>(findWidget({}, &T::staticMetaObject));
  }

  // Runs the event loop until `done` holds or `bound` passes; answers `done()`.
  static bool pumpUntil(const std::function<bool()> &done,
                        std::chrono::milliseconds bound = kPumpBound);
  // Runs the events already queued, and those they queue, for a moment.
  static void settle();

  // A click of `button` at `at` in `widget` (its centre by default), given to its window as the
  // pointer would give it: it reaches whatever shows on top there. The press waits until the
  // pointer, moved there first, lies over the widget as the queued layouts and the move left it.
  // Throws when the widget went away or was hidden meanwhile.
  static void click(QWidget *widget, QPoint at = QPoint(-1, -1),
                    Qt::MouseButton button = Qt::LeftButton);
  // A finger's tap on `widget` at `at` (its centre by default): pressed where the widget lies as
  // for click, held kTapHold with the event loop running, released at the same window point.
  // Whatever the application does meanwhile (a list update) happens under the finger.
  static constexpr std::chrono::milliseconds kTapHold{100};
  static void tap(QWidget *widget, QPoint at = QPoint(-1, -1));
  // A finger held on `widget` as for tap, for kLongPressHold: well past the application's
  // long-press time.
  static constexpr std::chrono::milliseconds kLongPressHold{900};
  static void longPress(QWidget *widget, QPoint at = QPoint(-1, -1));
  // Clicks what `find` answers once it shows, once: what goes away before the press is not
  // searched again, as a person's finger stays where they saw it. Throws when nothing shows
  // within kPumpBound or what showed went away.
  static void clickShown(const std::function<QWidget *()> &find);

  // How fast `type` types: `full` gives every key before anything else runs; `normal` lets the
  // events each key queues run before the next; `person` waits 150 ms between keys with the event
  // loop running, so timers, stores and sync answers land between keys as they do for a person.
  enum class Pace { full, normal, person };
  static constexpr std::chrono::milliseconds kPersonKeyGap{150};
  // Types `text` (then Enter when `enter`) into the active window as the keyboard would: each key
  // reaches whatever holds the focus when it arrives.
  static void type(const QString &text, Pace pace, bool enter = false);

private:
  // Presses on `widget` at `at`, held `hold` with the event loop running, and lifts the finger.
  static void press(QWidget *widget, QPoint at, std::chrono::milliseconds hold);
  // Moves the pointer over `widget` at `at` once it lies there, as click does; answers the point
  // in the widget's window.
  static QPoint pointOver(QWidget *widget, QPoint at);
  void start();
  QString signInWith(bool newAccount, const QString &email, const QString &password);
  QWidget *findWidget(const QString &name, const QMetaObject *type) const;

  std::unique_ptr<QTemporaryDir> m_temporary;
  QString m_dataDirectory;
  QStringList m_arguments;
  TargetPlatform m_platform;
  std::unique_ptr<TavrinHost> m_host;
};

} // namespace test
} // namespace tavrin
